#pragma once
// The OS utility command as a player meets it on an X server (bare, and
// under openbox): a game whose script runs any sub-command the test asks
// for, started in the test's process, and the keys a player types.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/message_ids.h"
#include "core/window_table.h"
#include "oscmd/menu_sets.h"
#include "oscmd/oscmd_test_util.h"
#include "platform/gtk_lock.h"
#include "platform/gtk_session.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "support/command_table.h"
#include "support/desktops.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"
#include "support/script_runner.h"
#include "support/script_test_env.h"
#include "support/temp_folder.h"
#include "support/x11_session.h"

// How long anything may take before the test gives up on it; only a dialog
// that never comes (or never goes) reaches it, also on a loaded machine.
constexpr uint32_t kLimitMs = ScaleLimitForSanitizers(30000);
// The X server's one screen.
constexpr const char* kScreen = "800x600x24";
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// A dialog has settled when nothing was drawn into it for this long.
constexpr uint32_t kSettleMs = 300;

// The game's variables: the sub-command, the request to run it (kRunForText
// or kRunForNumber, cleared by the script), a count of the sub-commands run,
// S1, S2 and the text result, N, P, Q, R and the number result.
enum : uint16_t {
  kSubCommand = 1000,
  kRunRequest = 1001,
  kRunCount = 1002,
  kTextArguments = 1003,    // string [3]: S1, S2, OUT
  kNumberArguments = 1004,  // integer [5]: N, P, Q, R, OUT
};
// kRunInputDialog runs the message box command's input dialog in place of a
// sub-command: caption S2, default text S1, maximum length N, the answer
// into the text result and 1 into the number result. kRunFullScreen switches
// the main window to full screen (N = 1) or back to a window (N = 0), as the
// window command does. kRunLastKey reads the last key the game's window was
// given (system variable 145) into the number result and clears it, as a
// game reads it.
enum : int64_t { kRunForText = 1, kRunForNumber = 2, kRunInputDialog = 3, kRunFullScreen = 4, kRunLastKey = 5 };
constexpr uint16_t kLastKeyVariable = 145;
constexpr int64_t kTextOut = 2;
constexpr int64_t kNumberOut = 4;

// A 320 x 240 game whose script runs the sub-command the test asks for, at
// any frame, with the arguments the test set; with a menu bar of one title
// on request.
inline ScriptData OsUtilityGame(bool menuBar) {
  ScriptData data = NewTaggedGameData();
  data.mConfig.mWidth = 320;
  data.mConfig.mHeight = 240;
  data.mConfig.mTitle = "os utility";
  data.mConfig.mWindowStyle = 1;
  for (uint16_t number : std::initializer_list<uint16_t>{kSubCommand, kRunRequest, kRunCount, kLastKeyVariable}) {
    data.mDefinitions.push_back(DefineVariable(number, 1, {}));
  }
  data.mDefinitions.push_back(DefineVariable(kTextArguments, 3, {3}));
  data.mDefinitions.push_back(DefineVariable(kNumberArguments, 1, {5}));
  ScriptAssembler code(StandardCommandTable(), 0);
  code.Label("SYSTEM_START");
  if (menuBar) {
    code.Op("menu", {{"path", Str("bar/")}, {"text", Str("bar")}, {"order", Num(1)}});
    code.Op("menu", {{"path", Str("bar/game/")}, {"text", Str("&Game")}, {"order", Num(1)}});
    code.Op("menu", {{"path", Str("bar/game/quit")}, {"text", Str("&Quit")}, {"order", Num(1)}, {"command", Num(1)}});
    code.Op("window", {{"window", Num(0)}, {"menu", Str("bar")}});
  }
  auto onRequest = [&](int64_t request, const char* op, const std::vector<Arg>& args) {
    code.If(Bin(Var(kRunRequest), Num(request), '='));
    code.Op("assign", {{"target", Var(kRunRequest)}, {"value", Num(0)}});
    code.Op(op, args);
    code.Op("assign", {{"target", Var(kRunCount)}, {"value", Bin(Var(kRunCount), Num(1), '+')}});
    code.EndIf();
  };
  auto subCommand = [&](const Expr& out) {
    return std::vector<Arg>{{"sub", Var(kSubCommand)},
                            {"out", out},
                            {"s1", Elem(kTextArguments, {Num(0)})},
                            {"s2", Elem(kTextArguments, {Num(1)})},
                            {"n", Elem(kNumberArguments, {Num(0)})},
                            {"p", Elem(kNumberArguments, {Num(1)})},
                            {"q", Elem(kNumberArguments, {Num(2)})},
                            {"r", Elem(kNumberArguments, {Num(3)})}};
  };
  code.Loop(Num(-1));  // endless
  onRequest(kRunForText, "os", subCommand(Elem(kTextArguments, {Num(kTextOut)})));
  onRequest(kRunForNumber, "os", subCommand(Elem(kNumberArguments, {Num(kNumberOut)})));
  onRequest(kRunInputDialog, "msgbox",
            {{"caption", Elem(kTextArguments, {Num(1)})},
             {"text", Str("Your name?")},
             {"default", Elem(kTextArguments, {Num(0)})},
             {"input", Num(1)},
             {"max_length", Elem(kNumberArguments, {Num(0)})},
             {"input_out", Elem(kTextArguments, {Num(kTextOut)})},
             {"answer", Elem(kNumberArguments, {Num(kNumberOut)})}});
  onRequest(kRunFullScreen, "window", {{"window", Num(0)}, {"fullscreen", Elem(kNumberArguments, {Num(0)})}});
  code.If(Bin(Var(kRunRequest), Num(kRunLastKey), '='));
  code.Op("assign", {{"target", Var(kRunRequest)}, {"value", Num(0)}});
  code.Op("assign", {{"target", Elem(kNumberArguments, {Num(kNumberOut)})}, {"value", Var(kLastKeyVariable)}});
  code.Op("assign", {{"target", Var(kLastKeyVariable)}, {"value", Num(0)}});
  code.Op("assign", {{"target", Var(kRunCount)}, {"value", Bin(Var(kRunCount), Num(1), '+')}});
  code.EndIf();
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  AddScript(data, code, "main");
  return data;
}

inline std::string Utf8(const std::string& cp932) { return ConvertCp932ToUtf8(cp932); }

// Waits on a thread that does not run the game (the player's).
inline bool WaitFor(const std::function<bool()>& done, uint32_t limitMs = kLimitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Keys typed one after another; each entry is held together (a key with
// Shift or Control).
using KeyStrokes = std::vector<std::vector<unsigned long>>;

inline KeyStrokes Typed(const std::string& ascii) {
  KeyStrokes keys;
  for (char letter : ascii) keys.push_back({static_cast<unsigned long>(letter)});
  return keys;
}

inline KeyStrokes operator+(KeyStrokes first, const KeyStrokes& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Two texts the same, or where they part.
inline testing::AssertionResult SameText(const std::string& answer, const std::string& expected) {
  if (answer == expected) return testing::AssertionSuccess();
  const auto differ = std::mismatch(answer.begin(), answer.end(), expected.begin(), expected.end());
  const size_t same = static_cast<size_t>(differ.first - answer.begin());
  return testing::AssertionFailure() << answer.size() << " bytes in place of " << expected.size()
                                     << "; they differ from byte " << same << ": \"" << answer.substr(same, 16)
                                     << "\" in place of \"" << expected.substr(same, 16) << "\"";
}

inline KeyStrokes TypedCharacters(const std::vector<uint32_t>& codePoints) {
  KeyStrokes keys;
  for (uint32_t codePoint : codePoints) keys.push_back({X11Session::CharacterKeysym(codePoint)});
  return keys;
}

class OsUtilityOnScreenTest : public testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why, screen)) GTEST_SKIP() << why;
    if (GetParam().mWindowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
  }
  void TearDown() override {
    ClearDialogClipboard();
    EndGameInProcess();
    x11.Stop();
  }

  // The clipboard holds the text (UTF-8) as though the player had copied it
  // in another program: GTK's clipboard, which a dialog's loop serves while
  // it runs. On the game's (the window) thread.
  void CopyForTheDialogs(const std::string& utf8) {
    std::lock_guard<std::recursive_mutex> gtk(GtkLock());
    ASSERT_TRUE(StartGtkFor(g_WindowTable[0]->mWindow));
    dialogClipboard = gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(dialogClipboard, utf8.c_str(), -1);
  }
  // GTK keeps the owner of a selection across its displays: an owner left
  // on a display that closes would be told of the next one on another.
  void ClearDialogClipboard() {
    if (dialogClipboard == nullptr) return;
    std::lock_guard<std::recursive_mutex> gtk(GtkLock());
    gtk_clipboard_clear(dialogClipboard);
    dialogClipboard = nullptr;
  }

  // Starts the game in the test's process and waits until its window is on
  // the screen with the keyboard.
  void StartGame(bool menuBar) {
    ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", BuildScriptDataFiles(OsUtilityGame(menuBar))));
    ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
    WindowObject* object = g_WindowTable[0];
    ASSERT_NE(object, nullptr);
    game = X11Session::XWindowOf(object->mWindow);
    ASSERT_TRUE(RunLoopUntil([&] { return x11.IsMapped(game) && object->mActive != 0; }, kLimitMs))
        << "the game's window did not come up with the keyboard";
    if (menuBar) {
      ASSERT_TRUE(RunLoopUntil([] { return g_AttachedMenuBar != nullptr; }, kLimitMs));
    }
    ASSERT_TRUE(RunLoopUntil([&] { return x11.IsWithin(x11.FocusedWindow(), game); }, kLimitMs));
  }

  // Runs one sub-command in the game's script, with S1, S2 and N, P, Q, R
  // as set, and the game's loop until the script has run it. `player` runs
  // meanwhile on a thread of its own: a dialog holds the game's loop until
  // it closes.
  void RunSubCommand(int64_t sub, int64_t request, const std::function<void()>& player = {}) {
    int64_t before = IntVar(kRunCount);
    SetNumberElement(kSubCommand, 0, sub);
    SetNumberElement(kRunRequest, 0, request);
    std::thread playing;
    if (player) playing = std::thread(player);
    bool ran = RunLoopUntil([&] { return IntVar(kRunCount) > before; }, kLimitMs);
    if (playing.joinable()) playing.join();
    EXPECT_TRUE(ran) << "the script did not run sub-command " << sub;
  }
  void SetArguments(const std::string& s1, const std::string& s2, const std::vector<int64_t>& numbers = {}) {
    SetStringElementBytes(kTextArguments, 0, s1.data(), s1.size());
    SetStringElementBytes(kTextArguments, 1, s2.data(), s2.size());
    for (size_t i = 0; i < numbers.size(); ++i) SetNumberElement(kNumberArguments, static_cast<int64_t>(i), numbers[i]);
  }

  // What the player does on the dialog the script opened (on the player's
  // thread): finds it by its title, checks that it belongs to the game
  // window and has the keyboard, types the keys and sees it go. A dialog
  // that stays is taken off the screen, so that the game goes on.
  void AnswerDialog(const std::string& title, const KeyStrokes& keys) {
    uint64_t shown = 0;
    if (!WaitFor([&] { return (shown = x11.FindMappedWindowNamed(title)) != 0; })) {
      ADD_FAILURE() << "no dialog came";
      return;
    }
    EXPECT_EQ(x11.LongsProperty(shown, "WM_TRANSIENT_FOR"), std::vector<long>{static_cast<long>(game)})
        << "the dialog is not transient for the game window";
    EXPECT_TRUE(WaitFor([&] { return x11.IsWithin(x11.FocusedWindow(), shown); }))
        << "the dialog has no keyboard: " << x11.FocusedWindow() << " has it";
    // Its buttons are on the screen, where no window manager keeps it.
    std::vector<int> place = x11.Geometry(shown);
    EXPECT_TRUE(place.size() == 4 && place[0] >= 0 && place[1] >= 0 && place[0] + place[2] <= kScreenWidth &&
                place[1] + place[3] <= kScreenHeight)
        << "the dialog is not within the screen: " << testing::PrintToString(place);
    // A person sees the dialog drawn before typing into it.
    EXPECT_TRUE(x11.WaitUntilStill(shown, kSettleMs, kLimitMs)) << "the dialog never settled";
    for (const std::vector<unsigned long>& stroke : keys) x11.PressKeys(stroke);
    if (!WaitFor([&] { return !x11.IsMapped(shown); })) {
      ADD_FAILURE() << "the keys did not close the dialog";
      x11.DestroyPlainWindow(shown);
    }
  }

  // The X server's screen, for a fixture that sets another before SetUp.
  const char* screen = kScreen;
  X11Session x11;
  TempFolder folder{false};
  uint64_t game = 0;
  GtkClipboard* dialogClipboard = nullptr;
};
