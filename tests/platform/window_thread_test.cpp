// The hand-over of window calls to the window thread, as threaded stepping
// uses it: a call of another thread runs on the window thread and gives its
// result; the window thread serves while it waits for a lock the caller
// holds; a call that can no longer be served returns instead of waiting for
// ever.
#include "platform/window_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

class ThreadedSteppingHandOverTest : public testing::Test {
 protected:
  // The test's thread is the window thread.
  void SetUp() override { BeginWindowThread(); }
  void TearDown() override { EndWindowThread(); }

  // Serves until `future` is ready or five seconds have passed.
  template <typename Result>
  bool ServeUntilReady(std::future<Result>& future) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (future.wait_for(0ms) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ServeWindowCallsFor(1);
    }
    return true;
  }
  // Waits until another thread's call waits for the window thread.
  static bool WaitForAWaitingCall() {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (CountWaitingWindowCalls() == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

// Gives up every waiting call after five seconds unless told that the test
// is over: a test that would otherwise hang fails instead.
class Watchdog {
 public:
  Watchdog() : mThread([this] {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mCondition.wait_for(lock, 5s, [this] { return mOver; })) AbandonWindowCalls();
  }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mOver = true;
    }
    mCondition.notify_one();
    mThread.join();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mOver = false;
  std::thread mThread;
};

TEST_F(ThreadedSteppingHandOverTest, ACallOfAnotherThreadRunsOnTheWindowThreadWithItsResult) {
  const std::thread::id windowThread = std::this_thread::get_id();
  std::thread::id ranOn;
  std::future<int> result = std::async(std::launch::async, [&] {
    EXPECT_FALSE(IsOnWindowThread());
    return CallOnWindowThread([&] {
      ranOn = std::this_thread::get_id();
      return 7;
    });
  });
  ASSERT_TRUE(ServeUntilReady(result)) << "the call was not served";
  EXPECT_EQ(result.get(), 7);
  EXPECT_EQ(ranOn, windowThread);

  // On the window thread itself a call runs at once.
  EXPECT_TRUE(IsOnWindowThread());
  EXPECT_EQ(CallOnWindowThread([&] { return std::this_thread::get_id(); }), windowThread);
}

TEST_F(ThreadedSteppingHandOverTest, TheWindowThreadServesWhileItWaitsForALockTheCallerHolds) {
  std::recursive_mutex lock;
  std::promise<void> holding;
  std::future<int> caller = std::async(std::launch::async, [&] {
    std::lock_guard<std::recursive_mutex> held(lock);
    holding.set_value();
    return CallOnWindowThread([] { return 1; });
  });
  holding.get_future().wait();
  {
    Watchdog watchdog;
    ServingLockGuard guard(lock);
  }
  EXPECT_EQ(caller.get(), 1) << "the call that the lock's holder waited for was not served";
}

TEST_F(ThreadedSteppingHandOverTest, TheVideosEndGivesAWaitingCallBackAndLaterCallsRunWhereTheyAreMade) {
  bool ran = false;
  std::future<bool> caller = std::async(std::launch::async, [&] {
    return RunOnWindowThread([](void* flag) { *static_cast<bool*>(flag) = true; }, &ran);
  });
  // The call waits: nothing serves it.
  ASSERT_TRUE(WaitForAWaitingCall());
  EndWindowThread();
  ASSERT_EQ(caller.wait_for(5s), std::future_status::ready) << "the waiting call was not given back";
  EXPECT_FALSE(caller.get());
  EXPECT_FALSE(ran);

  // Without a window thread a call runs on the thread that makes it.
  std::thread::id ranOn;
  std::thread::id callingThread;
  std::async(std::launch::async, [&] {
    callingThread = std::this_thread::get_id();
    CallOnWindowThread([&] { ranOn = std::this_thread::get_id(); });
  }).get();
  EXPECT_EQ(ranOn, callingThread);
}

TEST_F(ThreadedSteppingHandOverTest, ALostDisplayGivesEveryCallOfAnotherThreadBackUnserved) {
  std::future<int> waiting = std::async(std::launch::async, [] { return CallOnWindowThread([] { return 3; }); });
  ASSERT_TRUE(WaitForAWaitingCall());
  AbandonWindowCalls();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready) << "the waiting call was not given back";
  EXPECT_EQ(waiting.get(), 0);

  // A later call is refused at once, and does not run.
  bool ran = false;
  bool served = std::async(std::launch::async, [&] {
                  return RunOnWindowThread([](void* flag) { *static_cast<bool*>(flag) = true; }, &ran);
                }).get();
  EXPECT_FALSE(served);
  EXPECT_FALSE(ran);
  // The window thread itself still runs its own calls.
  EXPECT_EQ(CallOnWindowThread([] { return 4; }), 4);
}

}  // namespace
