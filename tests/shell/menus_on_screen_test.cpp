// The engine's menus as a player meets them on an X server, bare and under
// openbox, read back from the server: every menu the game opens (the edit
// control's own, the menu bar's drop-downs and their sub-menus, the window
// menu) lies wholly on the screen, beside the point it opens from, on the
// side that has room; menus opened and closed hundreds of times leave
// nothing more of the game on the server; and a menu that is open when the
// script switches full screen goes with the switch, choosing nothing, and
// the game keeps the keyboard.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/display_state.h"
#include "core/errors.h"
#include "core/input_state.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "oscmd/menu_sets.h"
#include "oscmd/oscmd_test_util.h"
#include "platform/input_devices.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "script/variables.h"
#include "shell/menu_presenter.h"
#include "support/command_table.h"
#include "support/desktops.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"
#include "support/script_runner.h"
#include "support/script_test_env.h"
#include "support/temp_folder.h"
#include "support/x11_session.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kGameWidth = 320;
constexpr int kGameHeight = 240;
constexpr int kControlWidth = 160;
constexpr int kControlHeight = 24;
// The menu bar's commands.
constexpr int64_t kQuitCommand = 1;
constexpr int64_t kLastCommand = 2;

// The game's variables: what the script is asked to do next (cleared when
// it is done), a count of what it did, where it puts its edit control (x, y,
// width, height: the sub-command reads them from variables), what the
// full-screen query gave, and the control's text (the text it is made with,
// and what it was read as last).
enum : uint16_t {
  kRequest = 1000,
  kDoneCount = 1001,
  kControlRect = 1002,
  kFullScreenNow = 1003,
  kControlText = 1004,
};
enum : int64_t { kSwitchFullScreen = 1, kMakeControl = 2, kReadControl = 3 };

// A framed 320 x 240 game with a menu bar: Game holds Quit and the sub-menu
// More with Last. Its script switches full screen on and off, makes its edit
// control where it is told, and reads the control's text, when asked.
ScriptData MenusGame() {
  ScriptData data = NewTaggedGameData();
  data.mConfig.mWidth = kGameWidth;
  data.mConfig.mHeight = kGameHeight;
  data.mConfig.mTitle = "menus";
  data.mConfig.mWindowStyle = 1;
  for (uint16_t number : {kRequest, kDoneCount, kFullScreenNow}) {
    data.mDefinitions.push_back(DefineVariable(number, 1, {}));
  }
  data.mDefinitions.push_back(DefineVariable(kControlRect, 1, {4}));
  data.mDefinitions.push_back(DefineVariable(kControlText, 3, {}));
  ScriptAssembler code(StandardCommandTable(), 0);
  code.Label("SYSTEM_START");
  code.Op("menu", {{"path", Str("bar/")}, {"text", Str("bar")}, {"order", Num(1)}});
  code.Op("menu", {{"path", Str("bar/game/")}, {"text", Str("&Game")}, {"order", Num(1)}});
  code.Op("menu",
          {{"path", Str("bar/game/quit")}, {"text", Str("&Quit")}, {"order", Num(1)}, {"command", Num(kQuitCommand)}});
  code.Op("menu", {{"path", Str("bar/game/more/")}, {"text", Str("&More")}, {"order", Num(2)}});
  code.Op("menu", {{"path", Str("bar/game/more/last")},
                   {"text", Str("&Last")},
                   {"order", Num(1)},
                   {"command", Num(kLastCommand)}});
  code.Op("window", {{"window", Num(0)}, {"menu", Str("bar")}});
  code.Op("assign", {{"target", Var(kControlText)}, {"value", Str("abcd")}});
  code.Loop(Num(-1));  // endless
  code.If(Bin(Var(kRequest), Num(kSwitchFullScreen), '='));
  code.Op("window_query", {{"window", Num(0)}, {"out", Var(kFullScreenNow)}, {"fullscreen", Num(1)}});
  code.Op("window", {{"window", Num(0)}, {"fullscreen", Bin(Num(1), Var(kFullScreenNow), '-')}});
  code.EndIf();
  code.If(Bin(Var(kRequest), Num(kMakeControl), '='));
  code.Op("os", {{"sub", Num(10102)},
                 {"out", Var(kFullScreenNow)},
                 {"s1", Var(kControlText)},
                 {"n", Elem(kControlRect, {Num(0)})},
                 {"p", Elem(kControlRect, {Num(1)})},
                 {"q", Elem(kControlRect, {Num(2)})},
                 {"r", Elem(kControlRect, {Num(3)})}});
  code.EndIf();
  code.If(Bin(Var(kRequest), Num(kReadControl), '='));
  code.Op("os", {{"sub", Num(10105)}, {"out", Var(kControlText)}});
  code.EndIf();
  code.If(Bin(Var(kRequest), Num(0), '>'));
  code.Op("assign", {{"target", Var(kRequest)}, {"value", Num(0)}});
  code.Op("assign", {{"target", Var(kDoneCount)}, {"value", Bin(Var(kDoneCount), Num(1), '+')}});
  code.EndIf();
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  AddScript(data, code, "main");
  return data;
}

void Pump() { RunLoopPass(); }

// Where the script is to put its edit control, in the picture.
void SetControlRect(int x, int y) {
  const int64_t rect[] = {x, y, kControlWidth, kControlHeight};
  for (int64_t i = 0; i < 4; ++i) SetNumberElement(kControlRect, i, rect[i]);
}

// A place on the screen: x, y, width, height.
using Place = std::vector<int>;

// Corners of the screen.
struct Corner {
  const char* mName;
  bool mRight;
  bool mBottom;
};
constexpr Corner kCorners[] = {
    {"top left", false, false}, {"top right", true, false}, {"bottom left", false, true}, {"bottom right", true, true}};

// A menu wholly on the screen, beside the point it opened from: to the
// right of it (its left edge there) where it has room, else to its left
// (its right edge there); below it, else above it. `slack` allows for a
// point the opener took a pixel or two away from the click.
testing::AssertionResult PlacedBeside(const Place& menu, int x, int y, int slack) {
  if (menu.size() != 4) return testing::AssertionFailure() << "no menu on the screen";
  testing::AssertionResult result = testing::AssertionSuccess();
  auto fail = [&](const std::string& why) {
    if (result) result = testing::AssertionFailure();
    result << why << "; ";
  };
  if (menu[0] < 0 || menu[1] < 0 || menu[0] + menu[2] > kScreenWidth || menu[1] + menu[3] > kScreenHeight) {
    fail("not wholly on the screen");
  }
  const bool roomRight = x + menu[2] <= kScreenWidth;
  const bool roomBelow = y + menu[3] <= kScreenHeight;
  const int edgeX = roomRight ? menu[0] : menu[0] + menu[2];
  const int edgeY = roomBelow ? menu[1] : menu[1] + menu[3];
  if (std::abs(edgeX - x) > slack) {
    fail(roomRight ? "its left edge is not at the point" : "its right edge is not at the point");
  }
  if (std::abs(edgeY - y) > slack) fail(roomBelow ? "its top is not at the point" : "its bottom is not at the point");
  if (!result) result << "menu at " << testing::PrintToString(menu) << ", point (" << x << ", " << y << ")";
  return result;
}

class MenusOnScreenTest : public testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why, "800x600x24")) GTEST_SKIP() << why;
    if (GetParam().mWindowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
  }
  void TearDown() override {
    EndGameInProcess();
    x11.Stop();
  }

  // Starts the game and waits until its window is on the screen with the
  // keyboard and its menu bar.
  void StartGame() {
    ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(MenusGame())));
    ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
    WindowObject* object = g_WindowTable[0];
    ASSERT_NE(object, nullptr);
    main = object->mWindow;
    game = X11Session::XWindowOf(main);
    ASSERT_TRUE(RunLoopUntil([&] { return x11.IsMapped(game) && object->mActive != 0; }, kWaitLimitMs))
        << "the game's window did not come up with the keyboard";
    ASSERT_TRUE(RunLoopUntil([] { return g_AttachedMenuBar != nullptr; }, kWaitLimitMs)) << "no menu bar";
    ASSERT_TRUE(RunLoopUntil([&] { return x11.IsWithin(x11.FocusedWindow(), game); }, kWaitLimitMs))
        << "the game does not have the keyboard";
  }

  // Has the script do one thing and waits until it has.
  void Ask(int64_t request) {
    const int64_t before = IntVar(kDoneCount);
    SetNumberElement(kRequest, 0, request);
    ASSERT_TRUE(RunLoopUntil([&] { return IntVar(kDoneCount) > before; }, kWaitLimitMs))
        << "the script did not do " << request;
    RunLoopUntil([] { return false; }, 100);
  }
  // The script's edit control at (x, y) in the picture.
  void MakeControl(int x, int y) {
    SetControlRect(x, y);
    Ask(kMakeControl);
  }

  // Moves the game's window so that its top-left corner (the band's) comes
  // to (x, y), as far as the desktop lets it: a window manager takes the
  // place asked for as its frame's, and is asked once more for the
  // difference. Waits until the game knows where it is; its place then.
  Place MoveGameTo(int x, int y) {
    Place place;
    for (int attempt = 0; attempt < 2; ++attempt) {
      place = x11.Geometry(game);
      if (place.size() != 4 || (place[0] == x && place[1] == y)) break;
      x11.MoveWindow(game, x + (attempt == 0 ? 0 : x - place[0]), y + (attempt == 0 ? 0 : y - place[1]));
      x11.WaitForWindowManager(5000, Pump);
    }
    RunLoopUntil(
        [&] {
          place = x11.Geometry(game);
          int originX = 0;
          int originY = 0;
          return place.size() == 4 && GetClientOrigin(main, &originX, &originY) && originX == place[0] &&
                 originY == place[1] + kMenuBandHeight;
        },
        kWaitLimitMs);
    return place;
  }

  // The open menus' places on the screen, the outermost first, as the server
  // has them; empty where a menu window is not mapped.
  std::vector<Place> OpenMenuPlaces() {
    std::vector<Place> places;
    for (int level = 0; level < CountMenuPanels(); ++level) {
      const uint64_t window = X11Session::XWindowOf(GetMenuPanelWindow(level));
      places.push_back(window != 0 && x11.IsMapped(window) ? x11.Geometry(window) : Place{});
    }
    return places;
  }
  // Waits until `count` menus are open and on the screen.
  bool WaitForMenus(int count) {
    return RunLoopUntil(
        [&] {
          if (!IsMenuSessionOpen() || CountMenuPanels() != count) return false;
          for (const Place& place : OpenMenuPlaces()) {
            if (place.size() != 4) return false;
          }
          return true;
        },
        kWaitLimitMs);
  }
  bool WaitForNoMenu() {
    return RunLoopUntil([] { return !IsMenuSessionOpen(); }, kWaitLimitMs);
  }
  // A click as a hand makes it, the game running meanwhile.
  void Click(int x, int y, unsigned button) { x11.ClickAt(x, y, Pump, button); }

  X11Session x11;
  TempFolder folder{false};
  PlatformWindow* main = nullptr;
  uint64_t game = 0;
};

// A right click on the edit control near each corner of the screen (the
// control at the picture's corner on that side, the window at the screen's):
// the control's menu opens at the click, to its left where the right has no
// room and above it where there is none below.
TEST_P(MenusOnScreenTest, TheEditControlsMenuOpensWhollyOnTheScreenBesideTheClick) {
  ASSERT_NO_FATAL_FAILURE(StartGame());
  // Near the screen's edges, a few pixels in, where the frame of a window
  // manager leaves room.
  constexpr int kMargin = 8;
  for (const Corner& corner : kCorners) {
    SCOPED_TRACE(corner.mName);
    const int controlX = corner.mRight ? kGameWidth - kControlWidth - 2 : 2;
    const int controlY = corner.mBottom ? kGameHeight - kControlHeight - 2 : 2;
    ASSERT_NO_FATAL_FAILURE(MakeControl(controlX, controlY));
    const Place window = MoveGameTo(corner.mRight ? kScreenWidth - kGameWidth - kMargin : kMargin,
                                    corner.mBottom ? kScreenHeight - kGameHeight - kMenuBandHeight - kMargin : kMargin);
    ASSERT_EQ(window.size(), 4u);
    // The click lies in the control, 4 pixels in from its corner on the
    // screen's side.
    const int controlLeft = window[0] + controlX;
    const int controlTop = window[1] + kMenuBandHeight + controlY;
    const int clickX = corner.mRight ? controlLeft + kControlWidth - 4 : controlLeft + 4;
    const int clickY = corner.mBottom ? controlTop + kControlHeight - 4 : controlTop + 4;
    ASSERT_TRUE(clickX >= 0 && clickX < kScreenWidth && clickY >= 0 && clickY < kScreenHeight)
        << "the control is off the screen: window at " << testing::PrintToString(window);
    Click(clickX, clickY, 3);
    ASSERT_TRUE(WaitForMenus(1)) << "no menu came";
    const Place menu = OpenMenuPlaces()[0];
    if (corner.mRight) {
      EXPECT_GT(clickX + menu[2], kScreenWidth) << "the click leaves room on the right: nothing is checked";
    }
    if (corner.mBottom) {
      EXPECT_GT(clickY + menu[3], kScreenHeight) << "the click leaves room below: nothing is checked";
    }
    EXPECT_TRUE(PlacedBeside(menu, clickX, clickY, 2));
    x11.PressKeys({XK_Escape}, Pump);
    ASSERT_TRUE(WaitForNoMenu()) << "Escape did not close the menu";
  }
}

// Alt+Space with the window's top-left corner near each corner of the
// screen (the window partly off the screen there): the window menu opens at
// that corner, wholly on the screen; with the corner beyond the screen's
// top-left, where neither side of it has room, the menu is moved onto the
// screen. Under a window manager Alt+Space is the manager's own key, and
// the game is given it as its window receives it.
TEST_P(MenusOnScreenTest, TheWindowMenuOpensWhollyOnTheScreenBesideTheWindowsCorner) {
  ASSERT_NO_FATAL_FAILURE(StartGame());
  // The window menu opened by Alt+Space with the window's top-left corner
  // at (x, y); the window's place and the menu's.
  auto openAt = [&](int x, int y, Place* window, Place* menu) {
    *window = MoveGameTo(x, y);
    ASSERT_EQ(window->size(), 4u);
    if (GetParam().mWindowManager) {
      PostWindowMessage(main, kMsgSysKeyDown, 0x20, 0);
    } else {
      x11.PressKeys({XK_Alt_L, XK_space}, Pump);
    }
    ASSERT_TRUE(WaitForMenus(1)) << "no window menu came";
    EXPECT_EQ(GetMenuPanelMenu(0)->mItems.back().mId, kSysCommandClose) << "not the window menu";
    *menu = OpenMenuPlaces()[0];
  };
  auto close = [&] {
    x11.PressKeys({XK_Escape}, Pump);
    ASSERT_TRUE(WaitForNoMenu()) << "Escape did not close the menu";
  };
  constexpr int kNear = 30;
  Place window;
  Place menu;
  for (const Corner& corner : kCorners) {
    SCOPED_TRACE(corner.mName);
    ASSERT_NO_FATAL_FAILURE(openAt(corner.mRight ? kScreenWidth - kNear : kNear,
                                   corner.mBottom ? kScreenHeight - kNear : kNear, &window, &menu));
    if (corner.mRight) {
      EXPECT_GT(window[0] + menu[2], kScreenWidth) << "the corner leaves room on the right: nothing is checked";
    }
    if (corner.mBottom) {
      EXPECT_GT(window[1] + menu[3], kScreenHeight) << "the corner leaves room below: nothing is checked";
    }
    EXPECT_TRUE(PlacedBeside(menu, window[0], window[1], 0)) << "window at " << testing::PrintToString(window);
    ASSERT_NO_FATAL_FAILURE(close());
  }
  {
    SCOPED_TRACE("beyond the top-left corner");
    ASSERT_NO_FATAL_FAILURE(openAt(-kNear, -kNear, &window, &menu));
    ASSERT_TRUE(window[0] < 0 && window[1] < 0) << "the window stayed on the screen: " << testing::PrintToString(window);
    EXPECT_EQ((Place{menu[0], menu[1]}), (Place{0, 0})) << "the menu is not at the screen's corner";
    ASSERT_NO_FATAL_FAILURE(close());
  }
}

// A click on the band's title with the window near the bottom-right corner
// (mostly off the screen): the drop-down opens above the band, the sub-menu
// on the left of its item; both wholly on the screen.
TEST_P(MenusOnScreenTest, ADropDownAndItsSubMenuOpenWhollyOnTheScreenNearTheCorner) {
  ASSERT_NO_FATAL_FAILURE(StartGame());
  const Place window = MoveGameTo(kScreenWidth - 60, kScreenHeight - 30);
  ASSERT_EQ(window.size(), 4u);
  int titleLeft = 0;
  int titleRight = 0;
  ASSERT_TRUE(MenuBandTitleSpan(g_AttachedMenuBar, 0, &titleLeft, &titleRight));
  const int clickX = window[0] + (titleLeft + titleRight) / 2;
  const int clickY = window[1] + kMenuBandHeight / 2;
  ASSERT_LT(clickX, kScreenWidth) << "the title is off the screen";
  ASSERT_LT(clickY, kScreenHeight) << "the title is off the screen";
  Click(clickX, clickY, 1);
  ASSERT_TRUE(WaitForMenus(1)) << "the drop-down did not open";
  // Down to More, Right into it.
  x11.PressKeys({XK_Down}, Pump);
  x11.PressKeys({XK_Right}, Pump);
  ASSERT_TRUE(WaitForMenus(2)) << "the sub-menu did not open";
  const std::vector<Place> menus = OpenMenuPlaces();
  const Place& drop = menus[0];
  const Place& sub = menus[1];
  for (const Place& menu : menus) {
    EXPECT_TRUE(menu[0] >= 0 && menu[1] >= 0 && menu[0] + menu[2] <= kScreenWidth &&
                menu[1] + menu[3] <= kScreenHeight)
        << "a menu is not wholly on the screen: " << testing::PrintToString(menu);
  }
  EXPECT_EQ(drop[1] + drop[3], window[1]) << "the drop-down does not end at the band's top: "
                                          << testing::PrintToString(drop);
  int itemTop = 0;
  int itemBottom = 0;
  ASSERT_TRUE(MenuPanelItemSpan(GetMenuPanelMenu(0), 1, &itemTop, &itemBottom));
  EXPECT_EQ(sub[0] + sub[2], drop[0] + 2) << "the sub-menu is not on the left of its item: "
                                          << testing::PrintToString(sub) << " beside " << testing::PrintToString(drop);
  EXPECT_EQ(sub[1], drop[1] + itemTop) << "the sub-menu is not level with its item";
  x11.PressKeys({XK_Return}, Pump);
  EXPECT_TRUE(WaitForNoMenu());
  EXPECT_TRUE(RunLoopUntil([] { return g_LastMenuCommand == kLastCommand; }, kWaitLimitMs))
      << "the sub-menu's item was not chosen: " << g_LastMenuCommand;
}

// A menu open when the script switches full screen (a drop-down of the
// band, the window menu and the edit control's menu in a window; the
// strip's drop-down in full screen) goes with the switch: its window leaves
// the screen, nothing is chosen, and the keys are no longer the menu's: the
// next one reaches the game (or its edit control, which took the keyboard
// for its menu). The window menu is asked for as the game's window
// receives Alt+Space: under a window manager the keys are the manager's.
TEST_P(MenusOnScreenTest, AMenuOpenWhenTheScriptSwitchesFullScreenCloses) {
  ASSERT_NO_FATAL_FAILURE(StartGame());
  constexpr int kControlLeft = 80;
  constexpr int kControlTop = 100;
  ASSERT_NO_FATAL_FAILURE(MakeControl(kControlLeft, kControlTop));
  ASSERT_EQ(MoveGameTo(100, 100).size(), 4u);
  int titleLeft = 0;
  int titleRight = 0;
  ASSERT_TRUE(MenuBandTitleSpan(g_AttachedMenuBar, 0, &titleLeft, &titleRight));
  // A point of the window (the band's top-left corner is 0, 0) on the screen.
  auto clickWindow = [&](int x, int y, unsigned button) {
    const Place window = x11.Geometry(game);
    ASSERT_EQ(window.size(), 4u);
    Click(window[0] + x, window[1] + y, button);
  };
  struct Opening {
    const char* mName;
    bool mInFullScreen;
    std::function<void()> mOpen;
    bool mKeysToControl;
  };
  const Opening openings[] = {
      {"the band's drop-down", false,
       [&] { clickWindow((titleLeft + titleRight) / 2, kMenuBandHeight / 2, 1); }, false},
      {"the strip's drop-down", true,
       [&] {
         // The strip shows while the pointer is at the top of the screen.
         x11.MovePointerTo(kScreenWidth - 20, 3);
         RunLoopUntil([] { return false; }, 300);
         Click((titleLeft + titleRight) / 2, 5, 1);
       },
       false},
      {"the window menu", false, [&] { PostWindowMessage(main, kMsgSysKeyDown, 0x20, 0); }, false},
      {"the edit control's menu", false,
       [&] { clickWindow(kControlLeft + 20, kMenuBandHeight + kControlTop + kControlHeight / 2, 3); }, true},
  };
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.mName);
    if (opening.mInFullScreen) {
      ASSERT_NO_FATAL_FAILURE(Ask(kSwitchFullScreen));
      ASSERT_NE(g_FullScreen, 0) << "no full screen";
    }
    g_LastMenuCommand = 0;
    opening.mOpen();
    ASSERT_TRUE(WaitForMenus(1)) << "no menu came";
    const uint64_t menu = X11Session::XWindowOf(GetMenuPanelWindow(0));
    ASSERT_NE(menu, 0u);
    ASSERT_NO_FATAL_FAILURE(Ask(kSwitchFullScreen));
    EXPECT_EQ(g_FullScreen != 0, !opening.mInFullScreen) << "the switch was not made";
    EXPECT_FALSE(IsMenuSessionOpen()) << "the menu stayed open";
    EXPECT_FALSE(x11.IsMapped(menu)) << "the menu's window is still on the screen";
    EXPECT_EQ(g_LastMenuCommand, 0) << "an item was chosen";
    ASSERT_NO_FATAL_FAILURE(Ask(kReadControl));
    EXPECT_EQ(TextVar(kControlText), "abcd") << "the edit control's text changed";
    EXPECT_TRUE(RunLoopUntil([&] { return x11.IsWithin(x11.FocusedWindow(), game); }, kWaitLimitMs))
        << "the game does not have the keyboard";
    constexpr int kKeyK = 'K';  // the key's virtual-key code
    const int64_t presses = g_InputPressCount[kKeyK];
    x11.PressKeys({XK_k}, Pump);
    if (opening.mKeysToControl) {
      ASSERT_NO_FATAL_FAILURE(Ask(kReadControl));
      EXPECT_EQ(TextVar(kControlText), "kabcd") << "K did not reach the edit control";
    } else {
      EXPECT_TRUE(RunLoopUntil([&] { return g_InputPressCount[kKeyK] > presses; }, kWaitLimitMs))
          << "K did not reach the game";
    }
    if (g_FullScreen != 0) {
      ASSERT_NO_FATAL_FAILURE(Ask(kSwitchFullScreen));
      ASSERT_EQ(g_FullScreen, 0) << "no way back from full screen";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, MenusOnScreenTest, testing::ValuesIn(kDesktops), DesktopName);

// Menus opened and closed again and again, each kind in turn (the edit
// control's menu by a right click, the band's drop-down by a click on its
// title, the window menu by a right click on the band beside the titles),
// each closed by a click in the picture: what the game keeps on the server
// (windows, colormaps, pixmaps, graphics contexts and the rest, by the
// server's count) is the same after 200 openings as after the first ones.
TEST(MenuResourcesTest, MenusOpenedAndClosedLeaveNothingOnTheServer) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why, "800x600x24")) GTEST_SKIP() << why;
  TempFolder folder{false};
  ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(MenusGame())));
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
  WindowObject* object = g_WindowTable[0];
  const uint64_t game = X11Session::XWindowOf(object->mWindow);
  ASSERT_TRUE(RunLoopUntil([&] { return x11.IsMapped(game) && object->mActive != 0 && g_AttachedMenuBar != nullptr; },
                           kWaitLimitMs));
  SetControlRect(20, 100);
  SetNumberElement(kRequest, 0, kMakeControl);
  ASSERT_TRUE(RunLoopUntil([] { return IntVar(kDoneCount) > 0; }, kWaitLimitMs)) << "no edit control";
  const Place window = x11.Geometry(game);
  ASSERT_EQ(window.size(), 4u);
  int titleLeft = 0;
  int titleRight = 0;
  ASSERT_TRUE(MenuBandTitleSpan(g_AttachedMenuBar, 0, &titleLeft, &titleRight));
  struct Opening {
    int mX;
    int mY;
    unsigned mButton;
  };
  const Opening openings[] = {
      {window[0] + 40, window[1] + kMenuBandHeight + 100 + kControlHeight / 2, 3},
      {window[0] + (titleLeft + titleRight) / 2, window[1] + kMenuBandHeight / 2, 1},
      {window[0] + kGameWidth - 10, window[1] + kMenuBandHeight / 2, 3},
  };
  // Pressed and let go at once: the menus answer the button's events, and
  // 200 openings stay quick.
  auto click = [&](int x, int y, unsigned button) {
    x11.MovePointerTo(x, y);
    x11.PressButton(button, true);
    x11.PressButton(button, false);
  };
  int opened = 0;
  auto openAndClose = [&](const Opening& opening) {
    click(opening.mX, opening.mY, opening.mButton);
    uint64_t menu = 0;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
          menu = IsMenuSessionOpen() ? X11Session::XWindowOf(GetMenuPanelWindow(0)) : 0;
          return menu != 0 && x11.IsMapped(menu);
        },
        kWaitLimitMs))
        << "opening " << opened << " did not come";
    click(window[0] + 200, window[1] + kMenuBandHeight + 200, 1);
    ASSERT_TRUE(RunLoopUntil([] { return !IsMenuSessionOpen(); }, kWaitLimitMs)) << "opening " << opened << " stayed";
    ++opened;
  };
  // Once each first: what the first opening keeps for good (a font, a
  // cursor) is not a leak.
  for (const Opening& opening : openings) ASSERT_NO_FATAL_FAILURE(openAndClose(opening));
  const std::map<std::string, int> before = x11.ClientResources(game);
  if (before.empty()) GTEST_SKIP() << "the server does not count its clients' resources";
  ASSERT_GT(before.count("WINDOW"), 0u);
  for (int round = 0; round < 200; ++round) ASSERT_NO_FATAL_FAILURE(openAndClose(openings[round % 3]));
  const std::map<std::string, int> after = x11.ClientResources(game);
  EXPECT_EQ(after, before) << "what the game keeps on the server grew over 200 menus";
  EXPECT_EQ(g_LastMenuCommand, 0) << "a menu's item was chosen";
}

}  // namespace
