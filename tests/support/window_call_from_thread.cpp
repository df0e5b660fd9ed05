/*
 * Makes one RunOnWindowThread call from a detached thread and records, in state shared through a
 * shared_ptr, whether the hand-over answered, whether the callback ran and on which thread. The
 * accessors read that state under its mutex, and Returned waits on the condition variable for at
 * most the given limit.
 */
#include "support/window_call_from_thread.h"

#include <condition_variable>
#include <mutex>

#include "platform/window_thread.h"

struct WindowCallFromThread::State {
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mReturned = false;
  bool mServed = false;
  bool mRan = false;
  std::thread::id mRanOn;
};

WindowCallFromThread::WindowCallFromThread() : mState(std::make_shared<State>()) {
  // The thread shares the state: it may outlive the test that started it.
  std::thread([state = mState] {
    bool served = RunOnWindowThread(
        [](void* context) {
          auto* running = static_cast<State*>(context);
          std::lock_guard<std::mutex> lock(running->mMutex);
          running->mRanOn = std::this_thread::get_id();
          running->mRan = true;
        },
        state.get());
    // The result and mReturned are set under the lock before notify_all, so a waiting Returned
    // sees them together.
    std::lock_guard<std::mutex> lock(state->mMutex);
    state->mServed = served;
    state->mReturned = true;
    state->mChanged.notify_all();
  }).detach();
}

bool WindowCallFromThread::Returned(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mState->mMutex);
  return mState->mChanged.wait_for(lock, limit, [this] { return mState->mReturned; });
}

bool WindowCallFromThread::Served() const {
  std::lock_guard<std::mutex> lock(mState->mMutex);
  return mState->mServed;
}

bool WindowCallFromThread::Ran() const {
  std::lock_guard<std::mutex> lock(mState->mMutex);
  return mState->mRan;
}

std::thread::id WindowCallFromThread::RanOn() const {
  std::lock_guard<std::mutex> lock(mState->mMutex);
  return mState->mRanOn;
}
