#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "core/platform_facts.h"
#include "core/process_state.h"
#include "image/pixel_workers.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "shell/engine_reset.h"
#include "shell/entry.h"
#include "shell/frame.h"
#include "support/run_program.h"
#include "support/shell_step_times.h"

namespace {

class ThreadedSteppingTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    g_FrameRate = 500;
  }
  void TearDown() override { ResetEngineState(); }
};

TEST_F(ThreadedSteppingTest, ShutdownEndsARunningScriptThreadWithoutAnyCloseFirst) {
  g_ThreadedStep.store(1);
  ASSERT_EQ(StartScriptThread(), 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
  while (g_ScriptThreadState.load() != 0 && std::chrono::steady_clock::now() < deadline) SleepMs(1);
  ASSERT_EQ(g_ScriptThreadState.load(), 0);
  EXPECT_EQ(g_QuitFlag.load(), 0);
  ShellStepTimes steps;
  auto start = std::chrono::steady_clock::now();
  ShutdownEngine();
  EXPECT_EQ(g_ScriptThreadState.load(), 9);
  // Shutdown gives a thread 5 s to end; the pixel workers' step comes once
  // the threads have been waited for (what follows is not timed).
  ASSERT_TRUE(steps.Reached("shutdown: pixel workers"));
  EXPECT_LT(steps.Began("shutdown: pixel workers") - start, std::chrono::seconds(4))
      << "shutdown waited for a thread that only ends on the quit flag";
}

std::atomic<int> g_dispatched{0};
std::atomic<int> g_overlaps{0};

int64_t CheckingProcedure(PlatformWindow*, uint32_t message, uint64_t, int64_t) {
  // Window work must never run while the stepping thread does frame work:
  // while it runs (state 0) it must be asleep in pacing.
  if (g_ScriptThreadState.load() == 0 && g_PacingSleep.load() != 1) g_overlaps.fetch_add(1);
  SleepMs(1);
  if (message == kMsgCommand && g_dispatched.fetch_add(1) + 1 == 200) PostQuitMessage(0);
  return 0;
}

TEST_F(ThreadedSteppingTest, WindowMessagesAreHandledOnlyWhileTheStepperSleeps) {
  g_dispatched.store(0);
  g_overlaps.store(0);
  SetWindowProcedure(CheckingProcedure);
  g_ThreadedStep.store(1);
  ASSERT_EQ(StartScriptThread(), 0);
  std::thread poster([] {
    for (int index = 0; index < 200; ++index) {
      PostWindowMessage(nullptr, kMsgCommand, static_cast<uint64_t>(index), 0);
      SleepMs(index % 3 == 0 ? 1 : 0);
    }
  });
  EXPECT_EQ(RunMessageLoop(), 0);
  poster.join();
  ShutdownEngine();
  EXPECT_EQ(g_dispatched.load(), 200);
  EXPECT_EQ(g_overlaps.load(), 0);
  EXPECT_GT(g_FrameCounter, 0);
}

// A library may end the process with exit() while the engine's threads run
// (the display library did on a broken connection): the process must end,
// and with the code it was given.
struct ExitCase {
  const char* mName;
  void (*mPrepare)();
};

void StartParkedWorkers() {
  g_WorkerCount = kMaxPixelWorkers;
  if (StartPixelWorkers() != 0) _exit(90);
  // Every worker now waits on its start event.
}

void StartRunningScriptThread() {
  g_ThreadedStep.store(1);
  StartScriptThread();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
  while (g_ScriptThreadState.load() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) _exit(91);
    SleepMs(1);
  }
}

class ExitWithThreadsTest : public testing::TestWithParam<ExitCase> {
 protected:
  void SetUp() override { ResetEngineState(); }
  void TearDown() override { ResetEngineState(); }
};

TEST_P(ExitWithThreadsTest, ExitEndsTheProcess) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_FrameRate = 500;
    GetParam().mPrepare();
    std::exit(7);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) SleepMs(5);
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process hung in exit()";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

INSTANTIATE_TEST_SUITE_P(Threads, ExitWithThreadsTest,
                         testing::Values(ExitCase{"PixelWorkersWaitingForWork", StartParkedWorkers},
                                         ExitCase{"ScriptThreadStepping", StartRunningScriptThread}),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.mName); });

}  // namespace
