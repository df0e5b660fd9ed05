#pragma once
// A sound device of the test's own in the place of SDL's, which starts late
// as a sound server that has been idle does: after its open it takes nothing
// for a while, then pulls the mix in real time, block by block, and keeps
// what it pulled for the test to read.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_device.h"

class LateAudioDevice {
 public:
  // A device that never starts.
  static constexpr uint32_t kNever = UINT32_MAX;
  // The frames of one pull, as SDL's device takes them.
  static constexpr uint32_t kBlockFrames = 1024;

  // Puts itself in the place of SDL's device until its end; the device is
  // closed before that (the engine's reset closes it).
  explicit LateAudioDevice(uint32_t startDelayMs);
  ~LateAudioDevice();
  LateAudioDevice(const LateAudioDevice&) = delete;
  LateAudioDevice& operator=(const LateAudioDevice&) = delete;

  // Every stereo frame pulled so far, interleaved.
  std::vector<float> Output() const;
  // Opened and not closed since.
  bool IsOpen() const;

 private:
  static bool Open(void* context);
  static void Close(void* context);
  void Run(std::chrono::steady_clock::time_point opened);

  const uint32_t mStartDelayMs;
  AudioOutputDriver mDriver;
  mutable std::mutex mLock;
  std::condition_variable mStopSignal;
  bool mStopping = false;
  std::vector<float> mOutput;
  std::thread mThread;
};
