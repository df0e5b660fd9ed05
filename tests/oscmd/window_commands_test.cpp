// The window commands on windows 0-3 (created on the offscreen video driver)
// and the script edit control inside the main window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "core/display_state.h"
#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/window_table.h"
#include "oscmd/edit_box.h"
#include "oscmd/oscmd_test_util.h"
#include "layer/layer_record.h"
#include "platform/edit_field.h"
#include "platform/window.h"
#include "platform/messages.h"
#include "script/engine_config.h"
#include "shell/display.h"
#include "shell/engine_reset.h"
#include "shell/window_objects.h"
#include "support/fake_clock.h"
#include "support/test_window.h"
#include "support/x11_session.h"

namespace {

// Loads a game whose script runs the body once, with the main window made
// as start-up makes it after the script data loaded.
WindowObject* LoadWithWindow(ScriptRunner& game, const std::function<void(ScriptAssembler&)>& body) {
  // The script must finish with "end" so that RunUntilQuit returns once the body has run; a failed
  // load yields nullptr, and the main window is only added after the script data loaded.
  DeclareTestArrays(game);
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  body(code);
  code.Op("end");
  game.Add(code);
  if (!game.Load()) return nullptr;
  return AddTestMainWindow("orvane-window-command-test");
}

class WindowCommandTest : public testing::Test {
 protected:
  // Resets the engine's globals (the window table, the window ids, the full-screen and drag flags)
  // so that no test sees the windows or switches of the one before.
  void TearDown() override { ResetEngineState(); }
  // Runs the body in a script on the test's game.
  void Run(const std::function<void(ScriptAssembler&)>& body) {
    // A fatal assertion here only leaves Run, so tests that read main afterwards still rely on the
    // ASSERT_NE having passed.
    main = LoadWithWindow(game, body);
    ASSERT_NE(main, nullptr);
    game.RunUntilQuit();
  }
  ScriptRunner game;
  WindowObject* main = nullptr;
};

// Window 2 is opened with only a title, so the width and the client height fall back to 128, and
// the title query writes text into a text array element.
TEST_F(WindowCommandTest, SubWindowWithATitleAndNoSizeOpensAt128) {
  Run([](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(2)}, {"title", Str("Sub")}});
    code.Op("window_query", {{"window", Num(2)}, {"out", Elem(kNumbers, {Num(0)})}, {"exists", Num(1)}});
    code.Op("window_query", {{"window", Num(2)}, {"out", Elem(kNumbers, {Num(1)})}, {"width", Num(1)}});
    code.Op("window_query", {{"window", Num(2)}, {"out", Elem(kNumbers, {Num(2)})}, {"client_height", Num(1)}});
    code.Op("window_query", {{"window", Num(2)}, {"out", Elem(kTexts, {Num(0)})}, {"title", Num(1)}});
  });
  EXPECT_EQ(LastReportTag(), "");
  // 1 is what the id table holds for this opened window; a refused window keeps -1, as the next
  // test shows.
  EXPECT_EQ(g_WindowIds[2], 1);
  ASSERT_NE(g_WindowTable[2]->mWindow, nullptr);
  EXPECT_TRUE(IsPlatformWindowShown(g_WindowTable[2]->mWindow));
  EXPECT_EQ(g_WindowTable[2]->mX, 0);
  EXPECT_EQ(IntVar(kNumbers, 0), 1);
  EXPECT_EQ(IntVar(kNumbers, 1), 128);
  EXPECT_EQ(IntVar(kNumbers, 2), 128);
  EXPECT_EQ(TextVar(kTexts, 0), "Sub");
}

TEST_F(WindowCommandTest, SubWindowWithoutATitleIsRefused) {
  // Window 3 gets a width but no title, so the command is refused before any platform window is
  // made.
  Run([](ScriptAssembler& code) { code.Op("window", {{"window", Num(3)}, {"width", Num(200)}}); });
  EXPECT_TRUE(LastReportIs(kMsgSubWindowNeedsTitle)) << LastReportTag();
  EXPECT_EQ(g_WindowIds[3], -1);
  EXPECT_EQ(g_WindowTable[3]->mWindow, nullptr);
}

// Window 1 has no size before this command, so the aspect values leave it at the 128 default
// instead of scaling from a zero size.
TEST_F(WindowCommandTest, AspectSizeOnAWindowNeverMadeDividesByNothing) {
  Run([](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(1)}, {"aspect_width", Num(300)}, {"aspect_height", Num(300)}, {"title", Str("a")}});
  });
  EXPECT_EQ(LastReportTag(), "");
  EXPECT_EQ(g_WindowTable[1]->mWidth, 128);
  EXPECT_EQ(g_WindowTable[1]->mHeight, 128);
}

// Loads and runs in separate steps so that full-screen mode is on only while the script runs;
// without it the 300 x 200 request would be honoured.
TEST_F(WindowCommandTest, SizesAreIgnoredInFullScreenAlsoForCreation) {
  main = LoadWithWindow(game, [](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(1)}, {"title", Str("t")}, {"width", Num(300)}, {"height", Num(200)}});
  });
  ASSERT_NE(main, nullptr);
  g_FullScreen = 1;
  game.RunUntilQuit();
  // Switched off again before the checks, so later tests never start in full-screen mode.
  g_FullScreen = 0;
  EXPECT_EQ(g_WindowTable[1]->mWidth, 128);
  EXPECT_EQ(g_WindowTable[1]->mHeight, 128);
}

TEST_F(WindowCommandTest, QueriesOfAWindowNeverOpenedAllGiveZero) {
  // Fourteen numeric queries, each checked against a window that was never created.
  const char* const queries[] = {"exists", "opacity", "visible", "active", "left", "top", "width", "height",
                                 "client_width", "client_height", "monitor", "fullscreen", "maximised", "minimised"};
  Run([&](ScriptAssembler& code) {
    int64_t i = 0;
    for (const char* query : queries) {
      // Each slot is first set to -7, so a 0 afterwards proves the query wrote it rather than
      // leaving it untouched.
      Assign(code, Elem(kNumbers, {Num(i)}), Num(-7));
      code.Op("window_query", {{"window", Num(3)}, {"out", Elem(kNumbers, {Num(i)})}, {query, Num(1)}});
      ++i;
    }
    // The text output starts as "x", so the empty string afterwards shows that a query into a text
    // element also clears it.
    Assign(code, Elem(kTexts, {Num(0)}), Str("x"));
    code.Op("window_query", {{"window", Num(3)}, {"out", Elem(kTexts, {Num(0)})}, {"exists", Num(1)}});
  });
  for (int64_t i = 0; i < static_cast<int64_t>(std::size(queries)); ++i) EXPECT_EQ(IntVar(kNumbers, i), 0) << queries[i];
  EXPECT_EQ(TextVar(kTexts, 0), "");
  EXPECT_EQ(LastReportTag(), "");
}

// One set-then-query pair: the value written under mSet must read back as mExpected under mQuery,
// so "width" may be read back as "client_width".
struct RoundTrip {
  const char* mSet;
  int64_t mValue;
  const char* mQuery;
  int64_t mExpected;
};

TEST_F(WindowCommandTest, AttributesRoundTripOnEachWindow) {
  // The last two pairs set 240 x 180 and read the client size, which leaves every window at 240 x
  // 180 for the checks after the run.
  const RoundTrip trips[] = {
      {"opacity", 128, "opacity", 128},
      {"visible", 1, "visible", 1},
      {"width", 200, "width", 200},
      {"height", 150, "height", 150},
      {"width", 240, "client_width", 240},
      {"height", 180, "client_height", 180},
  };
  Run([&](ScriptAssembler& code) {
    // Windows 1 to 3 need a title to be opened; window 0 is the main window made at load time.
    for (int64_t n = 1; n < 4; ++n) code.Op("window", {{"window", Num(n)}, {"title", Str("w" + std::to_string(n))}});
    int64_t slot = 0;
    for (int64_t n = 0; n < 4; ++n) {
      for (const RoundTrip& trip : trips) {
        code.Op("window", {{"window", Num(n)}, {trip.mSet, Num(trip.mValue)}});
        // The slot wraps at 12 into a 3 x 4 grid, so four windows of six queries each overwrite it
        // twice: window 0 uses 0-5, window 1 uses 6-11, window 2 reuses 0-5 and window 3 ends on
        // 6-11.
        code.Op("window_query", {{"window", Num(n)}, {"out", Elem(kRunIntArray, {Num(slot / 4), Num(slot % 4)})}, {trip.mQuery, Num(1)}});
        // Reading the title after every attribute change checks that none of the six commands
        // overwrote it.
        code.Op("window_query", {{"window", Num(n)}, {"out", Elem(kTexts, {Num(n)})}, {"title", Num(1)}});
        ++slot;
        if (slot == 12) slot = 0;
      }
    }
  });
  EXPECT_EQ(LastReportTag(), "");
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(g_WindowTable[n]->mOpacity, 128);
    EXPECT_EQ(g_WindowTable[n]->mWidth, 240);
    EXPECT_EQ(g_WindowTable[n]->mHeight, 180);
    int width = 0;
    int height = 0;
    // The platform window's own client size is checked as well, so the stored mWidth and mHeight
    // must agree with the real window.
    ASSERT_TRUE(GetPlatformWindowClientSize(g_WindowTable[n]->mWindow, &width, &height));
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 180);
    if (n > 0) {
      EXPECT_EQ(TextVar(kTexts, n), "w" + std::to_string(n));
    }
  }
  // The last window's six queries.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(IntVar(kRunIntArray, 6 + i), trips[i].mExpected) << trips[i].mQuery;
}

TEST_F(WindowCommandTest, TitlesAndStoredSwitches) {
  Run([](ScriptAssembler& code) {
    // An empty title is stored as a single space, as the first check shows.
    code.Op("window", {{"window", Num(0)}, {"title", Str("")}});
    code.Op("window", {{"window", Num(0)}, {"x", Num(33)}, {"y", Num(44)}, {"maximise_allowed", Num(0)},
                       {"minimise_allowed", Num(0)}, {"close_state", Num(2)}});
    // The exists query writes 1.0 into a real variable, which shows that numeric queries also fill
    // real outputs.
    code.Op("window_query", {{"window", Num(0)}, {"out", Var(kRunReal)}, {"exists", Num(1)}});
  });
  EXPECT_STREQ(main->mTitle, " ");
  EXPECT_EQ(main->mX, 33);
  EXPECT_EQ(main->mY, 44);
  EXPECT_EQ(main->mMaximiseAllowed, 0);
  EXPECT_EQ(main->mMinimiseAllowed, 0);
  EXPECT_EQ(main->mCloseState, 2);
  EXPECT_EQ(RealVar(kRunReal), 1.0);
}

TEST_F(WindowCommandTest, ATitleLongerThanItsFieldIsCutOnACharacterBoundary) {
  std::string title = "a";
  // The title is 1 + 200 x 2 = 401 bytes; 261 = 1 + 130 x 2 keeps whole two-byte pairs, so the cut
  // never splits a pair.
  for (int i = 0; i < 200; ++i) title += "\x82\xA0";
  Run([&](ScriptAssembler& code) { code.Op("window", {{"window", Num(0)}, {"title", Str(title)}}); });
  EXPECT_EQ(std::string(main->mTitle), title.substr(0, 261));
}

// One script that must be refused: mCommand is run with mArgs and must report mId.
struct RefusalCase {
  const char* mName;
  std::vector<Arg> mArgs;
  const char* mCommand;
  MessageId mId;
};

TEST_F(WindowCommandTest, RefusedValuesForTheMainWindow) {
  const RefusalCase cases[] = {
      {"z-order behind itself", {{"window", Num(0)}, {"zorder", Num(3)}}, "window", kMsgWindowValueRefused},
      {"close state 3", {{"window", Num(0)}, {"close_state", Num(3)}}, "window", kMsgWindowValueRefused},
      {"close state -1", {{"window", Num(0)}, {"close_state", Num(-1)}}, "window", kMsgWindowValueRefused},
      {"hiding the main window", {{"window", Num(0)}}, "window_hide", kMsgMainWindowHide},
      {"missing layer set", {{"window", Num(0)}, {"layers", Str("nothing/")}}, "window", kMsgShareSourceMissing},
      {"missing drag layer", {{"window", Num(0)}, {"drag", Str("nothing")}}, "window", kMsgShareSourceMissing},
  };
  // Each case loads its own ScriptRunner, so one refused script does not stop the next case from
  // running.
  for (const RefusalCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    ScriptRunner run;
    ASSERT_NE(LoadWithWindow(run, [&](ScriptAssembler& code) {
      code.Op(entry.mCommand, entry.mArgs);
      // kRunInt is set to 1 only after the command, so a 0 afterwards shows that the refusal
      // stopped the script.
      Assign(code, Var(kRunInt), Num(1));
    }), nullptr);
    run.RunUntilQuit();
    EXPECT_TRUE(LastReportIs(entry.mId)) << LastReportTag();
    EXPECT_EQ(IntVar(kRunInt), 0);
  }
}

TEST_F(WindowCommandTest, HideLeavesTheVisibleFieldAndNeedsAWindowNumber) {
  Run([](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(1)}, {"title", Str("s")}});
    // A bare window_hide without a window number changes nothing and reports nothing; only the
    // numbered hide takes effect.
    code.Op("window_hide");
    code.Op("window_hide", {{"window", Num(1)}});
  });
  EXPECT_EQ(LastReportTag(), "");
  EXPECT_FALSE(IsPlatformWindowShown(g_WindowTable[1]->mWindow));
  // Hiding unmaps the platform window, but the stored display state stays 1.
  EXPECT_EQ(g_WindowTable[1]->mDisplayState, 1);
}

// The window commands on a real X server: what they change is read back
// from the server.
class X11WindowCommandTest : public WindowCommandTest {
 protected:
  void SetUp() override {
    std::string why;
    // Without an X server the X11 tests are skipped, not failed, and why gives the reason.
    if (!x11.Start(&why)) GTEST_SKIP() << why;
  }
  void TearDown() override {
    // The engine is reset before the server stops, so its windows are torn down while the
    // connection still exists.
    WindowCommandTest::TearDown();
    x11.Stop();
  }
  uint64_t XWindow(int n) { return X11Session::XWindowOf(g_WindowTable[n]->mWindow); }
  // The stacking order of the given windows, from the bottom up.
  std::vector<int> Stacking(const std::vector<int>& windows) {
    std::vector<int> order;
    for (uint64_t x : x11.StackingOrder()) {
      for (int n : windows) {
        if (XWindow(n) == x) order.push_back(n);
      }
    }
    return order;
  }
  X11Session x11;
};

TEST_F(X11WindowCommandTest, ZOrderRestacksTheWindowsOnTheServer) {
  // Watching starts before the run, so the client messages sent to the root window while the
  // script runs are recorded.
  x11.WatchRootRequests();
  Run([](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(1)}, {"title", Str("one")}});
    code.Op("window", {{"window", Num(2)}, {"title", Str("two")}});
    code.Op("window", {{"window", Num(3)}, {"title", Str("three")}});
    // Bottom; just behind the main window; topmost.
    code.Op("window", {{"window", Num(1)}, {"zorder", Num(2)}});
    code.Op("window", {{"window", Num(2)}, {"zorder", Num(3)}});
    code.Op("window", {{"window", Num(3)}, {"zorder", Num(1)}});
  });
  EXPECT_EQ(LastReportTag(), "");
  EXPECT_EQ(Stacking({0, 1, 2, 3}), (std::vector<int>{1, 2, 0, 3}));
  // Topmost is a state the window manager keeps: the shown window asks for
  // it (_NET_WM_STATE, 1 = add).
  bool above = false;
  // Topmost shows up only as a request to the window manager, so the test looks for the add
  // request naming the above state for window 3.
  for (const X11Session::RootRequest& request : x11.TakeRootRequests()) {
    if (request.mType == "_NET_WM_STATE" && request.mWindow == XWindow(3) && request.mData[0] == 1 &&
        x11.AtomName(request.mData[1]) == "_NET_WM_STATE_ABOVE") {
      above = true;
    }
  }
  EXPECT_TRUE(above);
}

TEST_F(X11WindowCommandTest, ZOrderTopRaisesAWindowFromTheBottom) {
  Run([](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(1)}, {"title", Str("one")}});
    code.Op("window", {{"window", Num(2)}, {"title", Str("two")}});
    // Both windows are sent to the bottom in turn, so 2 ends below 1; zorder 0 then lifts 1 above
    // the main window, giving 2, 0, 1.
    code.Op("window", {{"window", Num(1)}, {"zorder", Num(2)}});
    code.Op("window", {{"window", Num(2)}, {"zorder", Num(2)}});
    code.Op("window", {{"window", Num(1)}, {"zorder", Num(0)}});
  });
  EXPECT_EQ(Stacking({0, 1, 2}), (std::vector<int>{2, 0, 1}));
}

TEST_F(X11WindowCommandTest, BringToFrontRaisesAWindowFromTheBottom) {
  Run([](ScriptAssembler& code) {
    // Window 1 starts at the bottom and window 2 is opened above the main window; "front" then
    // lifts 1 over both, giving 0, 2, 1.
    code.Op("window", {{"window", Num(1)}, {"title", Str("one")}, {"zorder", Num(2)}});
    code.Op("window", {{"window", Num(2)}, {"title", Str("two")}});
    code.Op("window", {{"window", Num(1)}, {"front", Num(1)}});
  });
  EXPECT_EQ(Stacking({0, 1, 2}), (std::vector<int>{0, 2, 1}));
}

// The request lasts count x timeout on the engine's clock, to the
// millisecond: a flash whose timeout were ignored would last 4 x 530 ms.
TEST_F(X11WindowCommandTest, FlashAsksForAttentionForCountTimesTimeoutThenStops) {
  // The fake clock starts at 5000 ms, so the flash's end depends only on Advance and not on wall
  // time.
  FakeClock clock(5000);
  // The main window: it is not shown yet, so it does not have the focus (a
  // focused window is not flashed).
  Run([](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(0)}, {"flash", Num(4)}, {"flash_timeout", Num(100)}});
  });
  uint64_t window = XWindow(0);
  EXPECT_TRUE(x11.IsUrgent(window));
  // 4 x 100 = 400 ms: at 399 ms the urgency must still be set, and the one further millisecond
  // must clear it.
  clock.Advance(399);
  EXPECT_TRUE(x11.IsUrgentAfterPump(window)) << "ended before 4 x 100 ms";
  clock.Advance(1);
  EXPECT_FALSE(x11.IsUrgentAfterPump(window)) << "still asking for attention after 4 x 100 ms";
}

TEST_F(X11WindowCommandTest, MinimisingAsksTheWindowManagerAndHidingUnmaps) {
  x11.WatchRootRequests();
  Run([](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(1)}, {"title", Str("one")}});
    code.Op("window", {{"window", Num(2)}, {"title", Str("two")}});
    // Minimised 1 iconifies through the window manager and keeps the window mapped; 2 also hides
    // it, which unmaps window 2.
    code.Op("window", {{"window", Num(1)}, {"minimised", Num(1)}});
    code.Op("window", {{"window", Num(2)}, {"minimised", Num(2)}});
  });
  // Iconifying is a request to the window manager (WM_CHANGE_STATE with
  // IconicState, 3); hiding unmaps the window.
  bool iconify = false;
  for (const X11Session::RootRequest& request : x11.TakeRootRequests()) {
    // 3 is IconicState in the WM_CHANGE_STATE request, as the comment above says.
    if (request.mType == "WM_CHANGE_STATE" && request.mWindow == XWindow(1) && request.mData[0] == 3) iconify = true;
  }
  EXPECT_TRUE(iconify);
  EXPECT_TRUE(x11.IsMapped(XWindow(1)));
  EXPECT_FALSE(x11.IsMapped(XWindow(2)));
}

// A window minimised and hidden (2) comes back with a restore (0), where it
// was and at its size; a window only hidden stays hidden. A bare X server
// never minimises, but it reports the map state.
TEST_F(X11WindowCommandTest, RestoringAWindowHiddenWhileMinimisedShowsItWhereItWas) {
  // Loading and running are split so that the two waits give points at which Frame stops and the
  // server state can be read between the steps.
  main = LoadWithWindow(game, [](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(1)}, {"title", Str("one")}, {"width", Num(90)}, {"height", Num(70)}});
    code.Op("window", {{"window", Num(1)}, {"x", Num(30)}, {"y", Num(40)}});
    code.Op("window", {{"window", Num(2)}, {"title", Str("two")}});
    code.Op("wait", {{"frames", Num(1)}});
    code.Op("window", {{"window", Num(1)}, {"minimised", Num(2)}});
    code.Op("window", {{"window", Num(2)}, {"visible", Num(0)}});
    code.Op("wait", {{"frames", Num(1)}});
    code.Op("window", {{"window", Num(1)}, {"minimised", Num(0)}});
    code.Op("window", {{"window", Num(2)}, {"minimised", Num(0)}});
  });
  ASSERT_NE(main, nullptr);
  // The first frame runs up to the first wait: window 1 is shown at x 30, y 40 with its 90 x 70
  // size.
  game.Frame();
  ASSERT_TRUE(x11.IsMapped(XWindow(1)));
  std::vector<int> before = x11.Geometry(XWindow(1));
  EXPECT_EQ(before, (std::vector<int>{30, 40, 90, 70}));
  // The second frame runs up to the second wait: window 1 is minimised and hidden, window 2 only
  // hidden.
  game.Frame();
  EXPECT_FALSE(x11.IsMapped(XWindow(1)));
  EXPECT_FALSE(x11.IsMapped(XWindow(2)));
  // The rest restores both; only window 1, hidden while minimised, comes back, at the geometry
  // recorded before.
  game.RunUntilQuit();
  EXPECT_EQ(LastReportTag(), "");
  EXPECT_TRUE(x11.IsMapped(XWindow(1))) << "a restore shows a window hidden while minimised";
  EXPECT_EQ(x11.Geometry(XWindow(1)), before);
  EXPECT_FALSE(x11.IsMapped(XWindow(2))) << "a window that was only hidden stays hidden";
}

TEST_F(X11WindowCommandTest, RestoringFromMinimisedClearsTheMaximisedStateAndResetsTheDevice) {
  // The maximised, restore-pending and device-reset flags are preset as they would stand when a
  // maximised window was minimised, so the restore has something to clear and set.
  g_Maximized = 1;
  g_RestorePending = 1;
  g_DeviceResetPending = 0;
  Run([](ScriptAssembler& code) {
    code.Op("window", {{"window", Num(1)}, {"title", Str("one")}, {"minimised", Num(0)}});
  });
  EXPECT_EQ(g_Maximized, 0);
  EXPECT_EQ(g_RestorePending, 0);
  EXPECT_EQ(g_DeviceResetPending, 1);
}

TEST_F(X11WindowCommandTest, ShapeCutsTheMainWindowToTheLayersNonBlackPixels) {
  main = LoadWithWindow(game, [](ScriptAssembler& code) {
    // The layer is 4 x 2, so its pixel buffer holds 8 four-byte pixels.
    code.Op("layer", {{"path", Str("shape")}, {"num", Num(1)}, {"file", Str("")}, {"width", Num(4)}, {"height", Num(2)}});
    code.Op("wait", {{"frames", Num(1)}});
    code.Op("window", {{"window", Num(1)}, {"title", Str("one")}, {"shape", Str("shape.1")}});
  });
  ASSERT_NE(main, nullptr);
  // Runs up to the wait so that the layer's pixels exist and can be painted before the shape
  // command reads them.
  game.Frame();
  LayerRecord* layer = FindScriptLayer("shape.1");
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->mPixels, nullptr);
  // Opaque black at the first two pixels of the top row; grey (of any
  // alpha) elsewhere.
  for (int i = 0; i < 8; ++i) {
    uint8_t* pixel = layer->mPixels + i * 4;
    // Only the two black pixels are cut; the grey ones stay even with alpha 0x10, so alpha plays
    // no part in the cut.
    bool black = i < 2;
    pixel[0] = pixel[1] = pixel[2] = black ? 0 : 0x40;
    pixel[3] = black ? 0xFF : 0x10;
  }
  game.RunUntilQuit();
  EXPECT_EQ(LastReportTag(), "");
  // The main window is shaped, whichever window the command names.
  EXPECT_EQ(x11.ShapeRectangles(XWindow(0)), (std::vector<std::vector<int>>{{2, 0, 2, 1}, {0, 1, 4, 1}}));
  EXPECT_EQ(x11.ShapeRectangles(XWindow(1)), (std::vector<std::vector<int>>{{0, 0, 128, 128}}));
}

// The script edit control: typed text arrives through the system's text
// input events and the editing keys.
class EditBoxTest : public WindowCommandTest {
 protected:
  // Sends the text as one SDL text input event to the main window, as an input method would;
  // SDL_strlcpy cuts the text to the size of the event's text buffer.
  void Type(const std::string& utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(GetSdlWindow(main->mWindow));
    SDL_strlcpy(event.text.text, utf8.c_str(), sizeof event.text.text);
    TranslatePlatformWindowEvent(event);
  }
  // Only the key code is set; the event is handed to the same translation as real keys.
  void Press(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(GetSdlWindow(main->mWindow));
    event.key.keysym.sym = key;
    TranslatePlatformWindowEvent(event);
  }
  // The text goes through kTexts2[0] and the numbers through kNumbers2 elements named n, p, q and
  // r in order, so at most four numbers can be passed.
  void Os(ScriptAssembler& code, int64_t sub, const std::string& s1, std::vector<int64_t> numbers, const Expr& out) {
    Assign(code, Elem(kTexts2, {Num(0)}), Str(s1));
    std::vector<Arg> args{{"sub", Num(sub)}, {"out", out}, {"s1", Elem(kTexts2, {Num(0)})}};
    static const char* const kNames[] = {"n", "p", "q", "r"};
    for (size_t i = 0; i < numbers.size(); ++i) {
      Assign(code, Elem(kNumbers2, {Num(static_cast<int64_t>(i))}), Num(numbers[i]));
      args.push_back({kNames[i], Elem(kNumbers2, {Num(static_cast<int64_t>(i))})});
    }
    code.Op("os", args);
  }
};

TEST_F(EditBoxTest, TypedTextAndEditingKeysReachTheControl) {
  Run([&](ScriptAssembler& code) {
    // Sub 10102 opens the control with the text "ab" at x 10, y 20, size 120 x 22; sub 20005 is
    // then run with no numbers before the typing starts.
    Os(code, 10102, "ab", {10, 20, 120, 22}, Var(kRunInt));
    Os(code, 20005, "", {}, Var(kRunInt));
  });
  ASSERT_TRUE(HasEditBox());
  // END puts the caret after "ab"; "c" and the two composed characters follow, BACKSPACE removes
  // one whole character, HOME and DELETE remove "a", and X is typed at the start.
  Press(SDLK_END);
  Type("c");
  Type("\xE6\x97\xA5\xE6\x9C\xAC");  // 日本 composed by an input method, in UTF-8
  Press(SDLK_BACKSPACE);
  Press(SDLK_HOME);
  Press(SDLK_DELETE);
  Type("X");
  EXPECT_EQ(GetEditBoxText(), "Xbc\x93\xFA");  // the text is Shift-JIS
  // With the focus gone, typed text no longer reaches the control, so the text is unchanged.
  FocusEditBox(false);
  Type("z");
  EXPECT_EQ(GetEditBoxText(), "Xbc\x93\xFA");
}

TEST_F(EditBoxTest, ScriptSetsReadsAndClosesTheControl) {
  Run([&](ScriptAssembler& code) {
    Os(code, 10102, "first", {0, 0, 100, 20}, Var(kRunInt));
    // Opening a second control replaces the first, so the read gives "second" and no platform
    // field is left over.
    Os(code, 10102, "second", {0, 30, 100, 20}, Var(kRunInt));
    Os(code, 10105, "", {}, Elem(kTexts, {Num(0)}));
    // 300 bytes are set, but a read returns only kEditBoxReadBytes of them.
    Os(code, 10104, std::string(300, 'k'), {}, Var(kRunInt));
    Os(code, 10105, "", {}, Elem(kTexts, {Num(1)}));
    Os(code, 10103, "", {}, Var(kRunInt));
    // After a close a read gives "", overwriting "old"; the second close then runs on no control.
    Assign(code, Elem(kTexts, {Num(2)}), Str("old"));
    Os(code, 10105, "", {}, Elem(kTexts, {Num(2)}));
    Os(code, 10103, "", {}, Var(kRunInt));
  });
  EXPECT_EQ(TextVar(kTexts, 0), "second");
  EXPECT_EQ(TextVar(kTexts, 1), std::string(kEditBoxReadBytes, 'k'));
  EXPECT_EQ(TextVar(kTexts, 2), "");
  EXPECT_FALSE(HasEditBox());
  EXPECT_EQ(CountPlatformEditFields(), 0u);  // the first control was not left behind
}

TEST_F(EditBoxTest, TheControlIsDrawnOverThePicture) {
  Run([&](ScriptAssembler& code) { Os(code, 10102, "", {10, 10, 50, 20}, Var(kRunInt)); });
  // A 320 x 240 all-black picture is drawn first, so any non-zero pixel afterwards comes from the
  // control.
  std::vector<unsigned char> black(320 * 240 * 4, 0);
  PlatformBlit blit;
  blit.mPixels = black.data();
  blit.mImageWidth = 320;
  blit.mImageHeight = 240;
  blit.mSrcWidth = blit.mDstWidth = 320;
  blit.mSrcHeight = blit.mDstHeight = 240;
  ASSERT_TRUE(BlitToPlatformWindow(main->mWindow, blit));
  unsigned char pixel[4] = {};
  // (30, 20) lies inside the control at x 10-59, y 10-29, (10, 10) is its corner on the border,
  // and (100, 100) lies outside it.
  ASSERT_TRUE(ReadPlatformWindowPixels(main->mWindow, 30, 20, 1, 1, pixel));
  EXPECT_EQ(pixel[0], 255);  // the white inside
  ASSERT_TRUE(ReadPlatformWindowPixels(main->mWindow, 10, 10, 1, 1, pixel));
  EXPECT_EQ(pixel[0], 128);  // the border
  ASSERT_TRUE(ReadPlatformWindowPixels(main->mWindow, 100, 100, 1, 1, pixel));
  EXPECT_EQ(pixel[0], 0);
}

// A control whose window went first belongs to no window: it takes no
// keyboard, and the window that went is not touched when the script sets
// its text or closes it.
TEST_F(EditBoxTest, AControlWhoseWindowWentBelongsToNone) {
  // The empty script only loads the engine; the window and the field are made directly on the
  // platform layer.
  Run([](ScriptAssembler&) {});
  PlatformWindowDesc desc;
  desc.mWidth = 100;
  desc.mHeight = 50;
  PlatformWindow* window = CreatePlatformWindow(desc);
  ASSERT_NE(window, nullptr);
  // The field is made on a window that is not the main window, so destroying that window leaves
  // the field without one.
  PlatformEditField* field = CreatePlatformEditField(window, 0, 0, 80, 20, "ab", kEditBoxTypingBytes);
  ASSERT_NE(field, nullptr);
  FocusPlatformEditField(field, true);
  ASSERT_TRUE(IsPlatformEditFieldFocused(field));
  DestroyPlatformWindow(window);
  EXPECT_FALSE(IsPlatformEditFieldFocused(field)) << "the control kept the keyboard of a window that went";
  // Focusing again after the window went must still fail.
  FocusPlatformEditField(field, true);
  EXPECT_FALSE(IsPlatformEditFieldFocused(field));
  // Setting text still works on a field with no window, and the text reads back.
  SetPlatformEditFieldText(field, "cd");
  EXPECT_EQ(GetPlatformEditFieldText(field), "cd");
  DestroyPlatformEditField(field);
  EXPECT_EQ(CountPlatformEditFields(), 0u);
}

}  // namespace

namespace {

TEST_F(WindowCommandTest, ShownLayerSetMenuDragLayerAndStyleSwitches) {
  Run([](ScriptAssembler& code) {
    code.Op("layer", {{"path", Str("set/")}, {"width", Num(8)}, {"height", Num(6)}});
    code.Op("layer", {{"path", Str("handle")}, {"num", Num(1)}, {"file", Str("")}, {"width", Num(2)}, {"height", Num(2)}});
    code.Op("menu", {{"path", Str("bar/")}, {"text", Str("bar")}, {"order", Num(1)}, {"command", Num(0)}});
    code.Op("menu", {{"path", Str("bar/file/")}, {"text", Str("&File")}, {"order", Num(1)}, {"command", Num(0)}});
    code.Op("menu", {{"path", Str("bar/file/quit")}, {"text", Str("&Quit")}, {"order", Num(1)}, {"command", Num(9)}});
    // One window command sets the layer set, menu, drag layer, both style switches and the
    // maximise toggle together.
    code.Op("window", {{"window", Num(0)},
                       {"layers", Str("set/")},
                       {"menu", Str("bar/")},
                       {"drag", Str("handle.1")},
                       {"maximise_box", Num(0)},
                       {"thick_frame", Num(1)},
                       {"maximise", Num(1)}});
  });
  EXPECT_EQ(LastReportTag(), "");
  ASSERT_NE(main->mShownLayerSet, nullptr);
  const auto* set = static_cast<const LayerRecord*>(main->mShownLayerSet->mPayload);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->mDisplayRoot, 1);
  EXPECT_EQ(set->mDirtyWhole, 1);
  // The 8 x 6 set's whole-dirty rectangle ends at its last pixel, 7 and 5.
  EXPECT_EQ(set->mDirtyRect[2], 7);
  EXPECT_EQ(set->mDirtyRect[3], 5);
  EXPECT_NE(std::string(main->mMenuPath).find("bar"), std::string::npos);
  EXPECT_EQ(g_DragLayerOn, 1);
  ASSERT_NE(g_DragLayerRecord, nullptr);
  EXPECT_EQ(g_DragLayerRecord->mWidth, 2);
  EXPECT_EQ(GetWindowStyle(main->mWindow) & kWindowStyleMaximizeBox, 0u);
  EXPECT_NE(GetWindowStyle(main->mWindow) & kWindowStyleThickFrame, 0u);
  EXPECT_EQ(g_ThickFrame, 1);
  // The maximise toggle is a posted system command.
  bool posted = false;
  WindowMessage message;
  // Drains every queued message, so the maximise request is found wherever it lies in the queue.
  while (PeekWindowMessage() && GetWindowMessage(&message)) {
    if (message.mMessage == kMsgSysCommand && message.mWParam == kSysCommandMaximize) posted = true;
  }
  EXPECT_TRUE(posted);
}

TEST_F(WindowCommandTest, AnotherShownSetStopsTheFirstBeingADisplayRoot) {
  Run([](ScriptAssembler& code) {
    code.Op("layer", {{"path", Str("one/")}, {"width", Num(4)}, {"height", Num(4)}});
    code.Op("layer", {{"path", Str("two/")}, {"width", Num(4)}, {"height", Num(4)}});
    code.Op("window", {{"window", Num(0)}, {"layers", Str("one/")}});
    code.Op("window", {{"window", Num(0)}, {"layers", Str("two/")}});
  });
  char path[kObjectPathBytes];
  // The group is looked up by the normalized path, the same way the layer command stores it.
  ASSERT_GE(NormalizeObjectPath(path, "one/", g_LayerPathBase, 0), 0);
  const auto* one = static_cast<const LayerRecord*>(FindObjectByPath(g_LayerRoot, path, kPathGroup)->mPayload);
  // Showing "two/" clears the display-root mark on "one/", while the shown set keeps its own mark.
  EXPECT_EQ(one->mDisplayRoot, 0);
  EXPECT_EQ(static_cast<const LayerRecord*>(main->mShownLayerSet->mPayload)->mDisplayRoot, 1);
}

TEST_F(WindowCommandTest, TheOsCommandHidesAndShowsTheMainWindow) {
  Run([](ScriptAssembler& code) {
    // Sub 100 hides the main window; showing is checked in a fresh runner with sub 110, so the
    // hide does not carry over.
    code.Op("os", {{"sub", Num(100)}});
    code.Op("assign", {{"target", Var(kRunInt)}, {"value", Num(1)}});
  });
  EXPECT_FALSE(IsPlatformWindowShown(main->mWindow));
  ScriptRunner again;
  WindowObject* shown = LoadWithWindow(again, [](ScriptAssembler& code) { code.Op("os", {{"sub", Num(110)}}); });
  ASSERT_NE(shown, nullptr);
  again.RunUntilQuit();
  EXPECT_TRUE(IsPlatformWindowShown(shown->mWindow));
}

TEST_F(WindowCommandTest, ValidateOnlyCommandGoesOn) {
  Run([](ScriptAssembler& code) {
    // The script goes on past validate99, so the 5 is assigned.
    code.Op("validate99");
    Assign(code, Var(kRunInt), Num(5));
  });
  EXPECT_EQ(IntVar(kRunInt), 5);
}

}  // namespace

namespace {

TEST_F(WindowCommandTest, AZeroSizedLayerSetIsRefusedAndStopsTheProgram) {
  main = LoadWithWindow(game, [](ScriptAssembler& code) {
    code.Op("layer", {{"path", Str("flat/")}, {"width", Num(4)}, {"height", Num(4)}});
    code.Op("wait", {{"frames", Num(1)}});
    code.Op("window", {{"window", Num(0)}, {"layers", Str("flat/")}});
    Assign(code, Var(kRunInt), Num(1));
  });
  ASSERT_NE(main, nullptr);
  // Runs up to the wait, so the set exists and its width can be forced to 0 before the window
  // command reads it.
  ASSERT_TRUE(game.Frame());
  char path[kObjectPathBytes];
  ASSERT_GE(NormalizeObjectPath(path, "flat/", g_LayerPathBase, 0), 0);
  ObjectTreeNode* group = FindObjectByPath(g_LayerRoot, path, kPathGroup);
  ASSERT_NE(group, nullptr);
  static_cast<LayerRecord*>(group->mPayload)->mWidth = 0;
  // The refusal stops the program: the quit flag is set, the assignment is not reached and no
  // dialog-free path leaves a shown set behind.
  game.RunUntilQuit(5);
  EXPECT_EQ(g_QuitFlag.load(), 1);
  EXPECT_EQ(IntVar(kRunInt), 0);
  EXPECT_EQ(main->mShownLayerSet, nullptr);
  ASSERT_FALSE(game.mEnv.mDialogs.mBoxes.empty());
  // The dialog text is compared byte for byte, so any change to the message breaks this check.
  EXPECT_EQ(game.mEnv.mDialogs.mBoxes.back().mText, "サイズが 0x0 のレイヤセットを表示対象に指定することは出来ません。");
}

}  // namespace

namespace {

TEST_F(WindowCommandTest, AspectSizesKeepTheRatioOfTheLogicalSize) {
  // Only the aspect width is given: 160 on a 320-wide logical size halves it, so the client height
  // becomes 120 and the logical width stays 320.
  Run([](ScriptAssembler& code) { code.Op("window", {{"window", Num(0)}, {"aspect_width", Num(160)}}); });
  int width = 0;
  int height = 0;
  ASSERT_TRUE(GetPlatformWindowClientSize(main->mWindow, &width, &height));
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
  EXPECT_EQ(main->mWidth, 320);  // the logical size stays
  ScriptRunner tall;
  WindowObject* window = LoadWithWindow(tall, [](ScriptAssembler& code) {
    // Only the aspect height is given: 480 keeps the same 4:3 ratio, so the width becomes 640.
    code.Op("window", {{"window", Num(0)}, {"aspect_height", Num(480)}});
  });
  ASSERT_NE(window, nullptr);
  tall.RunUntilQuit();
  ASSERT_TRUE(GetPlatformWindowClientSize(window->mWindow, &width, &height));
  EXPECT_EQ(height, 480);
  EXPECT_EQ(width, 640);
}

}  // namespace
