// A game that steps its frames on the script thread and makes window calls
// in every frame (shown, brought to the front with the keyboard, titled,
// moved, its cursor changed) while the main thread runs the message loop and
// pumps the window system's events. Every call on the engine's X connection
// must come from the main thread, and the calls must take effect, on a bare
// X server and under openbox. The window procedure, too, runs on the main
// thread when the script thread hands it a message; and when the display is
// lost the calls the threads wait for are given back unserved.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/message_ids.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/window_thread.h"
#include "shell/entry.h"
#include "shell/menu_presenter.h"
#include "shell/window_objects.h"
#include "support/command_table.h"
#include "support/desktops.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/script_assembler.h"
#include "support/script_test_env.h"
#include "support/shell_step_times.h"
#include "support/temp_folder.h"
#include "support/window_call_from_thread.h"
#include "support/x11_request_threads.h"
#include "support/x11_session.h"

namespace {

constexpr int kSteppedFrames = 40;
constexpr uint16_t kFrameVariable = 1000;
constexpr int kFinalX = 41;
constexpr int kFinalY = 33;
constexpr uint32_t kLoopLimitMs = kWaitLimitMs;

// Threaded stepping; each of kSteppedFrames frames shows the main window,
// brings it to the front, titles it, moves it and changes the cursor's
// shape; then it settles (title "done", at kFinalX, kFinalY) and waits.
ScriptData WindowCallingGame() {
  ScriptData data = NewTaggedGameData();
  data.mConfig.mWidth = 200;
  data.mConfig.mHeight = 150;
  data.mConfig.mTitle = "window calls";
  data.mConfig.mThreadedStep = 1;
  VariableDefinition frame;
  frame.mVariable = kFrameVariable;
  frame.mType = 1;
  data.mDefinitions.push_back(frame);
  const Expr counter = Var(kFrameVariable);
  ScriptAssembler code(StandardCommandTable(), 0);
  code.Label("SYSTEM_START");
  code.Loop(Num(kSteppedFrames));
  code.Op("assign", {{"target", counter}, {"value", Bin(counter, Num(1), '+')}});
  code.Op("window", {{"window", Num(0)},
                     {"title", Bin(Str("frame "), ToStr(counter), '+')},
                     {"visible", Num(1)},
                     {"x", Bin(Num(10), counter, '+')},
                     {"y", Bin(Num(20), counter, '+')},
                     {"front", Num(1)}});
  code.Op("mouse", {{"cursor", Bin(counter, Num(14), '%')}});
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  code.Op("window", {{"window", Num(0)}, {"title", Str("done")}, {"x", Num(kFinalX)}, {"y", Num(kFinalY)}});
  code.Op("mouse", {{"cursor", Num(0)}});
  code.Loop(Num(-1));  // endless: the test ends the game
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  AddScript(data, code, "main");
  return data;
}

// What the message loop's window procedure reads back: the game's window on
// the server and when to stop.
X11Session* g_session = nullptr;
uint64_t g_gameWindow = 0;
uint32_t g_loopStart = 0;

// The game's own procedure; after each paint, the loop ends once the server
// shows the settled title (or the time is over).
int64_t StoppingProcedure(PlatformWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  int64_t result = MainWndProc(window, message, wParam, lParam);
  if (message == kMsgPaint && (g_session->TextProperty(g_gameWindow, "_NET_WM_NAME") == "done" ||
                               GetTimeMs() - g_loopStart > kLoopLimitMs)) {
    PostQuitMessage(0);
  }
  return result;
}

class ThreadedSteppingWindowCallsTest : public testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why)) GTEST_SKIP() << why;
    if (GetParam().mWindowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
    ASSERT_TRUE(WatchEngineConnectionThreads(&why)) << why;
  }
  void TearDown() override {
    SetWindowProcedure(nullptr);
    x11.Stop();
  }

  X11Session x11;
};

TEST_P(ThreadedSteppingWindowCallsTest, EveryWindowCallOfTheFrameStepRunsOnTheMainThread) {
  TempFolder folder{false};
  ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(WindowCallingGame())));
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0);
  WindowObject* main = g_WindowTable[0];
  ASSERT_NE(main, nullptr);
  g_session = &x11;
  g_gameWindow = X11Session::XWindowOf(main->mWindow);
  ASSERT_NE(g_gameWindow, 0u);
  g_loopStart = GetTimeMs();
  SetWindowProcedure(StoppingProcedure);
  RunMessageLoop();

  StrayConnectionCalls stray = GetStrayConnectionCalls();
  EXPECT_EQ(stray.mCount, 0) << "calls on the X connection from the thread '" << stray.mFirstThread << "'";
  // The calls were made, from the first frame's show to the last move.
  EXPECT_EQ(x11.TextProperty(g_gameWindow, "_NET_WM_NAME"), "done");
  EXPECT_TRUE(x11.IsMapped(g_gameWindow));
  std::vector<int> place = x11.Geometry(g_gameWindow);
  ASSERT_EQ(place.size(), 4u);
  EXPECT_EQ(place[0], kFinalX);
  EXPECT_EQ(place[1], kFinalY);
  EXPECT_TRUE(x11.IsWithin(x11.FocusedWindow(), g_gameWindow)) << "the game has the keyboard";

  // Nothing has served the script thread since the loop ended: it comes to
  // wait for a window call of its next frame, which the end must serve.
  WaitUntil([] { return CountWaitingWindowCalls() != 0; }, kWaitLimitMs);
  ASSERT_EQ(CountWaitingWindowCalls(), 1) << "the script thread does not wait for a window call";
  ShellStepTimes steps;
  auto start = std::chrono::steady_clock::now();
  ShutdownEngine();
  EXPECT_EQ(g_ScriptThreadState.load(), 9) << "the script thread did not end";
  // Shutdown gives a thread 5 s to end; the pixel workers' step comes once
  // the threads have been waited for (what follows is not timed).
  ASSERT_TRUE(steps.Reached("shutdown: pixel workers"));
  EXPECT_LT(steps.Began("shutdown: pixel workers") - start, std::chrono::seconds(4))
      << "the end did not serve the call the script thread waited for";
  EXPECT_EQ(GetStrayConnectionCalls().mCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ThreadedSteppingWindowCallsTest, testing::ValuesIn(kDesktops), DesktopName);

// Threaded stepping; the first frame opens a popup menu (on the script
// thread, which steps the frames), then the game waits.
ScriptData PopupGame() {
  ScriptData data = NewTaggedGameData();
  data.mConfig.mWidth = 200;
  data.mConfig.mHeight = 150;
  data.mConfig.mThreadedStep = 1;
  ScriptAssembler code(StandardCommandTable(), 0);
  code.Label("SYSTEM_START");
  code.Op("menu", {{"path", Str("pop/")}, {"text", Str("Pop")}, {"order", Num(1)}});
  code.Op("menu", {{"path", Str("pop/a")}, {"text", Str("A")}, {"order", Num(1)}, {"command", Num(5)}});
  code.Op("menu_popup", {{"path", Str("pop/")}, {"show", Num(1)}});
  code.Loop(Num(-1));
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  AddScript(data, code, "main");
  return data;
}

// A message of the test's own, which the popup menu passes on to the window
// procedure.
constexpr uint32_t kMarkMessage = kMsgApp + 0x51;
constexpr uint64_t kEscapeKey = 0x1B;

std::thread::id g_mainThread;
std::atomic<int> g_marksInPopup{0};
std::atomic<int> g_marksOffTheMainThread{0};

// The game's own procedure, which notes where each mark runs. The popup is
// open while the mark runs when the script thread's popup loop handed it on;
// once one has, the popup is closed, and its answer ends the loop.
int64_t PopupWatchingProcedure(PlatformWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == kMarkMessage) {
    if (std::this_thread::get_id() != g_mainThread) g_marksOffTheMainThread.fetch_add(1);
    if (IsMenuSessionOpen() && g_marksInPopup.fetch_add(1) == 0) {
      PostWindowMessage(window, kMsgKeyDown, kEscapeKey, 0);
    }
    return 0;
  }
  int64_t result = MainWndProc(window, message, wParam, lParam);
  if (message == kMsgCommand && g_marksInPopup.load() != 0) PostQuitMessage(0);
  return result;
}

TEST(ThreadedSteppingWindowProcedureTest, AMessageThatThePopupMenuOnTheScriptThreadPassesOnRunsOnTheMainThread) {
  TempFolder folder{false};
  ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(PopupGame())));
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0);
  PlatformWindow* main = g_WindowTable[0]->mWindow;
  ASSERT_NE(main, nullptr);
  g_mainThread = std::this_thread::get_id();
  g_marksInPopup.store(0);
  g_marksOffTheMainThread.store(0);
  SetWindowProcedure(PopupWatchingProcedure);

  // Marks go to the main window until the loop ends (or the time is over):
  // the main thread takes them while the script thread sleeps in pacing,
  // the popup's loop while the popup is open.
  std::atomic<bool> loopOver{false};
  std::thread player([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaleLimitForSanitizers(30000));
    while (!loopOver.load() && std::chrono::steady_clock::now() < end) {
      PostWindowMessage(main, kMarkMessage, 0, 0);
      SleepMs(5);
    }
    if (!loopOver.load()) PostQuitMessage(0);
  });
  RunMessageLoop();
  loopOver.store(true);
  player.join();
  SetWindowProcedure(MainWndProc);

  EXPECT_GE(g_marksInPopup.load(), 1) << "no message reached the window procedure while the popup was open";
  EXPECT_EQ(g_marksOffTheMainThread.load(), 0) << "the window procedure ran on the script thread";
}

// The display is lost while the script thread waits for a window call, and
// another thread (as the sound thread shows its box) waits for one too:
// nothing can be served any more, so the end gives both back unserved, and
// the script thread ends on it.
TEST(ThreadedSteppingDisplayLossTest, TheEndGivesTheWaitingWindowCallsBackUnservedAndTheScriptThreadEnds) {
  TempFolder folder{false};
  ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(WindowCallingGame())));
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0);
  // Nothing serves: the script thread comes to wait for a window call of its
  // frame.
  auto waitForCalls = [](int count) {
    return WaitUntil([&] { return CountWaitingWindowCalls() >= count; }, kWaitLimitMs);
  };
  ASSERT_TRUE(waitForCalls(1)) << "the script thread does not wait for a window call";
  WindowCallFromThread other;
  ASSERT_TRUE(waitForCalls(2));

  EndThreadsAfterDisplayLoss();
  ASSERT_TRUE(other.Returned(std::chrono::milliseconds(kWaitLimitMs)))
      << "the waiting call was not given back";
  EXPECT_FALSE(other.Ran()) << "a call was served after the display was lost";
  EXPECT_FALSE(other.Served());
  EXPECT_EQ(g_ScriptThreadState.load(), 9) << "the script thread did not end";
  EXPECT_EQ(CountWaitingWindowCalls(), 0);
}

}  // namespace
