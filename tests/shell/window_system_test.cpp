// The game windows as the X server keeps them: their kind and states at
// creation, requests for attention, the cursor the windows show from the
// start and the one the mouse command makes and moves, and the desktop's
// screen saver held off by the game's block. Each test runs on a private
// Xvfb and reads back what the server stores.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/window_table.h"
#include "layer/layer_record.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "script/engine_config.h"
#include "shell/appended_data.h"
#include "shell/engine_reset.h"
#include "shell/window_objects.h"
#include "support/desktops.h"
#include "support/fake_clock.h"
#include "support/script_runner.h"
#include "support/test_window.h"
#include "support/x11_session.h"

namespace {

bool Has(const std::vector<std::string>& atoms, const char* name) {
  return std::find(atoms.begin(), atoms.end(), name) != atoms.end();
}

// Pumps the messages for `ms` milliseconds, as the message loop does.
void PumpFor(uint32_t ms) {
  uint64_t end = SDL_GetTicks64() + ms;
  while (SDL_GetTicks64() < end) {
    PeekWindowMessage();
    SDL_Delay(5);
  }
}

// Pumps the messages until `done` holds (the server shows what the engine
// asked of it, in the server's own time), at most to the limit.
void PumpUntil(const std::function<bool()>& done) {
  uint64_t end = SDL_GetTicks64() + kWaitLimitMs;
  while (!done() && SDL_GetTicks64() < end) PumpFor(5);
}

bool SameCursor(const X11Session::CursorImage& shown, const X11Session::CursorImage& wanted) {
  return shown.mName == wanted.mName && shown.mWidth == wanted.mWidth && shown.mHeight == wanted.mHeight &&
         shown.mHotX == wanted.mHotX && shown.mHotY == wanted.mHotY && shown.mPixels == wanted.mPixels;
}

class X11WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why)) GTEST_SKIP() << why;
  }
  void TearDown() override { x11.Stop(); }

  X11Session x11;
};

struct KindCase {
  const char* mName;
  uint8_t mStyleSwitch;
  uint8_t mScreenSaver;
  bool mTool;   // utility window, off the task bar
  bool mAbove;  // kept above the others
};

class WindowKindTest : public X11WindowTest, public testing::WithParamInterface<KindCase> {};

TEST_P(WindowKindTest, TheStyleSwitchAndTheScreenSaverChooseTheMainWindowsKind) {
  const KindCase& c = GetParam();
  g_WindowStyleSwitch = c.mStyleSwitch;
  g_ScreenSaverMode = c.mScreenSaver;
  WindowObject* main = AddTestMainWindow("orvane-kind-test");
  ASSERT_NE(main, nullptr);
  uint64_t window = X11Session::XWindowOf(main->mWindow);
  ASSERT_NE(window, 0u);
  std::vector<std::string> types = x11.AtomList(window, "_NET_WM_WINDOW_TYPE");
  std::vector<std::string> states = x11.AtomList(window, "_NET_WM_STATE");
  EXPECT_EQ(Has(types, "_NET_WM_WINDOW_TYPE_UTILITY"), c.mTool);
  EXPECT_EQ(Has(states, "_NET_WM_STATE_SKIP_TASKBAR"), c.mTool);
  EXPECT_EQ(Has(states, "_NET_WM_STATE_ABOVE"), c.mAbove);
  // Created last and placed at the top, the window lies above the others.
  std::vector<uint64_t> order = x11.StackingOrder();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), window);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowKindTest,
                         testing::Values(KindCase{"PopupStyleIsAToolWindow", 0, 0, true, false},
                                         KindCase{"PopupStyleScreenSaverIsAToolWindow", 0, 1, true, false},
                                         KindCase{"FramedWindowIsPlain", 1, 0, false, false},
                                         KindCase{"FramedScreenSaverStaysAbove", 1, 1, false, true},
                                         KindCase{"OtherSwitchScreenSaverIsAToolWindow", 2, 1, true, false}),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.mName); });

// Without a timeout each flash takes the cursor's blink rate; the request
// ends exactly when its time is over on the engine's clock, also across
// the wrap of its 32-bit tick.
TEST_F(X11WindowTest, WithoutATimeoutOneFlashTakesTheCursorBlinkRate) {
  WindowObject* main = AddTestMainWindow("orvane-flash-test");
  ASSERT_NE(main, nullptr);
  uint64_t window = X11Session::XWindowOf(main->mWindow);
  struct Case {
    uint32_t mStart;
    int32_t mTimeout;
    int32_t mCount;
    uint32_t mDuration;
  };
  const Case cases[] = {{1000, 0, 1, kCursorBlinkMs}, {UINT32_MAX - 100, 0, 3, 3 * kCursorBlinkMs}, {7, 250, 2, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mCount << " x " << c.mTimeout << " from " << c.mStart);
    FakeClock clock(c.mStart);
    ASSERT_EQ(FlashGameWindow(main->mWindow, c.mTimeout, c.mCount), 0);
    EXPECT_TRUE(x11.IsUrgent(window));
    clock.Advance(c.mDuration - 1);
    EXPECT_TRUE(x11.IsUrgentAfterPump(window)) << "ended early";
    clock.Advance(1);
    EXPECT_FALSE(x11.IsUrgentAfterPump(window)) << "still asking for attention";
  }

  // A count of 0 stops a request at once.
  ASSERT_EQ(FlashGameWindow(main->mWindow, 1000, 5), 0);
  EXPECT_TRUE(x11.IsUrgent(window));
  ASSERT_EQ(FlashGameWindow(main->mWindow, 1000, 0), 0);
  EXPECT_FALSE(x11.IsUrgent(window));
}

TEST(OffscreenWindowTest, FlashingIsRefusedWhereTheWindowSystemCannotAskForAttention) {
  WindowObject* main = CreateTestMainWindow("orvane-offscreen-flash-test");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(FlashGameWindow(main->mWindow, 100, 3), -1);
  ResetEngineState();
}

// The mouse command on the main window: a cursor made from a layer, and the
// cursor moved in the window's logical pixels.
TEST_F(X11WindowTest, TheMouseCommandMakesACursorFromALayerAndMovesThePointer) {
  ScriptRunner game;
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  code.Op("layer", {{"path", Str("cursor")}, {"num", Num(1)}, {"file", Str("")}, {"width", Num(4)}, {"height", Num(3)}});
  code.Op("wait", {{"frames", Num(1)}});
  code.Op("mouse", {{"hot_x", Num(1)}, {"hot_y", Num(2)}, {"layer", Str("cursor.1")}, {"x", Num(37)}, {"y", Num(21)}});
  code.Op("wait", {{"frames", Num(1)}});
  code.Op("mouse", {{"y", Num(45)}});
  code.Op("end");
  game.Add(code);
  ASSERT_TRUE(game.Load());
  WindowObject* main = AddTestMainWindow("orvane-cursor-test");
  ASSERT_NE(main, nullptr);
  ShowPlatformWindow(main->mWindow, true);
  uint64_t window = X11Session::XWindowOf(main->mWindow);
  game.Frame();

  LayerRecord* layer = FindScriptLayer("cursor.1");
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->mPixels, nullptr);
  // Opaque red, with one opaque blue pixel at the top-left and one
  // transparent pixel at the bottom-right.
  for (int i = 0; i < 12; ++i) {
    uint8_t* pixel = layer->mPixels + i * 4;
    pixel[0] = i == 0 ? 0xFF : 0;
    pixel[1] = 0;
    pixel[2] = i == 0 ? 0 : 0xFF;
    pixel[3] = i == 11 ? 0 : 0xFF;
  }
  game.Frame();
  int x = 0;
  int y = 0;
  X11Session::CursorImage cursor;
  PumpUntil([&] {
    return x11.PointerIn(window, &x, &y) && x == 37 && y == 21 && x11.CurrentCursor(&cursor) && cursor.mWidth == 4;
  });
  ASSERT_TRUE(x11.PointerIn(window, &x, &y));
  EXPECT_EQ(x, 37);
  EXPECT_EQ(y, 21);
  ASSERT_TRUE(x11.CurrentCursor(&cursor));
  EXPECT_EQ(cursor.mWidth, 4);
  EXPECT_EQ(cursor.mHeight, 3);
  EXPECT_EQ(cursor.mHotX, 1);
  EXPECT_EQ(cursor.mHotY, 2);
  ASSERT_EQ(cursor.mPixels.size(), 12u);
  EXPECT_EQ(cursor.mPixels[0], 0xFF0000FFu);
  EXPECT_EQ(cursor.mPixels[5], 0xFFFF0000u);
  EXPECT_EQ(cursor.mPixels[11] >> 24, 0u);

  // Only y moves; x stays where it was.
  game.Frame();
  PumpUntil([&] { return x11.PointerIn(window, &x, &y) && y != 21; });
  ASSERT_TRUE(x11.PointerIn(window, &x, &y));
  EXPECT_EQ(x, 37);
  EXPECT_EQ(y, 45);
}

// A game's main window on a desktop, shown, with the pointer resting on it.
class DesktopWindowTest : public testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why)) GTEST_SKIP() << why;
    if (GetParam().mWindowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
  }
  void TearDown() override { x11.Stop(); }

  // `frames` are the script's frames after the first, one per NextFrame().
  void StartGame(const std::vector<std::function<void(ScriptAssembler&)>>& frames) {
    ScriptAssembler code = game.Script(0);
    code.Label("SYSTEM_START");
    for (const auto& frame : frames) {
      code.Op("wait", {{"frames", Num(1)}});
      frame(code);
    }
    code.Op("end");
    game.Add(code);
    ASSERT_TRUE(game.Load());
    main = AddTestMainWindow("orvane-desktop-test");
    ASSERT_NE(main, nullptr);
    ShowPlatformWindow(main->mWindow, true);
    window = X11Session::XWindowOf(main->mWindow);
    ASSERT_NE(window, 0u);
    PumpUntil([&] { return x11.IsMapped(window); });
    ASSERT_TRUE(x11.IsMapped(window));
    std::vector<int> place = x11.Geometry(window);
    ASSERT_EQ(place.size(), 4u);
    x11.MovePointerTo(place[0] + place[2] / 2, place[1] + place[3] / 2);
    PumpFor(50);
    // Up to the first frame's wait.
    game.Frame();
  }
  // Runs the script's next frame and takes the messages it leaves.
  void NextFrame() {
    game.Frame();
    PumpFor(50);
  }

  X11Session x11;
  ScriptRunner game;
  WindowObject* main = nullptr;
  uint64_t window = 0;
};

void ExpectSameCursor(const X11Session::CursorImage& shown, const X11Session::CursorImage& wanted) {
  EXPECT_EQ(shown.mName, wanted.mName);
  EXPECT_EQ(shown.mWidth, wanted.mWidth);
  EXPECT_EQ(shown.mHeight, wanted.mHeight);
  EXPECT_EQ(shown.mHotX, wanted.mHotX);
  EXPECT_EQ(shown.mHotY, wanted.mHotY);
  EXPECT_TRUE(shown.mPixels == wanted.mPixels) << "the pixels differ";
}

// Before any cursor command the window shows the arrow, not what the
// window below it (the root window: an X on a bare server) shows.
class StartCursorTest : public DesktopWindowTest {};

TEST_P(StartCursorTest, TheWindowShowsTheArrowBeforeAnyCursorCommand) {
  StartGame({});
  X11Session::CursorImage arrow;
  ASSERT_TRUE(x11.ThemeCursor("left_ptr", &arrow));
  X11Session::CursorImage shown;
  PumpUntil([&] { return x11.CurrentCursor(&shown) && SameCursor(shown, arrow); });
  ASSERT_TRUE(x11.CurrentCursor(&shown));
  ExpectSameCursor(shown, arrow);
}

INSTANTIATE_TEST_SUITE_P(Desktops, StartCursorTest, testing::ValuesIn(kDesktops), DesktopName);

// The system cursors of the mouse command, by the cursor theme's names:
// the shapes SDL has of its own and the two it lacks (the upward arrow and
// the help arrow, which the theme and X's core cursor font both have). Each
// stays when the pointer leaves the window and comes back.
struct ShapeCase {
  const char* mName;
  int64_t mValue;
  const char* mThemeName;
};

class CursorShapeTest : public DesktopWindowTest {};

TEST_P(CursorShapeTest, EachSystemCursorShowsItsShape) {
  const ShapeCase cases[] = {{"UpArrow", 4, "sb_up_arrow"}, {"Help", 13, "question_arrow"},
                             {"Hand", 11, "hand2"},         {"UpArrowAgain", 4, "sb_up_arrow"},
                             {"OtherIsTheArrow", 14, "left_ptr"}};
  std::vector<std::function<void(ScriptAssembler&)>> frames;
  for (const ShapeCase& c : cases) {
    frames.push_back([value = c.mValue](ScriptAssembler& code) { code.Op("mouse", {{"cursor", Num(value)}}); });
  }
  StartGame(frames);
  // The cursor on the window until it shows `wanted` (or the limit).
  auto shownCursor = [&](const X11Session::CursorImage& wanted) {
    X11Session::CursorImage shown;
    PumpUntil([&] { return x11.CurrentCursor(&shown) && SameCursor(shown, wanted); });
    return shown;
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // Read with the pointer over a window of the test's own, and back.
    X11Session::CursorImage wanted;
    ASSERT_TRUE(x11.ThemeCursor(c.mThemeName, &wanted));
    NextFrame();
    ExpectSameCursor(shownCursor(wanted), wanted);
    // The pointer leaves the window and comes back.
    X11Session::CursorImage elsewhere;
    ASSERT_TRUE(x11.ThemeCursor(c.mThemeName, &elsewhere));
    ExpectSameCursor(shownCursor(wanted), wanted);
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, CursorShapeTest, testing::ValuesIn(kDesktops), DesktopName);

// The desktop's screen saver does not start while the game's block is on:
// from the start, and again after the script turned it off and on. While
// the block is off it starts as it would without the game. The server's
// saver comes on after one second without input here.
constexpr int kSaverTimeoutSeconds = 1;
// Long enough for a saver that is not held off to have come on. A test that
// waits for one to come waits longer (a loaded machine is slower to show
// it); only one held off reaches that limit.
constexpr uint32_t kSaverWaitMs = 1600;

class ScreenSaverBlockTest : public DesktopWindowTest {
 protected:
  // Whether the saver came on within `limitMs`, the messages pumped.
  bool SaverComesOn(uint32_t limitMs) {
    uint64_t end = SDL_GetTicks64() + limitMs;
    while (SDL_GetTicks64() < end) {
      PumpFor(20);
      if (x11.IsScreenSaverOn()) return true;
    }
    return false;
  }
};

TEST_P(ScreenSaverBlockTest, TheBlockHoldsTheScreenSaverOffUntilTheScriptTurnsItOff) {
  StartGame({[](ScriptAssembler& code) { code.Op("screen", {{"block_saver", Num(0)}}); },
             [](ScriptAssembler& code) { code.Op("screen", {{"block_saver", Num(1)}}); }});
  PumpFor(50);
  x11.SetScreenSaverTimeout(kSaverTimeoutSeconds);
  EXPECT_FALSE(SaverComesOn(kSaverWaitMs)) << "the saver started while the block was on from the start";
  NextFrame();
  EXPECT_TRUE(SaverComesOn(kWaitLimitMs)) << "the saver did not start with the block off";
  NextFrame();
  EXPECT_FALSE(SaverComesOn(kSaverWaitMs)) << "the saver started after the block was on again";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenSaverBlockTest, testing::ValuesIn(kDesktops), DesktopName);

// A program run as a screen saver leaves the desktop's saver alone, block
// or not.
TEST(ScreenSaverModeTest, AScreenSaverDoesNotHoldTheDesktopsSaverOff) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  g_ScreenSaverMode = 1;
  WindowObject* main = AddTestMainWindow("orvane-saver-mode-test");
  ASSERT_NE(main, nullptr);
  ShowPlatformWindow(main->mWindow, true);
  ASSERT_EQ(g_BlockScreenSaver, 1);
  x11.SetScreenSaverTimeout(kSaverTimeoutSeconds);
  bool on = false;
  uint64_t end = SDL_GetTicks64() + kWaitLimitMs;
  while (!on && SDL_GetTicks64() < end) {
    PeekWindowMessage();
    SDL_Delay(20);
    on = x11.IsScreenSaverOn();
  }
  EXPECT_TRUE(on);
}

}  // namespace
