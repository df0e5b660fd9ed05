#pragma once
// The one audio device: SDL pulls the mix (audio_mixer.h) as 48 kHz stereo
// float. Tests choose a device that is opened without SDL and never pulls,
// so they render the mix themselves, or one that cannot be opened, or put a
// device of their own in the place of SDL's.
#include <cstdint>

enum class AudioOutputMode : uint8_t {
  System,  // the system's device through SDL
  Manual,  // opens always; nothing pulls the mix but RenderAudioMix callers
  Absent,  // never opens
};

void SetAudioOutputMode(AudioOutputMode mode);
AudioOutputMode GetAudioOutputMode();
// Why the device did not open, from what SDL and the audio layer under it
// reported.
enum class AudioOpenFailure : uint8_t {
  None,
  Busy,               // another program holds the device
  NoDevice,           // no driver, or no device to play on
  OutOfMemory,
  InvalidParameters,  // the device refused the format or another parameter
  Other,
};

// A device in the place of SDL's: it pulls the mix from a thread of its own
// through PullAudioOutput, from its open until its close returns.
struct AudioOutputDriver {
  bool (*mOpen)(void* context);  // false: no device
  void (*mClose)(void* context);
  void* mContext;
};
// While a driver is set the System mode opens it instead of SDL's device;
// nullptr brings SDL's back. The driver must outlive its setting and the
// device's close.
void SetAudioOutputDriver(const AudioOutputDriver* driver);

// Opens the device and starts pulling the mix; false when there is none.
bool OpenAudioOutput();
// The device's pull: `frames` stereo frames of the mix into `out`, counted
// towards the start of the output.
void PullAudioOutput(float* out, uint32_t frames);
// A device plays some time after its start (a sound server that has been
// idle takes up to a second or more), and until then the mix stands still.
// Waits until the device opened last has pulled the mix kAudioStartPulls
// times (the first pull fills the device's buffer, the next one comes as
// that plays), at most `limitMs` of real time: true once it has, and at
// once for the Manual mode (only its callers pull); false when no device is
// open or the limit passed first.
constexpr uint32_t kAudioStartPulls = 2;
bool WaitForAudioOutputStart(uint32_t limitMs);
// The failure of the last open that returned false, and the text SDL gave.
AudioOpenFailure LastAudioOpenFailure();
const char* LastAudioOpenError();
// The kind of failure an error text of SDL or of the audio layer names.
AudioOpenFailure ClassifyAudioError(const char* text);
// Stops pulling and closes the device, and ends SDL's audio, which a failed
// open leaves started; nothing when neither is.
void CloseAudioOutput();
bool IsAudioOutputOpen();
