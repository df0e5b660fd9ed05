// The boxes a player meets, on a real X server: the close question, the
// script's message boxes, a box of the engine's own and the error dialog.
// Each is read as a person reads it, answered from the keyboard and found
// over the game window, first on the bare server and then under a window
// manager on the same server. And the program whose display goes while it
// shows a box.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/termination_signals.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "script/engine_config.h"
#include "shell/window_objects.h"
#include "sound/sound_thread.h"
#include "support/command_table.h"
#include "support/desktop_locale.h"
#include "support/fixture_game.h"
#include "support/run_program.h"
#include "support/screen_text.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"
#include "support/script_test_env.h"
#include "support/temp_folder.h"
#include "support/test_window.h"
#include "support/x11_session.h"

namespace {

// How long anything may take before the test gives up on it; only a box
// that never comes (or never goes) reaches it.
constexpr std::chrono::milliseconds kLimit{ScaleLimitForSanitizers(30000)};

// Waits as the game's main thread does: taking in the window system's
// messages (a window manager offers the keyboard to the game through them).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    PeekWindowMessage();
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string Utf8(const char* cp932) { return ConvertCp932ToUtf8(cp932); }

// A box shown on a thread of its own, as the script thread shows the
// script's boxes, so that the test can read and answer it meanwhile. A box
// left open by a failed check is backed out of; one that stays is left to
// its thread, so that the test still reports.
class BoxThread {
 public:
  BoxThread(const std::function<int()>& show, const std::function<void()>& backOut)
      : mBackOut(backOut), mState(std::make_shared<State>()) {
    mThread = std::thread([state = mState, show] {
      state->mAnswer = show();
      state->mDone.store(true);
    });
  }
  ~BoxThread() {
    for (int attempt = 0; attempt < 5 && !Done(); ++attempt) {
      mBackOut();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (Done()) {
      mThread.join();
    } else {
      mThread.detach();
    }
  }
  bool Done() const { return mState->mDone.load(); }
  int Answer() const { return mState->mAnswer; }

 private:
  struct State {
    std::atomic<bool> mDone{false};
    int mAnswer = 0;
  };
  std::function<void()> mBackOut;
  std::shared_ptr<State> mState;
  std::thread mThread;
};

// Not a key: the box's close, asked for as a window manager's close box and
// a task bar's close ask for it.
constexpr unsigned long kCloseBox = 0;

struct BoxCase {
  const char* mName;
  std::string mCaption;  // UTF-8, as the box's title on the server
  std::function<int()> mShow;  // shows the box; its answer
  // Typed (or kCloseBox asked for) one after the other; the box stays up
  // until the last one.
  std::vector<unsigned long> mKeys;
  int mAnswer;
  // Words the box shows (Shift-JIS), read off the screen; none: not read
  // (the drawing is the same for every box).
  std::vector<const char*> mWords;
  // True once the keys before the last did their work (the box still up);
  // none: the box has taken them in when it answers a ping sent after them.
  std::function<bool()> mBetweenKeys;
};

// A key held as a person holds it, or the box's close asked for: through
// the window manager where one runs (it asks the box in its turn), and of
// the box itself, as a window manager's close box asks.
void PressOrClose(X11Session& x11, uint64_t box, unsigned long key) {
  if (key != kCloseBox) {
    x11.PressKeys({key});
    return;
  }
  x11.AskWindowManagerToClose(box);
  x11.SendCloseRequest(box);
}

// The pixels of a window once its drawing is done: two reads a moment apart
// agree and show more than one colour.
std::vector<uint32_t> SettledPixels(X11Session& x11, uint64_t window, int width, int height) {
  std::vector<uint32_t> last;
  WaitUntil([&] {
    std::vector<uint32_t> now = x11.ReadPixels(window, width, height);
    bool settled = !now.empty() && now == last && std::any_of(now.begin(), now.end(), [&](uint32_t pixel) {
      return pixel != now[0];
    });
    last = std::move(now);
    if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return settled;
  });
  return last;
}

// Waits for the box titled `caption` (noted in *shown as soon as it maps,
// for a back-out that takes it off the screen) and for its keyboard; false,
// with the failure, when either does not come.
bool WaitForBoxWithKeyboard(X11Session& x11, const std::string& caption, uint64_t* shown) {
  if (!WaitUntil([&] { return (*shown = x11.FindMappedWindowNamed(caption)) != 0; })) {
    ADD_FAILURE() << "no box came";
    return false;
  }
  if (!WaitUntil([&] { return x11.IsWithin(x11.FocusedWindow(), *shown); })) {
    ADD_FAILURE() << "the box has no keyboard";
    return false;
  }
  return true;
}

void ShowAndAnswer(X11Session& x11, uint64_t game, const BoxCase& entry) {
  uint64_t shown = 0;
  // A box that takes no keys is taken off the screen.
  BoxThread box(entry.mShow, [&] {
    x11.PressKeys({XK_Escape});
    if (shown != 0) x11.DestroyPlainWindow(shown);
  });
  ASSERT_TRUE(WaitForBoxWithKeyboard(x11, entry.mCaption, &shown));

  std::vector<int> place = x11.Geometry(shown);
  std::vector<int> under = x11.Geometry(game);
  ASSERT_EQ(place.size(), 4u);
  ASSERT_EQ(under.size(), 4u);
  EXPECT_NEAR(place[0] + place[2] / 2, under[0] + under[2] / 2, 1) << "not centred across the game window";
  EXPECT_NEAR(place[1] + place[3] / 2, under[1] + under[3] / 2, 1) << "not centred down the game window";

  if (!entry.mWords.empty()) {
    std::string read = ReadTextInPixels(SettledPixels(x11, shown, place[2], place[3]), place[2], place[3], "jpn");
    for (const char* word : entry.mWords) {
      EXPECT_NE(read.find(Utf8(word)), std::string::npos) << Utf8(word) << " is not in what is read: " << read;
    }
  }

  for (size_t key = 0; key + 1 < entry.mKeys.size(); ++key) {
    PressOrClose(x11, shown, entry.mKeys[key]);
    if (entry.mBetweenKeys) {
      EXPECT_TRUE(WaitUntil(entry.mBetweenKeys));
    }
    EXPECT_TRUE(x11.WaitForWindowManager(kLimit.count(), [] { PeekWindowMessage(); }));
    ASSERT_TRUE(x11.AnswersPing(shown, kLimit.count())) << "the box went after key " << key;
    EXPECT_FALSE(box.Done()) << "the box went after key " << key;
    EXPECT_TRUE(x11.IsMapped(shown)) << "the box went after key " << key;
    EXPECT_TRUE(x11.IsWithin(x11.FocusedWindow(), shown));
  }
  PressOrClose(x11, shown, entry.mKeys.back());
  ASSERT_TRUE(WaitUntil([&] { return box.Done(); })) << "the key did not answer the box";
  EXPECT_EQ(box.Answer(), entry.mAnswer);
  EXPECT_TRUE(WaitUntil([&] { return !x11.IsMapped(shown); })) << "the box stayed on the screen";
  EXPECT_TRUE(WaitUntil([&] { return x11.FocusedWindow() == game; }))
      << "the keyboard did not come back to the game: " << x11.FocusedWindow() << " has it";
}

// The editor starts, recorded on the box's thread and read on the test's.
std::mutex g_editorLock;
std::vector<std::vector<std::string>> g_editorStarts;

bool RecordEditorStart(void*, const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> lock(g_editorLock);
  g_editorStarts.push_back(arguments);
  return true;
}

std::vector<std::vector<std::string>> EditorStarts() {
  std::lock_guard<std::mutex> lock(g_editorLock);
  return g_editorStarts;
}

bool ReportLocation(std::string* scriptName, int* line) {
  *scriptName = "main.txt";
  *line = 7;
  return true;
}

int AskToClose() {
  bool closes = OnSysCommand(g_WindowTable[0], kSysCommandClose);
  return closes ? 1 : 0;
}

int ShowBox(const char* caption, uint32_t style) {
  return ShowPlatformMessageBox(GetMainPlatformWindow(), caption, "Choose.", style);
}

// A report in debug mode: with a script location the dialog offers the
// editor, which opens at the report's line; without one the editor's button
// is there but disabled. The answer is the number of times the editor was
// opened while the dialog was up.
int Report(bool atScript) {
  g_ErrorDialogShown = false;
  {
    std::lock_guard<std::mutex> lock(g_editorLock);
    g_editorStarts.clear();
  }
  if (atScript) {
    ReportErrorAtScriptFmt(WithFatal(kMsgFileNotFound, 0), "bg.png");
  } else {
    ReportErrorFmt(WithFatal(kMsgFileNotFound, 0), "bg.png");
  }
  return static_cast<int>(EditorStarts().size());
}

// The game window off the screen's centre (where a box centred on the
// screen would not be centred on the game), with the reports of debug mode
// at a script location and the editor they open recorded.
class BoxOnScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    if (FindTextReader().empty()) GTEST_SKIP() << "tesseract is not installed";
    ASSERT_NO_FATAL_FAILURE(StartGame());
    mLocationSource = g_ScriptLocationSource;
    g_ScriptLocationSource = ReportLocation;
    setenv("VISUAL", "vim", 1);
    SetDetachedStartHook(RecordEditorStart, nullptr);
  }
  void TearDown() override {
    SetDetachedStartHook(nullptr, nullptr);
    unsetenv("VISUAL");
    if (mLocationSource != nullptr) g_ScriptLocationSource = mLocationSource;
    x11.Stop();
  }
  // A server with the game window on it, which has the keyboard.
  void StartGame() {
    std::string why;
    if (!x11.Start(&why)) GTEST_SKIP() << why;
    WindowObject* main = CreateTestMainWindow("orvane-box-test");
    ASSERT_NE(main, nullptr);
    MoveWindowTo(main->mWindow, 40, 60);
    ShowPlatformWindow(main->mWindow, true);
    game = X11Session::XWindowOf(main->mWindow);
    ASSERT_TRUE(WaitUntil([&] { return x11.IsMapped(game); }));
    x11.FocusWindow(game);
    ASSERT_TRUE(WaitUntil([&] { return x11.FocusedWindow() == game; }));
    g_WindowTitle = "ORVANE box test";
    g_DebugMode = 1;
  }
  // A window manager on the server, the game window active under it.
  void StartWindowManager() {
    std::string why;
    ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    x11.ActivateWindow(game);
    ASSERT_TRUE(WaitUntil([&] { return x11.FocusedWindow() == game; }));
  }

  X11Session x11;
  uint64_t game = 0;

 private:
  bool (*mLocationSource)(std::string*, int*) = nullptr;
};

TEST_F(BoxOnScreenTest, BoxesAreReadAndAnsweredFromTheKeyboardOverTheGameWindow) {
  const BoxCase cases[] = {
      // A question without Cancel has no way out but its buttons: Escape
      // and the close box leave it up.
      {"close question, Escape and the close box leave it, Enter closes", "ORVANE box test", AskToClose,
       {XK_Escape, kCloseBox, XK_Return}, 1, {"終了します", "よろしいですか"}, nullptr},
      {"close question, No keeps the game", "ORVANE box test", AskToClose, {XK_Tab, XK_Return}, 0, {}, nullptr},
      {"Yes/No, Escape and the close box leave it, Enter", "Must",
       [] { return ShowBox("Must", kBoxYesNo | kBoxIconQuestion); }, {XK_Escape, kCloseBox, XK_Return}, kAnswerYes,
       {}, nullptr},
      {"Yes/No/Cancel with the third default, Enter", "Three",
       [] { return ShowBox("Three", kBoxYesNoCancel | kBoxDefaultThird | kBoxIconQuestion); }, {XK_Return},
       kAnswerCancel, {}, nullptr},
      {"Yes/No with the second default, Enter", "Two", [] { return ShowBox("Two", kBoxYesNo | kBoxDefaultSecond); },
       {XK_Return}, kAnswerNo, {}, nullptr},
      {"OK/Cancel, Escape", "Cancel", [] { return ShowBox("Cancel", kBoxOkCancel | kBoxIconWarning); }, {XK_Escape},
       kAnswerCancel, {}, nullptr},
      {"OK/Cancel, the close box", "Closed", [] { return ShowBox("Closed", kBoxOkCancel); }, {kCloseBox},
       kAnswerCancel, {}, nullptr},
      {"OK alone, Escape", "Alone", [] { return ShowBox("Alone", kBoxOk | kBoxIconError); }, {XK_Escape}, kAnswerOk,
       {}, nullptr},
      {"the engine's own box, no owner given", "Engine",
       [] { return ShowMessageBoxArgs("Engine", 0, "Uncompress Error.", {}); }, {XK_Return}, kAnswerOk, {}, nullptr},
      {"error dialog without a location, Enter closes", "ORVANE Debug Info.", [] { return Report(false); },
       {XK_Return}, 0, {}, nullptr},
      // The error dialog too: only its buttons close it.
      {"error dialog, Enter opens the editor, Escape and the close box leave it, its close button closes",
       "ORVANE Debug Info.", [] { return Report(true); }, {XK_Return, XK_Escape, kCloseBox, XK_Tab, XK_Return}, 1,
       {"対象ファイル", "存在しません"}, [] { return EditorStarts().size() == 1; }},
  };
  for (bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "under a window manager" : "on the bare server");
    if (windowManager) {
      ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    }
    for (const BoxCase& entry : cases) {
      SCOPED_TRACE(entry.mName);
      ShowAndAnswer(x11, game, entry);
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(g_QuitFlag.load(), 1) << "Yes to the close question ends the game";
    g_QuitFlag.store(0);
    std::vector<std::vector<std::string>> starts = EditorStarts();
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].size(), 3u);
    EXPECT_EQ(starts[0][1], "+7") << "the editor opens the script at the report's line";
    EXPECT_TRUE(starts[0][2].ends_with("/main.txt")) << starts[0][2];
  }

  // The game on another server of the same process, as tests run one after
  // another: the boxes go with it, and their text is still drawn.
  SCOPED_TRACE("on a second server");
  x11.Stop();
  ASSERT_NO_FATAL_FAILURE(StartGame());
  ShowAndAnswer(x11, game, cases[0]);
  g_QuitFlag.store(0);
}

// A box is modal over the game window: under a window manager a click on
// the game window, which would take the keyboard from any other window,
// leaves it with the box, and Escape (held as a person holds it) still
// answers the box.
TEST_F(BoxOnScreenTest, UnderAWindowManagerAClickOnTheGameWindowLeavesTheKeyboardWithTheBox) {
  ASSERT_NO_FATAL_FAILURE(StartWindowManager());
  uint64_t shown = 0;
  BoxThread box([] { return ShowBox("Kept", kBoxOkCancel); }, [&] {
    x11.PressKeys({XK_Escape});
    if (shown != 0) x11.DestroyPlainWindow(shown);
  });
  ASSERT_TRUE(WaitForBoxWithKeyboard(x11, "Kept", &shown));

  // A point of the game window that the box does not cover.
  std::vector<int> place = x11.Geometry(shown);
  std::vector<int> under = x11.Geometry(game);
  ASSERT_EQ(place.size(), 4u);
  ASSERT_EQ(under.size(), 4u);
  int x = under[0] + 4;
  int y = under[1] + 4;
  ASSERT_FALSE(x >= place[0] && x < place[0] + place[2] && y >= place[1] && y < place[1] + place[3]);
  x11.ClickAt(x, y, [] { PeekWindowMessage(); });
  // The window manager acts on the click in its own time: the keyboard is
  // read for a while after it, as the player goes on typing.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < end) {
    PeekWindowMessage();
    ASSERT_TRUE(x11.IsWithin(x11.FocusedWindow(), shown))
        << "the click gave the keyboard to " << x11.FocusedWindow() << ", away from the box";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(box.Done()) << "the click answered the box";

  x11.PressKeys({XK_Escape}, [] { PeekWindowMessage(); });
  ASSERT_TRUE(WaitUntil([&] { return box.Done(); })) << "Escape did not answer the box";
  EXPECT_EQ(box.Answer(), kAnswerCancel);
  EXPECT_TRUE(WaitUntil([&] { return !x11.IsMapped(shown); })) << "the box stayed on the screen";
}

// Where a box stands among the windows, read from the server, bare and
// under a window manager. A box the game owns (the script's boxes, the close
// question, the input dialog, every dialog but the engine's own boxes) stays
// with the game: above it, behind a program the player switches to, and
// above it again when the game is brought back. A box of the engine's own
// (system-modal) stays above every window. Without a window manager the
// engine keeps that order itself: nobody else would, and a box left under
// its game could not be found.
struct StackingCase {
  const char* mName;
  const char* mCaption;
  std::function<int()> mShow;
  bool mAboveEveryWindow;
  int mEnterAnswer;
};

int ShowInputDialog(const char* caption) {
  TextDialogRequest request;
  request.mCaption = caption;
  std::string answer;
  return RunTextDialog(GetMainPlatformWindow(), request, &answer);
}

TEST_F(BoxOnScreenTest, AnOwnedBoxStaysWithTheGameAndTheEnginesOwnAboveEveryWindow) {
  const StackingCase cases[] = {
      {"the script's box", "Owned", [] { return ShowBox("Owned", kBoxOkCancel); }, false, kAnswerOk},
      {"the input dialog", "Input", [] { return ShowInputDialog("Input"); }, false, kDialogOk},
      {"the engine's own box", "Engine", [] { return ShowMessageBoxArgs("Engine", 0, "Uncompress Error.", {}); }, true,
       kAnswerOk},
  };
  for (bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "under a window manager" : "on the bare server");
    if (windowManager) {
      ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    }
    for (const StackingCase& entry : cases) {
      SCOPED_TRACE(entry.mName);
      uint64_t shown = 0;
      uint64_t other = 0;
      BoxThread box(entry.mShow, [&] {
        if (shown != 0) x11.FocusWindow(shown);
        x11.PressKeys({XK_Return});
        if (shown != 0) x11.DestroyPlainWindow(shown);
      });
      ASSERT_TRUE(WaitForBoxWithKeyboard(x11, entry.mCaption, &shown));
      // The order once the window manager and the box have taken in what
      // came before: the box answers a ping after them.
      std::vector<uint64_t> stacking;
      auto readStacking = [&] {
        EXPECT_TRUE(x11.WaitForWindowManager(kLimit.count(), [] { PeekWindowMessage(); }));
        EXPECT_TRUE(x11.AnswersPing(shown, kLimit.count()));
        stacking = x11.WindowStacking();
      };
      auto level = [&](uint64_t window) {
        auto at = std::find(stacking.begin(), stacking.end(), window);
        EXPECT_NE(at, stacking.end()) << window << " is not among the windows";
        return at - stacking.begin();
      };
      // Where a program raises its own window, as a window manager does.
      auto bringForward = [&](uint64_t window) {
        if (windowManager) {
          x11.ActivateWindow(window);
        } else {
          x11.RaiseWindow(window);
          x11.FocusWindow(window);
        }
      };

      // The player switches to another program.
      other = x11.CreatePlainWindow(200, 100);
      bringForward(other);
      ASSERT_TRUE(WaitUntil([&] { return x11.FocusedWindow() == other; })) << "the program took no keyboard";
      readStacking();
      EXPECT_LT(level(game), level(other)) << "the game stayed above the program the player went to";
      if (entry.mAboveEveryWindow) {
        EXPECT_LT(level(other), level(shown)) << "the box went under the program";
      } else {
        EXPECT_LT(level(game), level(shown)) << "the box went under the game";
        EXPECT_LT(level(shown), level(other)) << "the box stayed above the program the player went to";
      }

      // The player brings the game back: its box comes with it.
      bringForward(game);
      ASSERT_TRUE(WaitUntil([&] { return x11.FocusedWindow() != other; })) << "the game was not brought back";
      readStacking();
      EXPECT_LT(level(other), level(game)) << "the game did not come back";
      EXPECT_LT(level(game), level(shown)) << "the box did not come back with the game";

      x11.DestroyPlainWindow(other);
      x11.FocusWindow(shown);
      ASSERT_TRUE(WaitUntil([&] { return x11.IsWithin(x11.FocusedWindow(), shown); }));
      x11.PressKeys({XK_Return});
      ASSERT_TRUE(WaitUntil([&] { return box.Done(); })) << "Enter did not answer the box";
      EXPECT_EQ(box.Answer(), entry.mEnterAnswer);
      ASSERT_TRUE(WaitUntil([&] { return !x11.IsMapped(shown); })) << "the box stayed on the screen";
    }
  }
}

// A box whose owner window went before the box looked it up (the main
// thread ends the game while the sound thread's box comes up): the box comes
// without an owner, in the middle of the screen where no window manager
// places it, and is answered from the keyboard. The window that went is
// not read.
TEST_F(BoxOnScreenTest, ABoxWhoseOwnerWentComesWithoutOne) {
  for (bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "under a window manager" : "on the bare server");
    if (windowManager) {
      ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    }
    PlatformWindowDesc desc;
    desc.mTitle = "Owner";
    desc.mX = 20;
    desc.mY = 20;
    desc.mWidth = 200;
    desc.mHeight = 100;
    desc.mVisible = true;
    PlatformWindow* owner = CreatePlatformWindow(desc);
    ASSERT_NE(owner, nullptr);
    const uint64_t ownerWindow = X11Session::XWindowOf(owner);
    ASSERT_TRUE(WaitUntil([&] { return x11.IsMapped(ownerWindow); }));
    DestroyPlatformWindow(owner);

    uint64_t shown = 0;
    BoxThread box([owner] { return ShowPlatformMessageBox(owner, "Orphan", "Choose.", kBoxOkCancel); }, [&] {
      x11.PressKeys({XK_Escape});
      if (shown != 0) x11.DestroyPlainWindow(shown);
    });
    ASSERT_TRUE(WaitUntil([&] {
      shown = x11.FindMappedWindowNamed("Orphan");
      return shown != 0 || box.Done();
    }) && shown != 0) << "no box came";
    EXPECT_EQ(x11.LongsProperty(shown, "WM_TRANSIENT_FOR"), std::vector<long>{}) << "the box has an owner";
    if (!windowManager) {
      std::vector<int> place = x11.Geometry(shown);
      ASSERT_EQ(place.size(), 4u);
      EXPECT_NEAR(place[0] + place[2] / 2, 400, 1) << "not in the middle of the 800 x 600 screen";
      EXPECT_NEAR(place[1] + place[3] / 2, 300, 1) << "not in the middle of the 800 x 600 screen";
    }
    EXPECT_TRUE(WaitUntil([&] { return x11.IsWithin(x11.FocusedWindow(), shown); })) << "the box has no keyboard";
    x11.PressKeys({XK_Return});
    ASSERT_TRUE(WaitUntil([&] { return box.Done(); })) << "Enter did not answer the box";
    EXPECT_EQ(box.Answer(), kAnswerOk);
  }
}

// A termination signal noted before the program stopped watching for them
// still ends a box that comes afterwards (a thread still finishing its work
// shows it while the program ends), at once and with no answer, as it ends
// a box that came before: nobody may be there to answer it. A Yes/No
// box, which only its buttons answer, gives no answer either (never its
// default, Yes).
TEST_F(BoxOnScreenTest, ABoxThatComesOnceTheProgramIsEndingEndsAtOnce) {
  WatchTerminationSignals();
  raise(SIGTERM);
  StopWatchingTerminationSignals();
  ASSERT_TRUE(TakeTerminationRequest()) << "the signal was not noted";
  for (const uint32_t style : {kBoxOkCancel, kBoxYesNo}) {
    SCOPED_TRACE(style);
    BoxThread box([style] { return ShowBox("Late", style); }, [&] {
      x11.PressKeys({XK_Escape});
      if (uint64_t shown = x11.FindMappedWindowNamed("Late")) x11.DestroyPlainWindow(shown);
    });
    const bool ended = WaitUntil([&] { return box.Done(); }, std::chrono::milliseconds(ScaleLimitForSanitizers(10000)));
    EXPECT_TRUE(ended) << "the box waited for an answer";
    if (ended) {
      EXPECT_EQ(box.Answer(), kEndedByTermination) << "the box gave an answer nobody gave";
    }
  }
  // This request is not a later run's (the installation forgets it).
  WatchTerminationSignals();
  StopWatchingTerminationSignals();
}

// A box's buttons are the system's own, in the desktop's language with the
// access keys of that language, as the system's boxes show them: read off
// the screen, and pressed with Alt and a letter that only the translation
// has. The game window's title stays readable to other programs afterwards,
// though the toolkit took the desktop's language on for the whole process.
struct LanguageCase {
  const char* mLocale;
  const char* mReader;  // the language tesseract reads in
  uint32_t mStyle;
  std::vector<const char*> mWords;   // Shift-JIS
  std::vector<unsigned long> mKeys;  // held together
  int mAnswer;
};

TEST_F(BoxOnScreenTest, TheButtonsSpeakTheDesktopsLanguageAndTheTitleStaysReadable) {
  const LanguageCase cases[] = {
      {"de_DE.UTF-8", "eng", kBoxYesNo, {"Ja", "Nein"}, {XK_Alt_L, XK_j}, kAnswerYes},
      {"de_DE.UTF-8", "eng", kBoxOkCancel, {"OK", "Abbrechen"}, {XK_Alt_L, XK_a}, kAnswerCancel},
      {"ja_JP.UTF-8", "jpn", kBoxYesNoCancel, {"はい", "いいえ", "キャンセル"}, {XK_Alt_L, XK_n}, kAnswerNo},
  };
  for (bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "under a window manager" : "on the bare server");
    if (windowManager) {
      ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    }
    for (const LanguageCase& entry : cases) {
      SCOPED_TRACE(entry.mLocale);
      DesktopLocale locale(entry.mLocale);
      ASSERT_TRUE(DesktopLocale::TakeOn());
      uint64_t shown = 0;
      BoxThread box([&entry] { return ShowBox("Language", entry.mStyle); }, [&] {
        x11.PressKeys({XK_Escape});
        if (shown != 0) x11.DestroyPlainWindow(shown);
      });
      ASSERT_TRUE(WaitForBoxWithKeyboard(x11, "Language", &shown));
      std::vector<int> place = x11.Geometry(shown);
      ASSERT_EQ(place.size(), 4u);
      std::string read =
          ReadTextInPixels(SettledPixels(x11, shown, place[2], place[3]), place[2], place[3], entry.mReader);
      for (const char* word : entry.mWords) {
        EXPECT_NE(read.find(Utf8(word)), std::string::npos) << Utf8(word) << " is not in what is read: " << read;
      }
      x11.PressKeys(entry.mKeys);
      ASSERT_TRUE(WaitUntil([&] { return box.Done(); })) << "the access key did not answer the box";
      EXPECT_EQ(box.Answer(), entry.mAnswer);
      EXPECT_TRUE(WaitUntil([&] { return !x11.IsMapped(shown); })) << "the box stayed on the screen";
    }
  }

  // The title, set once the toolkit runs in a language of UTF-8 texts.
  DesktopLocale locale("de_DE.UTF-8");
  ASSERT_TRUE(DesktopLocale::TakeOn());
  struct TitleCase {
    const char* mTitle;  // Shift-JIS
    const char* mEncoding;
  };
  const TitleCase titles[] = {{"ORVANE \x91\xE8\x96\xBC", "UTF8_STRING"}, {"ORVANE box test", "STRING"}};
  for (const TitleCase& entry : titles) {
    SCOPED_TRACE(entry.mTitle);
    SetPlatformWindowTitle(GetMainPlatformWindow(), entry.mTitle);
    EXPECT_EQ(x11.PropertyType(game, "WM_NAME"), entry.mEncoding);
    EXPECT_EQ(x11.TextProperty(game, "WM_NAME"), Utf8(entry.mTitle));
    EXPECT_EQ(x11.PropertyType(game, "_NET_WM_NAME"), "UTF8_STRING");
    EXPECT_EQ(x11.TextProperty(game, "_NET_WM_NAME"), Utf8(entry.mTitle));
  }
}

// The sound thread's report of a fatal error comes while the main thread
// may be taking the game window down: the box has no owner, and stays over
// a game in full screen, where the player reads and answers it.
TEST_F(BoxOnScreenTest, TheSoundThreadsBoxHasNoOwnerAndStaysOverAFullScreenGame) {
  for (bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "under a window manager" : "on the bare server");
    if (windowManager) {
      ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    }
    ASSERT_TRUE(EnterPlatformFullscreen(GetMainPlatformWindow(), nullptr));
    uint64_t shown = 0;
    BoxThread box(
        [] {
          ShowSoundErrorBox(-1045);
          return 0;
        },
        [&] {
          x11.PressKeys({XK_Return});
          if (shown != 0) x11.DestroyPlainWindow(shown);
        });
    ASSERT_TRUE(WaitForBoxWithKeyboard(x11, "DEBUG Message", &shown));
    EXPECT_EQ(x11.LongsProperty(shown, "WM_TRANSIENT_FOR"), std::vector<long>{}) << "the box has an owner";
    EXPECT_TRUE(x11.WaitForWindowManager(kLimit.count(), [] { PeekWindowMessage(); }));
    EXPECT_TRUE(x11.AnswersPing(shown, kLimit.count()));
    std::vector<uint64_t> stacking = x11.WindowStacking();
    auto boxAt = std::find(stacking.begin(), stacking.end(), shown);
    auto gameAt = std::find(stacking.begin(), stacking.end(), game);
    ASSERT_NE(boxAt, stacking.end());
    ASSERT_NE(gameAt, stacking.end());
    EXPECT_LT(gameAt, boxAt) << "the box is under the game";
    x11.PressKeys({XK_Return});
    ASSERT_TRUE(WaitUntil([&] { return box.Done(); })) << "Enter did not answer the box";
    EXPECT_TRUE(WaitUntil([&] { return !x11.IsMapped(shown); })) << "the box stayed on the screen";
    LeavePlatformFullscreen(GetMainPlatformWindow());
  }
}

// The program's own boxes, on one server: the licence notice, which comes
// before any window (read off the screen, in the screen's middle, closed
// with Enter), and a box under which the display goes (the game still ends
// as a close ends it, through the engine's own end of a lost display: the
// box's toolkit does not take the end of the process over).
TEST(BoxOnScreenProgramTest, TheLicenceNoticeAndABoxWhoseDisplayGoes) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  if (FindTextReader().empty()) GTEST_SKIP() << "tesseract is not installed";
  TempFolder runtime{false};
  TempFolder game{false};
  std::vector<std::string> environment = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          "DISPLAY=" + x11.DisplayName(), "XDG_RUNTIME_DIR=" + runtime.Path()};
  {
    SCOPED_TRACE("the licence notice");
    BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path(), "/info"}, environment);
    uint64_t notice = 0;
    bool shown = WaitUntil([&] {
      notice = x11.FindMappedWindowNamed("License Information");
      return notice != 0 || !IsProgramRunning(program);
    }) && notice != 0;
    if (shown) {
      EXPECT_TRUE(WaitUntil([&] { return x11.IsWithin(x11.FocusedWindow(), notice); })) << "the notice has no keyboard";
      std::vector<int> place = x11.Geometry(notice);
      ASSERT_EQ(place.size(), 4u);
      EXPECT_NEAR(place[0] + place[2] / 2, 400, 1) << "not in the middle of the 800 x 600 screen";
      EXPECT_NEAR(place[1] + place[3] / 2, 300, 1) << "not in the middle of the 800 x 600 screen";
      std::string read = ReadTextInPixels(SettledPixels(x11, notice, place[2], place[3]), place[2], place[3], "jpn");
      EXPECT_NE(read.find(Utf8("オープンソース")), std::string::npos) << read;
      x11.PressKeys({XK_Return});
    }
    ProgramResult ended = FinishProgram(&program, ScaleLimitForSanitizers(20000));
    ASSERT_TRUE(shown) << ended.mOutput;
    EXPECT_FALSE(ended.mTimedOut) << "Enter did not close the notice\n" << ended.mOutput;
    EXPECT_EQ(ended.mExitCode, 0) << ended.mOutput;
    EXPECT_EQ(ToolkitMessages(ended.mOutput), std::vector<std::string>{}) << "the end of GTK printed them";
  }

  SCOPED_TRACE("a box whose display goes");
  ScriptData data = NewFixtureGameData();
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  main.Op("msgbox", {{"caption", Str("Box")}, {"text", Str("Waiting.")}});
  main.Op("end");
  AddScript(data, main, "main.txt");
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(data)));
  BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()}, environment);
  bool shown = WaitUntil([&] { return x11.FindMappedWindowNamed("Box") != 0 || !IsProgramRunning(program); }) &&
               IsProgramRunning(program);
  x11.Stop();
  ProgramResult ended = FinishProgram(&program, ScaleLimitForSanitizers(20000));
  ASSERT_TRUE(shown) << ended.mOutput;
  EXPECT_FALSE(ended.mTimedOut) << "the program hung after its display went away\n" << ended.mOutput;
  EXPECT_EQ(ended.mExitCode, 0) << "the program did not end as a close does\n" << ended.mOutput;
}

// A termination signal while a box is open (a session that ends, a
// launcher that stops the game) ends the box and the program as it ends the
// program otherwise, with the status that signal gives, on the bare server
// and under a window manager: nobody may be there to answer. Nobody
// answered the script's box either: the script goes no further (it would
// make a folder and show another box), in either stepping mode.
struct SignalCase {
  const char* mName;
  bool mCloseQuestion;  // the close question; otherwise a box of the script's
  bool mYesNo;          // the script's box asks Yes or No; otherwise it has OK alone
  uint32_t mThreadedStep;
  int mSignal;
};

// Far more than a close takes, even on a loaded machine.
constexpr std::chrono::milliseconds kPromptEnd{ScaleLimitForSanitizers(30000)};

// The program on a desktop whose language writes a decimal comma: the
// script's box starts the toolkit, which takes that language on for the
// whole process; the numbers the script writes and reads afterwards keep
// their point, and the title they make stays readable to other programs.
TEST(BoxOnScreenProgramTest, NumbersAfterABoxOnADecimalCommaDesktop) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  TempFolder runtime{false};
  std::vector<std::string> environment = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          "DISPLAY=" + x11.DisplayName(), "XDG_RUNTIME_DIR=" + runtime.Path()};
  for (const std::string& entry : DesktopLocale::ProgramEnvironment("de_DE.UTF-8")) environment.push_back(entry);
  constexpr uint16_t kReals = 1000;
  constexpr uint16_t kTexts = 1001;
  TempFolder game{false};
  ScriptData data = NewFixtureGameData();
  data.mConfig.mTitle = "Numbers";
  VariableDefinition reals;
  reals.mVariable = kReals;
  reals.mType = 2;
  reals.mDims = {2};
  VariableDefinition texts;
  texts.mVariable = kTexts;
  texts.mType = 3;
  texts.mDims = {2};
  texts.mStringExpression = Str("").mBytes;
  data.mDefinitions.push_back(reals);
  data.mDefinitions.push_back(texts);
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  main.Op("msgbox", {{"caption", Str("Box")}, {"text", Str("Numbers follow.")}});
  // 1.5 into text; the text 3.75 into a real and back into text.
  main.Op("assign", {{"target", Elem(kReals, {Num(0)})}, {"value", Real(1.5)}});
  main.Op("var_ops", {{"a", Elem(kReals, {Num(0)})}, {"b", Elem(kTexts, {Num(0)})}, {"convert", Num(1)}});
  main.Op("assign", {{"target", Elem(kTexts, {Num(1)})}, {"value", Str("3.75")}});
  main.Op("var_ops", {{"a", Elem(kTexts, {Num(1)})}, {"b", Elem(kReals, {Num(1)})}, {"convert", Num(1)}});
  main.Op("var_ops", {{"a", Elem(kReals, {Num(1)})}, {"b", Elem(kTexts, {Num(1)})}, {"convert", Num(1)}});
  main.Op("window", {{"window", Num(0)},
                     {"title", Bin(Bin(Elem(kTexts, {Num(0)}), Str(" "), '+'), Elem(kTexts, {Num(1)}), '+')}});
  main.Label("idle");
  main.Op("wait", {{"frames", Num(1)}});
  main.Jump(Str("idle"));
  AddScript(data, main, "main.txt");
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(data)));

  const std::string expected = "1.500000 3.750000";
  for (bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "under a window manager" : "on the bare server");
    if (windowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
    BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()}, environment);
    uint64_t box = 0;
    const bool answerable = WaitUntil([&] {
      box = x11.FindMappedWindowNamed("Box");
      return !IsProgramRunning(program) || (box != 0 && x11.IsWithin(x11.FocusedWindow(), box));
    }) && box != 0;
    if (answerable) x11.PressKeys({XK_Return});
    uint64_t window = 0;
    WaitUntil([&] {
      window = x11.FindMappedWindowNamed(expected);
      return window != 0 || !IsProgramRunning(program);
    });
    if (window != 0) {
      EXPECT_EQ(x11.PropertyType(window, "WM_NAME"), "STRING");
      EXPECT_EQ(x11.TextProperty(window, "WM_NAME"), expected);
    }
    kill(program.mPid, SIGTERM);
    ProgramResult ended = FinishProgram(&program, kPromptEnd.count());
    ASSERT_TRUE(answerable) << "no box came to answer\n" << ended.mOutput;
    EXPECT_NE(window, 0u) << "no window is titled " << expected << "\n" << ended.mOutput;
    EXPECT_EQ(ended.mExitCode, StatusOfSignal(SIGTERM)) << ended.mOutput;
  }
}

TEST(BoxOnScreenProgramTest, ATerminationSignalEndsAnOpenBoxAndTheProgram) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  TempFolder runtime{false};
  std::vector<std::string> environment = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          "DISPLAY=" + x11.DisplayName(), "XDG_RUNTIME_DIR=" + runtime.Path()};
  const std::string title = "Signal test";
  const SignalCase cases[] = {
      {"the close question, Ctrl+C", true, false, 0, SIGINT},
      {"the script's OK box, SIGTERM", false, false, 0, SIGTERM},
      {"the script's Yes/No box on the script thread, SIGTERM", false, true, 1, SIGTERM},
      {"the script's OK box on the script thread, a hang-up", false, false, 1, SIGHUP},
  };
  for (bool windowManager : {false, true}) {
    SCOPED_TRACE(windowManager ? "under a window manager" : "on the bare server");
    if (windowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
    for (const SignalCase& entry : cases) {
      SCOPED_TRACE(entry.mName);
      // A game that shows its boxes (or none) and then waits for ever.
      TempFolder game{false};
      ScriptData data = NewFixtureGameData();
      data.mConfig.mTitle = title;
      data.mConfig.mThreadedStep = entry.mThreadedStep;
      ScriptAssembler main(StandardCommandTable(), 0);
      main.Label("SYSTEM_START");
      if (!entry.mCloseQuestion) {
        std::vector<Arg> box = {{"caption", Str("Box")}, {"text", Str("Waiting.")}};
        if (entry.mYesNo) box.push_back({"yesno", Num(1)});
        main.Op("msgbox", box);
        main.Op("file", {{"folder", Str("went-on")}, {"mkdir", Num(1)}});
        main.Op("msgbox", {{"caption", Str("Second")}, {"text", Str("Waiting too.")}});
      }
      main.Label("idle");
      main.Op("wait", {{"frames", Num(1)}});
      main.Jump(Str("idle"));
      AddScript(data, main, "main.txt");
      ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(data)));

      BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()}, environment);
      uint64_t window = 0;
      uint64_t box = 0;
      bool shown = WaitUntil([&] {
        if (!IsProgramRunning(program)) return true;
        window = x11.FindMappedWindowNamed(title);
        if (!entry.mCloseQuestion) box = x11.FindMappedWindowNamed("Box");
        return entry.mCloseQuestion ? window != 0 : box != 0;
      });
      if (shown && entry.mCloseQuestion) {
        // The close box: the question bears the game's title.
        x11.SendCloseRequest(window);
        shown = WaitUntil([&] {
          for (uint64_t named : x11.FindMappedWindowsNamed(title)) {
            if (named != window) box = named;
          }
          return box != 0 || !IsProgramRunning(program);
        });
      }
      shown = shown && box != 0 && IsProgramRunning(program);
      // Promptly: a program that waits on its box keeps it up and never ends.
      bool boxWent = false;
      if (shown) {
        kill(program.mPid, entry.mSignal);
        boxWent = WaitUntil([&] { return !x11.IsMapped(box); }, kPromptEnd);
      }
      // The box the script would show next never comes.
      bool secondCame = false;
      WaitUntil(
          [&] {
            secondCame = secondCame || x11.FindMappedWindowNamed("Second") != 0;
            return !IsProgramRunning(program);
          },
          kPromptEnd);
      ProgramResult ended = FinishProgram(&program, kPromptEnd.count());
      ASSERT_TRUE(shown) << "no box came\n" << ended.mOutput;
      EXPECT_TRUE(boxWent) << "the box stayed on the screen";
      EXPECT_FALSE(secondCame) << "the script showed its next box";
      EXPECT_FALSE(game.Exists("went-on")) << "the script went on past its box";
      EXPECT_FALSE(ended.mTimedOut) << "the box kept the program from ending\n" << ended.mOutput;
      EXPECT_EQ(ended.mExitCode, StatusOfSignal(entry.mSignal)) << ended.mOutput;
      EXPECT_EQ(ended.mOutput.find("did not end"), std::string::npos) << ended.mOutput;
      EXPECT_EQ(ToolkitMessages(ended.mOutput), std::vector<std::string>{});
    }
  }
}

}  // namespace
