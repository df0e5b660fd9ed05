// A game that steps on the script thread and does not run in the background
// pauses while its window is inactive: its task waits in the instruction's
// pre-step. The activation that ends the pause reaches the window procedure
// on the main thread, which must get in while the task waits there, or the
// game stays paused for good.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/process_state.h"
#include "core/window_table.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "script/task_step.h"
#include "shell/entry.h"
#include "shell/frame.h"
#include "shell/window_objects.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_runner.h"

namespace {

// Every frame asks not to run in the background (taken only while the
// window is active) and waits a frame, without end.
void WritePausingGame(ScriptRunner& game) {
  game.mData.mConfig.mThreadedStep = 1;
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  code.Loop(Num(-1));
  code.Op("screen", {{"background", Num(0)}});
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  game.Add(code);
  ASSERT_TRUE(WriteGamePack(game.mEnv.Folder() + "/data.qpf", BuildScriptDataFiles(game.mData)));
}

// The frames stepped, as the window procedure sees them: it runs on the main
// thread while the stepping thread lets it in, so it reads the count safely.
std::atomic<int64_t> g_framesSeen{0};
std::atomic<bool> g_stopLoop{false};

int64_t CountingProcedure(PlatformWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  int64_t result = MainWndProc(window, message, wParam, lParam);
  g_framesSeen.store(g_FrameCounter);
  if (g_stopLoop.load()) PostQuitMessage(0);
  return result;
}

TEST(ThreadedSteppingPauseTest, ActivatingTheWindowEndsThePauseOfAGameThatDoesNotRunInTheBackground) {
  ScriptRunner game;
  WritePausingGame(game);
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(game.mEnv.Folder()), 0);
  PlatformWindow* window = g_WindowTable[0]->mWindow;
  ASSERT_NE(window, nullptr);
  g_framesSeen.store(0);
  g_stopLoop.store(false);
  SetWindowProcedure(CountingProcedure);

  std::string failure;
  std::thread player([&] {
    // The window is active, so the game's request not to run in the
    // background is taken.
    PostWindowMessage(window, kMsgActivate, 1, 0);
    if (!WaitUntil([] { return g_RunInBackground.load() == 0 && g_framesSeen.load() >= 3; }, kWaitLimitMs)) {
      failure = "the game never ran with its window active";
    } else {
      PostWindowMessage(window, kMsgActivate, 0, 0);
      if (!WaitUntil([] { return g_InactivePause.load() == 1; }, kWaitLimitMs)) {
        failure = "the inactive window did not pause the game";
      } else {
        SleepMs(50);
        int64_t paused = g_framesSeen.load();
        PostWindowMessage(window, kMsgActivate, 1, 0);
        if (!WaitUntil([&] { return g_framesSeen.load() > paused + 3; }, kWaitLimitMs)) {
          failure = "the game stayed paused after its window was activated again";
        }
      }
    }
    // The end: the quit flag also frees a task that still waits.
    g_stopLoop.store(true);
    if (!failure.empty()) g_QuitFlag.store(1);
    PostWindowMessage(window, kMsgActivateApp, 1, 0);
  });
  RunMessageLoop();
  player.join();
  SetWindowProcedure(MainWndProc);
  EXPECT_TRUE(failure.empty()) << failure;
  EXPECT_EQ(g_InactivePause.load(), 0);
}

}  // namespace
