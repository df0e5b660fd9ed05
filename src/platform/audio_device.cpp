#include "platform/audio_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/audio_mixer.h"

namespace {

std::atomic<AudioOutputMode> g_OutputMode{AudioOutputMode::System};
std::atomic<const AudioOutputDriver*> g_Driver{nullptr};
// The driver that opened the device, closed with it.
const AudioOutputDriver* g_OpenDriver = nullptr;
SDL_AudioDeviceID g_Device = 0;
bool g_Open = false;
bool g_SubsystemStarted = false;
// The pulls since the last open; the waits for the start rest on the signal.
std::atomic<uint32_t> g_Pulls{0};
std::mutex g_StartLock;
std::condition_variable g_StartSignal;
AudioOpenFailure g_LastFailure = AudioOpenFailure::None;
std::string g_LastError;

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  // The signs are ASCII; SDL's lower case is ASCII's in every locale.
  auto same = [](char a, char b) {
    return SDL_tolower(static_cast<unsigned char>(a)) == SDL_tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

// SDL's own texts and the system error texts that the audio layers under it
// (ALSA, PulseAudio, ...) pass on, each with the kind it names; the first
// sign found in a text decides. System error texts come from strerror, in
// the language the layers use too.
struct FailureSign {
  AudioOpenFailure mKind;
  const char* mText;  // null: the text of mError
  int mError;
};

const FailureSign kFailureSigns[] = {
    {AudioOpenFailure::Busy, "already open", 0},
    {AudioOpenFailure::Busy, "Too many open audio devices", 0},
    {AudioOpenFailure::Busy, nullptr, EBUSY},
    {AudioOpenFailure::Busy, nullptr, EAGAIN},
    {AudioOpenFailure::OutOfMemory, "Out of memory", 0},
    {AudioOpenFailure::OutOfMemory, nullptr, ENOMEM},
    {AudioOpenFailure::InvalidParameters, "invalid", 0},
    {AudioOpenFailure::InvalidParameters, "Unsupported", 0},
    {AudioOpenFailure::InvalidParameters, nullptr, EINVAL},
    {AudioOpenFailure::NoDevice, "No available audio device", 0},
    {AudioOpenFailure::NoDevice, "not available", 0},
    {AudioOpenFailure::NoDevice, "No such", 0},
    // A sound server that is not running: PulseAudio's "Could not setup
    // connection", "Could not connect to PulseAudio server", PipeWire's
    // "Failed to connect hotplug detection context (errno)".
    {AudioOpenFailure::NoDevice, "connect", 0},
    {AudioOpenFailure::NoDevice, "Failed loading", 0},
    {AudioOpenFailure::NoDevice, "subsystem is not initialized", 0},
    {AudioOpenFailure::NoDevice, nullptr, ENOENT},
    {AudioOpenFailure::NoDevice, nullptr, ENODEV},
    {AudioOpenFailure::NoDevice, nullptr, ENXIO},
    {AudioOpenFailure::NoDevice, nullptr, ECONNREFUSED},
};

bool FailOpen(const char* text) {
  g_LastError = text != nullptr ? text : "";
  g_LastFailure = ClassifyAudioError(g_LastError.c_str());
  return false;
}

// ALSA's library writes a line to the terminal for every card and device
// it looks for and does not find (most of a dozen on a machine without
// sound), before SDL's open fails with a reason of its own that the sound
// box and the debug log give. Its lines are left unwritten; the library is
// kept loaded, so that the choice lasts.
void SkipAlsaReport(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaLibrary() {
  static const bool quiet = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) return false;
    using Report = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setReport = reinterpret_cast<int (*)(Report)>(dlsym(alsa, "snd_lib_error_set_handler"));
    return setReport != nullptr && setReport(SkipAlsaReport) == 0;
  }();
  static_cast<void>(quiet);
}

void PullMix(void*, Uint8* stream, int length) {
  PullAudioOutput(reinterpret_cast<float*>(stream), static_cast<uint32_t>(length) / (2 * sizeof(float)));
}

}  // namespace

void SetAudioOutputMode(AudioOutputMode mode) { g_OutputMode.store(mode); }
AudioOutputMode GetAudioOutputMode() { return g_OutputMode.load(); }
void SetAudioOutputDriver(const AudioOutputDriver* driver) { g_Driver.store(driver); }

AudioOpenFailure ClassifyAudioError(const char* text) {
  std::string_view view = text != nullptr ? text : "";
  for (const FailureSign& sign : kFailureSigns) {
    if (ContainsIgnoringCase(view, sign.mText != nullptr ? sign.mText : std::strerror(sign.mError))) return sign.mKind;
  }
  return AudioOpenFailure::Other;
}

AudioOpenFailure LastAudioOpenFailure() { return g_LastFailure; }
const char* LastAudioOpenError() { return g_LastError.c_str(); }

bool OpenAudioOutput() {
  if (g_Open) return true;
  g_LastFailure = AudioOpenFailure::None;
  g_LastError.clear();
  g_Pulls.store(0);
  switch (g_OutputMode.load()) {
    case AudioOutputMode::Absent:
      return FailOpen("No available audio device");
    case AudioOutputMode::Manual:
      g_Open = true;
      return true;
    case AudioOutputMode::System:
      break;
  }
  if (const AudioOutputDriver* driver = g_Driver.load(); driver != nullptr) {
    if (!driver->mOpen(driver->mContext)) return FailOpen("No available audio device");
    g_OpenDriver = driver;
    g_Open = true;
    return true;
  }
  QuietAlsaLibrary();
  if (!g_SubsystemStarted) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return FailOpen(SDL_GetError());
    g_SubsystemStarted = true;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kMixRate);
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  wanted.callback = PullMix;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts the float stereo mix to what the device
  // takes.
  g_Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (g_Device == 0) {
    // SDL's audio stays started until the close (the program makes none for
    // a device it did not open). Ending it here would wait for its device
    // watch (ALSA's) to look through every device once more before it ends,
    // at the lowest priority: on a busy machine without sound, many seconds
    // before the sound box.
    return FailOpen(SDL_GetError());
  }
  SDL_PauseAudioDevice(g_Device, 0);
  g_Open = true;
  return true;
}

void PullAudioOutput(float* out, uint32_t frames) {
  RenderAudioMix(out, frames);
  if (g_Pulls.fetch_add(1) + 1 == kAudioStartPulls) {
    // Under the lock: a wait that has just found too few pulls is resting
    // by the time the signal comes.
    std::lock_guard<std::mutex> guard(g_StartLock);
    g_StartSignal.notify_all();
  }
}

bool WaitForAudioOutputStart(uint32_t limitMs) {
  if (!g_Open) return false;
  if (g_OutputMode.load() == AudioOutputMode::Manual) return true;
  std::unique_lock<std::mutex> lock(g_StartLock);
  return g_StartSignal.wait_for(lock, std::chrono::milliseconds(limitMs),
                                [] { return g_Pulls.load() >= kAudioStartPulls; });
}

void CloseAudioOutput() {
  if (g_OpenDriver != nullptr) {
    g_OpenDriver->mClose(g_OpenDriver->mContext);
    g_OpenDriver = nullptr;
  }
  if (g_Device != 0) {
    SDL_CloseAudioDevice(g_Device);
    g_Device = 0;
  }
  if (g_SubsystemStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_SubsystemStarted = false;
  }
  g_Open = false;
}

bool IsAudioOutputOpen() { return g_Open; }
