/*
 * Stands in for the audio output driver. The engine calls Open and Close through a driver table
 * whose context is this device. Open starts a thread running Run, and Close stops that thread and
 * joins it. mLock guards mStopping, mOutput and mThread, which the test thread, the engine and the
 * pulling thread all share.
 */
#include "support/late_audio_device.h"

#include "platform/audio_mixer.h"

LateAudioDevice::LateAudioDevice(uint32_t startDelayMs) : mStartDelayMs(startDelayMs), mDriver{Open, Close, this} {
  SetAudioOutputDriver(&mDriver);
}

LateAudioDevice::~LateAudioDevice() {
  // Close runs first, so the thread is joined before the driver is unset. On a device that is
  // already closed, Close finds no joinable thread and only sets mStopping.
  Close(this);
  SetAudioOutputDriver(nullptr);
}

std::vector<float> LateAudioDevice::Output() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mOutput;
}

bool LateAudioDevice::IsOpen() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mThread.joinable();
}

bool LateAudioDevice::Open(void* context) {
  auto* device = static_cast<LateAudioDevice*>(context);
  std::lock_guard<std::mutex> guard(device->mLock);
  // A second Open while the thread runs fails, instead of starting a second thread.
  if (device->mThread.joinable()) return false;
  device->mStopping = false;
  device->mOutput.clear();
  // The open time is taken here, so the start delay counts from the open and not from when the
  // thread is first scheduled.
  device->mThread = std::thread(&LateAudioDevice::Run, device, std::chrono::steady_clock::now());
  return true;
}

void LateAudioDevice::Close(void* context) {
  auto* device = static_cast<LateAudioDevice*>(context);
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(device->mLock);
    device->mStopping = true;
    // The thread is moved out under the lock and joined outside it. Run needs the lock to see
    // mStopping, so joining while holding the lock could never finish.
    thread.swap(device->mThread);
  }
  device->mStopSignal.notify_all();
  if (thread.joinable()) thread.join();
}

void LateAudioDevice::Run(std::chrono::steady_clock::time_point opened) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mLock);
  if (mStartDelayMs == kNever) {
    mStopSignal.wait(lock, [this] { return mStopping; });
    return;
  }
  // Each block is due at its time from the start on: a pull that came late
  // is followed at once by the next, as a device catches up.
  const Clock::time_point start = opened + std::chrono::milliseconds(mStartDelayMs);
  // One block lasts kBlockFrames / kMixRate seconds, converted to the clock's own units.
  const auto block = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
      static_cast<double>(kBlockFrames) / kMixRate));
  // Two floats per frame, interleaved stereo.
  std::vector<float> pulled(static_cast<size_t>(kBlockFrames) * 2);
  for (int64_t blocks = 0;; ++blocks) {
    // The wait returns true only once mStopping is set, which ends the thread. A deadline already
    // past returns at once, which is how late blocks catch up.
    if (mStopSignal.wait_until(lock, start + block * blocks, [this] { return mStopping; })) return;
    // Outside the lock: the mix takes the mixer's own.
    lock.unlock();
    PullAudioOutput(pulled.data(), kBlockFrames);
    lock.lock();
    mOutput.insert(mOutput.end(), pulled.begin(), pulled.end());
  }
}
