// The dispatcher: the end command, the command switches, value type 0
// records, the debug corner check and the inactive pause.
#include <gtest/gtest.h>

#include <signal.h>

#include "core/errors.h"
#include "core/platform_facts.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "platform/dialogs.h"
#include "script/engine_config.h"
#include "script/script_data.h"
#include "script/task_step.h"
#include "script/variables.h"
#include "support/fake_clock.h"
#include "support/script_runner.h"
#include "support/termination_handlers.h"

namespace {

// Each run of this instruction counts once in the variable; the tests read the count to see
// whether code after a given point ran.
void Increment(ScriptAssembler& code, uint32_t variable) {
  code.Op("assign", {{"target", Var(variable), 1}, {"value", Num(1)}});
}

template <typename Body>
void LoadMain(ScriptRunner& game, Body body) {
  // SYSTEM_START comes first, so the main task begins with the body's instructions; an assertion
  // failure in Load ends only this helper.
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  body(code);
  game.Add(code);
  ASSERT_TRUE(game.Load());
}

struct EndCase {
  const char* mWhat;
  std::vector<Arg> mArgs;
  uint8_t mBefore;
  uint8_t mRelaunch;
};

// Only the restart argument's low byte matters: 0x100 clears a flag of 7 to 0, 0x201 sets it to 1,
// and no argument leaves it as it was.
TEST(EndProgramTest, QuitsAndRelaunchesOnlyForANonZeroLowByte) {
  const EndCase cases[] = {
      {"no argument leaves the flag", {}, 0, 0},
      {"low byte 0", {{"restart", Num(0x100)}}, 7, 0},
      {"low byte 1", {{"restart", Num(0x201)}}, 0, 1},
  };
  for (const EndCase& entry : cases) {
    SCOPED_TRACE(entry.mWhat);
    ScriptRunner game;
    LoadMain(game, [&](ScriptAssembler& code) {
      code.Op("end", entry.mArgs);
      // This instruction follows the end, so a count of 0 shows that nothing after end ran.
      Increment(code, kRunInt);
    });
    g_RelaunchOnExit.store(entry.mBefore);
    EXPECT_EQ(game.RunUntilQuit(), 1);
    EXPECT_EQ(g_RelaunchOnExit.load(), entry.mRelaunch);
    EXPECT_EQ(IntVar(kRunInt), 0);
    EXPECT_EQ(g_LastErrorText, "");
    // Reset so the flag does not carry into the next case or test.
    g_RelaunchOnExit.store(0);
  }
}

TEST(CommandSwitchTest, EachGivenIdSetsItsSwitch) {
  ScriptRunner game;
  LoadMain(game, [](ScriptAssembler& code) {
    code.Op("switches", {{"cmd1", Num(0x300)}, {"cmd121", Num(2)}});
    code.Op("validate15");
    code.Op("nop51");
    code.Op("end");
  });
  game.RunUntilQuit();
  // Given 0x300, switch 1 is expected at 0; switch 121 takes 2, and switch 2, not given, stays at
  // 1.
  EXPECT_EQ(g_CommandSwitches[1], 0);
  EXPECT_EQ(g_CommandSwitches[121], 2);
  EXPECT_EQ(g_CommandSwitches[2], 1);
  EXPECT_EQ(g_LastErrorText, "");
}

TEST(ValueTypeZeroTest, ARecordOfTypeZeroLoadsAndAnEmptyEntryIsReported) {
  ScriptRunner game;
  LoadMain(game, [](ScriptAssembler& code) {
    code.Op("wait", {{"frames", Num(1), 0, 0}});
    code.Op("end");
  });
  // The assembler picks a type for 0: write the record's type afterwards.
  ASSERT_NE(g_ScriptFileTable[0], nullptr);
  // Only the first argument record of instruction 0 is changed, after the load, so the error comes
  // at run time.
  g_ScriptFileTable[0]->mArgRecords[0][0].mValueType = 0;
  game.RunUntilQuit();
  EXPECT_TRUE(LastReportIs(kMsgBadExpression)) << g_LastErrorText;
}

TEST(ValueTypeZeroTest, TheLoaderAcceptsTypeZero) {
  ScriptRunner game;
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  code.Op("end");
  RawInstruction math;
  // Instruction 1 is command 60, built by hand so that its one argument keeps type 0 through the
  // loader.
  math.mCommand = 60;
  RawArgument x;
  x.mId = 1;
  x.mValueType = 0;
  x.mExpression = Num(-7).mBytes;
  math.mArgs = {x};
  code.Raw(math);
  game.Add(code);
  ASSERT_TRUE(game.Load());
  EXPECT_EQ(g_ScriptFileTable[0]->mArgRecords[1][0].mValueType, 0);
}

class DebugCornerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An 800x600 desktop; the four sample points are within 8 pixels of each corner.
    g_DesktopWidth = 800;
    g_DesktopHeight = 600;
    LoadMain(mGame, [](ScriptAssembler& code) {
      code.Loop(Num(2100));  // about 4,200 instructions: four samples
      code.Op("nop");
      code.EndLoop();
      Increment(code, kRunInt);
      code.Op("wait", {{"frames", Num(100)}});
    });
    // The corner check runs only in debug mode; the sample count starts at 0 for each test.
    g_DebugMode = 1;
    s_samples = 0;
  }
  void TearDown() override {
    g_DebugMode = 0;
    // The saved source is put back so that later tests read the real cursor.
    g_CursorPositionSource = GetGlobalCursorPositionForTests();
  }
  static bool (*GetGlobalCursorPositionForTests())(int*, int*) { return s_saved; }
  // Each call gives the next of the four points in turn, so four samples touch every corner once.
  static bool FourCorners(int* x, int* y) {
    static const int kCorners[4][2] = {{0, 0}, {8, 591}, {791, 8}, {799, 599}};
    *x = kCorners[s_samples % 4][0];
    *y = kCorners[s_samples % 4][1];
    ++s_samples;
    return true;
  }
  // Always the top-left corner, so only one corner bit can ever be set.
  static bool OneCorner(int* x, int* y) {
    *x = 0;
    *y = 0;
    ++s_samples;
    return true;
  }
  static inline int s_samples = 0;
  // The cursor source as it was when the class's statics were set up, before any test replaced it.
  static inline bool (*s_saved)(int*, int*) = g_CursorPositionSource;
  ScriptRunner mGame;
};

TEST_F(DebugCornerTest, AllFourCornersAskOnceAndNoGoesOn) {
  g_CursorPositionSource = FourCorners;
  mGame.mEnv.mDialogs.mBoxAnswers.push_back(kAnswerNo);
  mGame.Frame();
  EXPECT_GE(s_samples, 4);
  ASSERT_EQ(mGame.mEnv.mDialogs.mBoxes.size(), 1u);
  EXPECT_EQ(mGame.mEnv.mDialogs.mBoxes[0].mCaption, "[デバッグ機能]");
  EXPECT_EQ(g_QuitFlag.load(), 0);
  EXPECT_EQ(IntVar(kRunInt), 1);
  // After the box is answered, the corner bits are cleared.
  EXPECT_EQ(g_DebugCornerBits, 0);
}

TEST_F(DebugCornerTest, YesQuits) {
  g_CursorPositionSource = FourCorners;
  mGame.mEnv.mDialogs.mBoxAnswers.push_back(kAnswerYes);
  mGame.Frame();
  EXPECT_EQ(g_QuitFlag.load(), 1);
  EXPECT_EQ(IntVar(kRunInt), 0);
}

// A termination signal while the box is up ends the game as Yes does: the
// box's answer (here No) is nobody's.
TEST_F(DebugCornerTest, ATerminationSignalWhileTheBoxIsUpQuits) {
  TerminationHandlers handlers;
  g_CursorPositionSource = FourCorners;
  mGame.mEnv.mDialogs.mBoxAnswers.push_back(kAnswerNo);
  mGame.mEnv.mDialogs.mWhileUp = [] { raise(SIGTERM); };
  mGame.Frame();
  EXPECT_EQ(g_QuitFlag.load(), 1);
  EXPECT_EQ(IntVar(kRunInt), 0);
}

TEST_F(DebugCornerTest, OneCornerNeverAsks) {
  g_CursorPositionSource = OneCorner;
  mGame.Frame();
  EXPECT_GE(s_samples, 4);
  EXPECT_TRUE(mGame.mEnv.mDialogs.mBoxes.empty());
  // One corner gives one bit and no box, however many samples are taken.
  EXPECT_EQ(g_DebugCornerBits, 1);
}

// Holds the pause length last passed to the callback, in milliseconds.
uint32_t g_pausedReported = 0;
void NotePause(uint32_t pausedMs) { g_pausedReported = pausedMs; }

TEST(InactivePauseTest, AnInactiveWindowPausesOnlyWhenNotRunningInBackground) {
  // The fake clock starts at 1000, which becomes the pause's start time.
  FakeClock clock(1000);
  ScriptRunner game;
  LoadMain(game, [](ScriptAssembler& code) {
    Increment(code, kRunInt);
    code.Op("wait", {{"frames", Num(100)}});
  });
  WindowObject window;
  window.mActive = 0;
  WindowObject* saved = g_WindowTable[0];
  g_WindowTable[0] = &window;
  g_InactivePauseEnded = NotePause;

  // Running in the background is on at this point, so an inactive window does not pause.
  UpdateInactivePause();
  EXPECT_EQ(g_InactivePause, 0);  // running in the background
  g_RunInBackground = 0;
  UpdateInactivePause();
  EXPECT_EQ(g_InactivePause, 1);
  EXPECT_EQ(g_InactivePauseStart, 1000u);

  // While paused, a program that is ending runs no instruction.
  g_Running.store(0);
  game.Frame();
  g_Running.store(1);
  EXPECT_EQ(IntVar(kRunInt), 0);

  // 250 ms later the window is active again: the pause ends and the callback receives 250.
  clock.Advance(250);
  window.mActive = 1;
  UpdateInactivePause();
  EXPECT_EQ(g_InactivePause, 0);
  EXPECT_EQ(g_pausedReported, 250u);

  // The callback and the real window slot are put back for later tests.
  g_InactivePauseEnded = nullptr;
  g_WindowTable[0] = saved;
}

}  // namespace
