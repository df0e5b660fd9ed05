// The rule of the window thread's plainly taken locks, as the test build
// checks it: a thread that holds one (the process-wide lock is one) and
// hands a window call over ends the program with a report naming the
// breach, where the game would hang whenever the window thread waits for the
// lock; holds that are let go again leave the hand-over as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "platform/window_thread.h"

namespace {

using namespace std::chrono_literals;

// Serves the window calls of other threads until `future` is ready or five
// seconds have passed.
bool ServeUntilReady(std::future<int>& future) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (future.wait_for(0ms) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ServeWindowCallsFor(1);
  }
  return true;
}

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

TEST(WindowCallLockRuleTest, HoldsLetGoAgainLeaveTheHandOverServed) {
  BeginWindowThread();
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
  EXPECT_TRUE(ServeUntilReady(result));
  EndWindowThread();
  EXPECT_EQ(result.get(), 7);
  EXPECT_FALSE(HoldsPlainLock());
}

}  // namespace
