// Full screen as a player meets it on a Linux desktop, read back from the X
// server: the screen the window covers, the window kept there (under it)
// while another window has the keyboard, what the window's queries report,
// the black bars beside the picture (also where the menu strip was), the
// menu strip whole while the picture changes under it, the pointer at the
// monitor's centre, the keyboard at start, the window back at its size and
// place, the display mode changed and given back, and the mode given back
// when the program crashes in full screen. Bare servers and openbox; Xvfb,
// and Xorg's dummy driver for display modes.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/display_state.h"
#include "core/errors.h"
#include "core/message_ids.h"
#include "core/settings.h"
#include "core/window_table.h"
#include "platform/window.h"
#include "shell/display.h"
#include "shell/menu_presenter.h"
#include "support/command_table.h"
#include "support/environment_guard.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_test_env.h"
#include "support/temp_folder.h"
#include "support/x11_session.h"

namespace {

constexpr int kGameWidth = 640;
constexpr int kGameHeight = 480;
// The picture's colour (0xRRGGBB): never black, so the bars stand out. A
// game that animates shows the second colour every other frame.
constexpr uint32_t kPictureColour = 0x2080C0;
constexpr uint32_t kOtherPictureColour = 0xC08020;
// The press count of script key k is system variable 281 + k.
constexpr int kPressCountBase = 281;
constexpr int kFullScreenKey = 0x46;  // F
constexpr uint16_t kFullScreenVariable = 1000;
constexpr uint16_t kFrameCountVariable = 1001;

// A 640 x 480 game of one colour with a menu bar, whose F key switches full
// screen on and off through the window command; `fullScreenAtStart` enters
// it at once instead. A game that animates changes its picture's colour on
// every frame.
ScriptData FullScreenGame(uint32_t windowStyle, bool fullScreenAtStart, bool animates = false) {
  ScriptData data = NewTaggedGameData();
  data.mConfig.mWidth = kGameWidth;
  data.mConfig.mHeight = kGameHeight;
  data.mConfig.mTitle = "full screen";
  data.mConfig.mWindowStyle = windowStyle;
  for (int number :
       {static_cast<int>(kFullScreenVariable), static_cast<int>(kFrameCountVariable), kPressCountBase + kFullScreenKey}) {
    VariableDefinition definition;
    definition.mVariable = static_cast<uint16_t>(number);
    definition.mType = 1;
    data.mDefinitions.push_back(definition);
  }
  ScriptAssembler code(StandardCommandTable(), 0);
  code.Label("SYSTEM_START");
  code.Op("menu", {{"path", Str("bar/")}, {"text", Str("bar")}, {"order", Num(1)}});
  code.Op("menu", {{"path", Str("bar/game/")}, {"text", Str("&Game")}, {"order", Num(1)}});
  code.Op("menu", {{"path", Str("bar/game/quit")}, {"text", Str("&Quit")}, {"order", Num(1)}, {"command", Num(1)}});
  code.Op("window", {{"window", Num(0)}, {"menu", Str("bar")}});
  AddFilledLayer(code, "picture", kGameWidth, kGameHeight, 0xFF000000 | kPictureColour);
  if (fullScreenAtStart) code.Op("window", {{"window", Num(0)}, {"fullscreen", Num(1)}});
  const Expr presses = Var(kPressCountBase + kFullScreenKey);
  code.Loop(Num(-1));  // endless
  code.If(Bin(presses, Num(0), '>'));
  code.Op("assign", {{"target", presses}, {"value", Num(0)}});
  code.Op("window_query", {{"window", Num(0)}, {"out", Var(kFullScreenVariable)}, {"fullscreen", Num(1)}});
  code.Op("window", {{"window", Num(0)}, {"fullscreen", Bin(Num(1), Var(kFullScreenVariable), '-')}});
  code.EndIf();
  if (animates) {
    const Expr frames = Var(kFrameCountVariable);
    code.Op("assign", {{"target", frames}, {"value", Bin(Num(1), frames, '-')}});
    code.If(Bin(frames, Num(0), '>'));
    code.Op("image", {{"source", Str("picture.1")}, {"fill_argb", Num(1)}, {"p1", Num(0xFF000000 | kOtherPictureColour)}});
    code.Else();
    code.Op("image", {{"source", Str("picture.1")}, {"fill_argb", Num(1)}, {"p1", Num(0xFF000000 | kPictureColour)}});
    code.EndIf();
  }
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  AddScript(data, code, "main");
  return data;
}

WindowObject* MainObject() { return g_WindowTable[0]; }

// A colour of the picture after scaling: the parallel bilinear kernel may
// take one off a channel.
bool IsNearColour(uint32_t pixel, uint32_t colour) {
  for (int shift : {0, 8, 16}) {
    int got = static_cast<int>((pixel >> shift) & 0xFF);
    int wanted = static_cast<int>((colour >> shift) & 0xFF);
    if (got > wanted || got < wanted - 1) return false;
  }
  return true;
}

bool IsPictureColour(uint32_t pixel) { return IsNearColour(pixel, kPictureColour); }

struct Point {
  int mX = 0;
  int mY = 0;
};

// Types F as a player does, the loop running meanwhile, and waits for the
// switch to be made; frames are then drawn and presented in the new state
// (and the game sees the key let go).
void SwitchFullScreen(X11Session& x11, bool on) {
  x11.PressKeys({XK_f}, [] { RunLoopPass(); });
  ASSERT_TRUE(RunLoopUntil([&] { return (g_FullScreen != 0) == on; }, kWaitLimitMs)) << "F did not switch full screen";
  for (int pass = 0; pass < 5; ++pass) RunLoopPass();
}

// A player's desktop: its X server, bare or under openbox, and the game.
struct Desktop {
  const char* mName;
  bool mWindowManager;
  uint32_t mWindowStyle;  // the game's: 0 a pop-up tool window, 1 framed
  uint8_t mScalingRule;   // 1 fit, 0 unscaled
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.mName; }

class FullScreenDesktopTest : public testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why, "1280x800x24")) GTEST_SKIP() << why;
    if (GetParam().mWindowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
  }
  void TearDown() override { x11.Stop(); }

  // The pointer on the screen.
  Point Pointer(uint64_t window) {
    std::vector<int> place = x11.Geometry(window);
    Point at;
    x11.PointerIn(window, &at.mX, &at.mY);
    if (place.size() == 4) {
      at.mX += place[0];
      at.mY += place[1];
    }
    return at;
  }
  // Pixels of the window's surface as the server shows them (0xRRGGBB).
  uint32_t PixelAt(uint64_t window, int x, int y) {
    std::vector<int> place = x11.Geometry(window);
    std::vector<uint32_t> pixels = x11.ReadPixels(window, place[2], place[3]);
    return pixels.at(static_cast<size_t>(y) * place[2] + x);
  }
  // Every pixel of the bars beside the picture (x < left or x >= right, at
  // rows of the strip's band and below it) is black; the picture shows.
  // The loop runs until they are (the game draws in its own time), at most
  // to the limit.
  void ExpectBlackBarsBeside(uint64_t window, int left, int right, const char* when) {
    SCOPED_TRACE(when);
    int wrong = 0;
    uint32_t first = 0;
    bool picture = false;
    auto look = [&] {
      wrong = 0;
      std::vector<int> place = x11.Geometry(window);
      if (place.size() != 4) return false;
      std::vector<uint32_t> pixels = x11.ReadPixels(window, place[2], place[3]);
      if (pixels.size() != static_cast<size_t>(place[2]) * place[3]) return false;
      for (int y = 0; y < place[3]; y += 4) {
        for (int x = 0; x < place[2]; x += 2) {
          if (x >= left && x < right) continue;
          uint32_t pixel = pixels[static_cast<size_t>(y) * place[2] + x];
          if (pixel != 0 && wrong++ == 0) first = pixel;
        }
      }
      picture = IsPictureColour(pixels[static_cast<size_t>(place[3] / 2) * place[2] + place[2] / 2]);
      return wrong == 0 && picture;
    };
    if (RunLoopUntil(look, kWaitLimitMs)) return;
    EXPECT_EQ(wrong, 0) << "pixels in the bars that are not black, the first 0x" << std::hex << first;
    EXPECT_TRUE(picture) << "the picture";
  }

  X11Session x11;
};

TEST_P(FullScreenDesktopTest, FullScreenCoversTheMonitorAndTheWindowComesBackToItsPlace) {
  const Desktop& desktop = GetParam();
  TempFolder folder{false};
  ASSERT_TRUE(
      WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(FullScreenGame(desktop.mWindowStyle, false))));
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
  g_ScalingMode = desktop.mScalingRule;
  WindowObject* object = MainObject();
  ASSERT_NE(object, nullptr);
  const uint64_t window = X11Session::XWindowOf(object->mWindow);
  ASSERT_TRUE(RunLoopUntil([&] { return x11.IsMapped(window) && object->mActive != 0; }, kWaitLimitMs))
      << "the game's window did not come up with the keyboard";
  RunLoopUntil([] { return false; }, 300);

  // The game has the keyboard from the start, whatever its window's kind.
  EXPECT_TRUE(x11.IsWithin(x11.FocusedWindow(), window)) << "the keyboard is not the game's at start";
  const std::vector<int> windowed = x11.Geometry(window);
  ASSERT_EQ(windowed.size(), 4u);
  EXPECT_EQ(windowed[2], kGameWidth);
  EXPECT_EQ(windowed[3], kGameHeight + 20) << "the picture and the menu band";

  // The pointer rests on the window, away from its centre.
  x11.MovePointerTo(windowed[0] + 60, windowed[1] + 80);
  RunLoopUntil([] { return false; }, 100);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    SwitchFullScreen(x11, true);
    if (HasFatalFailure()) return;
    // The window covers the monitor, and its queries say what the screen
    // shows.
    EXPECT_EQ(x11.Geometry(window), (std::vector<int>{0, 0, 1280, 800}));
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetPlatformWindowPosition(object->mWindow, &x, &y));
    ASSERT_TRUE(GetPlatformWindowClientSize(object->mWindow, &width, &height));
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{0, 0, 1280, 800}));
    Point pointer = Pointer(window);
    EXPECT_EQ(pointer.mX, 640) << "the pointer is put at the monitor's centre";
    EXPECT_EQ(pointer.mY, 400);
    // Fit: the full height (1066 x 800), bars of 107 on the left and the
    // right. Unscaled: the picture at its size in the middle.
    const int left = desktop.mScalingRule == 1 ? 107 : 320;
    const int right = desktop.mScalingRule == 1 ? 107 + 1066 : 320 + kGameWidth;
    ExpectBlackBarsBeside(window, left, right, "on entry");

    {
      SCOPED_TRACE("another window takes the keyboard");
      // As when the player switches to another program: the game stays on
      // the screen in full screen; only the player minimises it.
      const uint64_t other = x11.CreatePlainWindow(200, 100);
      auto giveKeyboardTo = [&](uint64_t to) {
        if (desktop.mWindowManager) {
          x11.ActivateWindow(to);
        } else {
          x11.FocusWindow(to);
        }
      };
      giveKeyboardTo(other);
      EXPECT_TRUE(RunLoopUntil([&] { return x11.FocusedWindow() == other && object->mActive == 0; }, kWaitLimitMs))
          << "the other window did not take the keyboard";
      RunLoopUntil([] { return false; }, 300);
      EXPECT_TRUE(x11.WaitForWindowManager(kWaitLimitMs, [] { RunLoopPass(); }));
      EXPECT_TRUE(x11.IsMapped(window)) << "the game was taken off the screen";
      // The window the player went to shows: the game is under it.
      const std::vector<uint64_t> stacking = x11.WindowStacking();
      const auto gameLevel = std::find(stacking.begin(), stacking.end(), window);
      const auto otherLevel = std::find(stacking.begin(), stacking.end(), other);
      EXPECT_TRUE(gameLevel != stacking.end() && otherLevel != stacking.end() && gameLevel < otherLevel)
          << "the game stayed above the window that took the keyboard";
      EXPECT_FALSE(IsPlatformWindowMinimized(object->mWindow)) << "the game was minimised";
      EXPECT_EQ(x11.Geometry(window), (std::vector<int>{0, 0, 1280, 800}));
      x11.DestroyPlainWindow(other);
      giveKeyboardTo(window);
      ASSERT_TRUE(RunLoopUntil([&] { return x11.IsWithin(x11.FocusedWindow(), window) && object->mActive != 0; },
                               kWaitLimitMs))
          << "the game did not take the keyboard back";
      RunLoopUntil([] { return false; }, 100);
    }

    // The menu strip shows while the pointer is in the top band, and leaves
    // nothing behind in the bars when it goes.
    x11.MovePointerTo(640, 5);
    EXPECT_TRUE(RunLoopUntil([&] { return PixelAt(window, 10, 5) != 0; }, kWaitLimitMs))
        << "the menu strip shows across the top";
    x11.MovePointerTo(640, 400);
    ExpectBlackBarsBeside(window, left, right, "after the strip");

    SwitchFullScreen(x11, false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(x11.Geometry(window), windowed) << "the window is back at its size and place";
    ASSERT_TRUE(GetPlatformWindowClientSize(object->mWindow, &width, &height));
    EXPECT_EQ(width, kGameWidth);
    EXPECT_EQ(height, kGameHeight);
    EXPECT_EQ(g_ConfiguredWidth, kGameWidth);
    EXPECT_EQ(g_ConfiguredHeight, kGameHeight);
    pointer = Pointer(window);
    EXPECT_EQ(pointer.mX, 640) << "the pointer is put at the monitor's centre";
    EXPECT_EQ(pointer.mY, 400);
    EXPECT_TRUE(x11.IsWithin(x11.FocusedWindow(), window)) << "the game keeps the keyboard";
  }
  EXPECT_EQ(g_LastErrorText, "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreenDesktopTest,
                         testing::Values(Desktop{"BareFramed", false, 1, 1}, Desktop{"BarePopUp", false, 0, 1},
                                         Desktop{"BareUnscaled", false, 1, 0}, Desktop{"OpenboxFramed", true, 1, 1},
                                         Desktop{"OpenboxPopUpToolWindow", true, 0, 1},
                                         Desktop{"OpenboxUnscaled", true, 1, 0}),
                         [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.mName); });

// While the game animates in full screen and the menu strip shows (the
// pointer at the top), the strip stays whole on the screen through every
// present: sampled from the server over the bar beside the picture and over
// the picture, again and again while the picture changes, it is never
// anything but the strip.
class MenuStripTest : public testing::TestWithParam<Desktop> {};

TEST_P(MenuStripTest, TheStripStaysWholeWhileThePictureChangesUnderIt) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why, "1280x800x24")) GTEST_SKIP() << why;
  if (GetParam().mWindowManager) {
    ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
  }
  // The pointer rests away from the monitor's centre, where the game puts
  // it once it is in full screen.
  x11.MovePointerTo(20, 780);
  TempFolder game{false};
  TempFolder runtime{false};
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf",
                            BuildScriptDataFiles(FullScreenGame(GetParam().mWindowStyle, true, true))));
  BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()},
                                           {"ORVANE_UNATTENDED=1", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                            "DISPLAY=" + x11.DisplayName(), "XDG_RUNTIME_DIR=" + runtime.Path()});
  struct EndProgram {
    BackgroundProgram* mProgram;
    ~EndProgram() {
      if (IsProgramRunning(*mProgram)) kill(mProgram->mPid, SIGTERM);
      FinishProgram(mProgram, ScaleLimitForSanitizers(30000));
    }
  } endProgram{&program};
  const std::vector<int> screen = {0, 0, 1280, 800};
  uint64_t window = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
  while ((window == 0 || x11.Geometry(window) != screen) && IsProgramRunning(program) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (window == 0) window = x11.FindMappedWindowNamed("full screen");
  }
  ASSERT_NE(window, 0u) << "the game's window did not come up";
  ASSERT_EQ(x11.Geometry(window), screen) << "the game did not enter full screen";
  // Full screen is whole once the game put the pointer at the centre; the
  // game has the keyboard from the start.
  auto pointerAtCentre = [&] {
    int x = -1;
    int y = -1;
    return x11.PointerIn(window, &x, &y) && x == screen[2] / 2 && y == screen[3] / 2;
  };
  while (!(pointerAtCentre() && x11.IsWithin(x11.FocusedWindow(), window)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(pointerAtCentre()) << "the game did not put the pointer at the centre";
  ASSERT_TRUE(x11.IsWithin(x11.FocusedWindow(), window)) << "the game did not take the keyboard";

  // Fit: the picture fills the height, with bars of 107 on the left and the
  // right. The columns checked lie past the strip's titles.
  const int barColumns[2] = {80, 107};
  const int pictureColumns[2] = {560, 720};
  const int width = screen[2];
  // The strip's rows as they show: the back colour, and the frame line at
  // the bottom.
  auto stripIsWhole = [&](const std::vector<uint32_t>& rows) {
    if (rows.size() != static_cast<size_t>(width) * kMenuBandHeight) return false;
    for (int y = 0; y < kMenuBandHeight; ++y) {
      uint32_t wanted = y == kMenuBandHeight - 1 ? kMenuFrameColour : kMenuBackColour;
      for (const int* columns : {barColumns, pictureColumns}) {
        for (int x = columns[0]; x < columns[1]; ++x) {
          if (rows[static_cast<size_t>(y) * width + x] != wanted) return false;
        }
      }
    }
    return true;
  };
  // At the top, away from the columns read.
  x11.MovePointerTo(1000, 5);
  deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
  while (!stripIsWhole(x11.ReadPixels(window, width, kMenuBandHeight)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(stripIsWhole(x11.ReadPixels(window, width, kMenuBandHeight))) << "the strip did not show";

  constexpr int kSamples = 400;
  int broken = 0;
  bool sawPicture[2] = {false, false};
  for (int sample = 0; sample < kSamples; ++sample) {
    if (!stripIsWhole(x11.ReadPixels(window, width, kMenuBandHeight))) broken += 1;
    // A row of the picture below the strip, to know that it changes.
    if (sample % 20 == 0) {
      std::vector<uint32_t> rows = x11.ReadPixels(window, width, kMenuBandHeight + 1);
      uint32_t pixel = rows.empty() ? 0 : rows[rows.size() - static_cast<size_t>(width) / 2];
      sawPicture[0] = sawPicture[0] || IsNearColour(pixel, kPictureColour);
      sawPicture[1] = sawPicture[1] || IsNearColour(pixel, kOtherPictureColour);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  EXPECT_EQ(broken, 0) << "samples of " << kSamples << " in which the strip was not whole";
  EXPECT_TRUE(sawPicture[0] && sawPicture[1]) << "the picture did not change while the strip was sampled";
  EXPECT_TRUE(IsProgramRunning(program));
}

INSTANTIATE_TEST_SUITE_P(Desktops, MenuStripTest,
                         testing::Values(Desktop{"BareFramed", false, 1, 1}, Desktop{"OpenboxFramed", true, 1, 1}),
                         [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.mName); });

// On a monitor with several display modes, full screen takes the smallest
// mode of the desktop's aspect that holds the game (864 x 486 for 640 x
// 480 on 1920 x 1080), the window covers it, and leaving gives the desktop
// its mode and the window its size and place back.
TEST(FullScreenModeTest, TheModeChangesForFullScreenAndComesBack) {
  for (bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "under openbox" : "on a bare server");
    X11Session x11;
    std::string why;
    if (!x11.StartWithDisplayModes(&why)) GTEST_SKIP() << why;
    if (managed) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
    ASSERT_EQ(x11.MonitorMode(), "1920x1080");
    TempFolder folder{false};
    ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(FullScreenGame(1, false))));
    EndGameAtExit endGame;
    ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
    ASSERT_EQ(g_ChangeDisplayMode, 1) << "a mode change is the default";
    WindowObject* object = MainObject();
    const uint64_t window = X11Session::XWindowOf(object->mWindow);
    ASSERT_TRUE(RunLoopUntil([&] { return x11.IsMapped(window) && object->mActive != 0; }, kWaitLimitMs));
    RunLoopUntil([] { return false; }, 300);
    const std::vector<int> windowed = x11.Geometry(window);

    SwitchFullScreen(x11, true);
    if (HasFatalFailure()) return;
    EXPECT_EQ(x11.MonitorMode(), "864x486");
    EXPECT_EQ(x11.Geometry(window), (std::vector<int>{0, 0, 864, 486})) << "the window covers the monitor";
    EXPECT_EQ(g_PresentWidth, 648) << "the full height of the mode, at the picture's aspect";
    EXPECT_EQ(g_PresentHeight, 486);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(x11.PointerIn(window, &x, &y));
    EXPECT_EQ(x, 432) << "the pointer is put at the centre of the monitor in its new mode";
    EXPECT_EQ(y, 243);

    SwitchFullScreen(x11, false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(x11.MonitorMode(), "1920x1080");
    EXPECT_EQ(x11.Geometry(window), windowed) << "the window is back at its size and place";
    EXPECT_EQ(g_LastErrorText, "");
    EndGameInProcess();
    x11.Stop();
  }
}

// The program ended by a crash in full screen: the display mode it set is
// given back, however the crash came.
struct CrashCase {
  const char* mName;
  int mSignal;
};

void PrintTo(const CrashCase& crash, std::ostream* out) { *out << crash.mName; }

class FullScreenCrashTest : public testing::TestWithParam<CrashCase> {};

TEST_P(FullScreenCrashTest, TheDesktopGetsItsModeBack) {
  X11Session x11;
  std::string why;
  if (!x11.StartWithDisplayModes(&why)) GTEST_SKIP() << why;
  ASSERT_EQ(x11.MonitorMode(), "1920x1080");
  TempFolder game{false};
  TempFolder runtime{false};
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(FullScreenGame(1, true))));
  BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()},
                                           {"ORVANE_UNATTENDED=1", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                            "DISPLAY=" + x11.DisplayName(), "XDG_RUNTIME_DIR=" + runtime.Path()});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (x11.MonitorMode() != "864x486" && IsProgramRunning(program) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(x11.MonitorMode(), "864x486") << "the game did not enter full screen\n"
                                          << FinishProgram(&program, 1000).mOutput;
  kill(program.mPid, GetParam().mSignal);
  ProgramResult ended = FinishProgram(&program, ScaleLimitForSanitizers(20000));
  EXPECT_FALSE(ended.mTimedOut);
  EXPECT_NE(ended.mExitCode, 0) << "a crash ends the program as a failure\n" << ended.mOutput;
  EXPECT_EQ(x11.MonitorMode(), "1920x1080") << "the desktop kept the game's mode\n" << ended.mOutput;
}

INSTANTIATE_TEST_SUITE_P(Signals, FullScreenCrashTest,
                         testing::Values(CrashCase{"SegmentationFault", SIGSEGV}, CrashCase{"Abort", SIGABRT},
                                         CrashCase{"BusError", SIGBUS}),
                         [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.mName); });

}  // namespace
