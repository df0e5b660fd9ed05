// The hand-over of window calls to the window thread, as threaded stepping
// uses it: a call of another thread runs on the window thread and gives its
// result, and so does the window procedure for a message sent there; the
// window thread serves while it waits for a lock the caller holds; a call
// that can no longer be served returns instead of waiting for ever.
#include "platform/window_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/messages.h"
#include "support/window_call_from_thread.h"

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
  WindowCallFromThread waiting;
  // The call waits: nothing serves it.
  ASSERT_TRUE(WaitForAWaitingCall());
  EndWindowThread();
  ASSERT_TRUE(waiting.Returned(5s)) << "the waiting call was not given back";
  EXPECT_FALSE(waiting.Served());
  EXPECT_FALSE(waiting.Ran());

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
  WindowCallFromThread waiting;
  ASSERT_TRUE(WaitForAWaitingCall());
  AbandonWindowCalls();
  ASSERT_TRUE(waiting.Returned(5s)) << "the waiting call was not given back";
  EXPECT_FALSE(waiting.Served());
  EXPECT_FALSE(waiting.Ran());

  // A later call is refused at once, and does not run, on the thread that
  // makes it or any other.
  WindowCallFromThread later;
  ASSERT_TRUE(later.Returned(5s)) << "a call made after the loss waits";
  EXPECT_FALSE(later.Served());
  EXPECT_FALSE(later.Ran()) << "it ran on the thread that made it";
  EXPECT_EQ(CountWaitingWindowCalls(), 0);
  // The window thread itself still runs its own calls.
  EXPECT_EQ(CallOnWindowThread([] { return 4; }), 4);

  // A new start of the video serves again.
  BeginWindowThread();
  WindowCallFromThread served;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!served.Returned(0ms) && std::chrono::steady_clock::now() < deadline) ServeWindowCallsFor(1);
  ASSERT_TRUE(served.Returned(0ms)) << "the call was not served";
  EXPECT_TRUE(served.Served());
  EXPECT_EQ(served.RanOn(), std::this_thread::get_id());
}

// Where the window procedure last ran.
std::atomic<std::thread::id> g_procedureThread{};

int64_t RecordingProcedure(PlatformWindow*, uint32_t message, uint64_t wParam, int64_t) {
  g_procedureThread.store(std::this_thread::get_id());
  return message == kMsgUser + 1 ? static_cast<int64_t>(wParam) + 1 : 0;
}

// A message sent or dispatched on another thread (the frame step on the
// script thread passes on what its popup menu does not take) runs the window
// procedure on the window thread, which owns the windows the procedure works
// on, and the sender gets the procedure's answer.
TEST_F(ThreadedSteppingHandOverTest, AMessageOfAnotherThreadRunsTheWindowProcedureOnTheWindowThread) {
  SetWindowProcedure(RecordingProcedure);
  struct Restore {
    ~Restore() { SetWindowProcedure(nullptr); }
  } restore;
  const std::thread::id windowThread = std::this_thread::get_id();
  for (bool dispatched : {false, true}) {
    SCOPED_TRACE(dispatched ? "dispatched" : "sent");
    g_procedureThread.store(std::thread::id{});
    std::future<int64_t> answer = std::async(std::launch::async, [dispatched] {
      if (dispatched) return DispatchWindowMessage({nullptr, kMsgUser + 1, 41, 0});
      return SendWindowMessage(nullptr, kMsgUser + 1, 41, 0);
    });
    ASSERT_TRUE(ServeUntilReady(answer)) << "the message was not handed to the window thread";
    EXPECT_EQ(answer.get(), 42);
    EXPECT_EQ(g_procedureThread.load(), windowThread) << "the window procedure ran on the sender's thread";
  }
}

// The rule of the window thread's plainly taken locks, as the test build
// checks it: a thread that holds one (the process-wide lock is one) and
// hands a window call over ends the program with a report naming the
// breach, where the game would hang whenever the window thread waits for the
// lock.
TEST(WindowCallLockRuleDeathTest, AHandOverByAThreadThatHoldsAPlainLockEndsTheTestBuildWithAReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        BeginWindowThread();
        PlainLock lock;
        std::atomic<bool> held{false};
        std::thread caller([&] {
          std::lock_guard<PlainLock> hold(lock);
          held.store(true);
          CallOnWindowThread([] { return 1; });
        });
        while (!held.load()) std::this_thread::sleep_for(1ms);
        // The window thread waits for the lock, as the main thread does,
        // without serving; a program still there after two seconds lives
        // on (the two threads would wait for each other).
        auto deadline = std::chrono::steady_clock::now() + 2s;
        while (!lock.try_lock()) {
          if (std::chrono::steady_clock::now() > deadline) std::_Exit(0);
          std::this_thread::sleep_for(1ms);
        }
        lock.unlock();
        caller.join();
        std::_Exit(0);
      },
      "holds the process-wide lock");
}

// Holds that are let go again leave the hand-over as it was.
TEST_F(ThreadedSteppingHandOverTest, HoldsOfAPlainLockLetGoAgainLeaveTheHandOverServed) {
  PlainLock lock;
  std::future<int> result = std::async(std::launch::async, [&] {
    {
      // Re-entered, and taken once more by a try.
      std::lock_guard<PlainLock> outer(lock);
      std::lock_guard<PlainLock> inner(lock);
      EXPECT_TRUE(lock.try_lock());
      EXPECT_TRUE(HoldsPlainLock());
      lock.unlock();
    }
    EXPECT_FALSE(HoldsPlainLock());
    return CallOnWindowThread([] { return 7; });
  });
  ASSERT_TRUE(ServeUntilReady(result));
  EXPECT_EQ(result.get(), 7);
  EXPECT_FALSE(HoldsPlainLock());
}

}  // namespace
