#pragma once
// The sound device and the start and end of the sound system.
#include <cstdint>

struct SoundRecord;

// 0 no sound, 1 sound, 2 sound required (start-up ends without a device).
extern uint8_t g_SoundSetting;
// 1 while the device exists; every device call is skipped while it is 0.
extern uint8_t g_SoundDevice;

// Opens the device: 1 when it is ready, 0 after the "no sound" box.
int InitDirectSound();
// The longest start-up waits for the device to play.
constexpr uint32_t kSoundOutputStartLimitMs = 2000;
// Start-up, before the first frame: waits until the device plays, at most
// kSoundOutputStartLimitMs, so that what the scripts ask for from their
// first frame on is heard at the time they ask for it, not together when a
// device that starts late begins. A device that does not start within the
// limit is noted in the debug log and the game goes on. False then.
bool WaitForSoundOutput();
// The request ring, the sound thread (always) and, with sound, the silent
// "ROOT" sound. 0, or -1 when the "ROOT" sound cannot be made.
int StartSoundSystem();
// Waits (bounded) for the sound thread to end on the quit flag and joins it.
void JoinSoundThread();
// Closes the device (after the sound thread ended).
void ReleaseSoundDevice();
// Stops the channel's buffer: 1 when one was stopped, 0 without a device or
// a buffer.
int StopSoundBuffer(SoundRecord* record);
