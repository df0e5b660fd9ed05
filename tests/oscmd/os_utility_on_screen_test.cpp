// The OS utility command's dialogs and its edit control, and the message
// box command's input dialog, as a player meets them on an X server, bare
// and under openbox: the game's script opens a save or folder chooser, the
// edit dialog or the input dialog, which must be the game window's
// (transient for it, read from the server) and have the keyboard; keys
// typed as a person types them answer it, and the script reads the answer.
// The edit control in the game window takes the keyboard when it is
// clicked, and the script reads what was typed into it.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/input_state.h"
#include "core/message_ids.h"
#include "core/window_table.h"
#include "oscmd/menu_sets.h"
#include "oscmd/oscmd_test_util.h"
#include "platform/clipboard.h"
#include "platform/gtk_lock.h"
#include "platform/gtk_session.h"
#include "platform/text_codec.h"
#include "script/variables.h"
#include "shell/menu_presenter.h"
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

namespace {

// How long anything may take before the test gives up on it; only a dialog
// that never comes (or never goes) reaches it.
constexpr uint32_t kLimitMs = 30000;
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
// into the text result and 1 into the number result.
enum : int64_t { kRunForText = 1, kRunForNumber = 2, kRunInputDialog = 3 };
constexpr int64_t kTextOut = 2;
constexpr int64_t kNumberOut = 4;

// A 320 x 240 game whose script runs the sub-command the test asks for, at
// any frame, with the arguments the test set; with a menu bar of one title
// on request.
ScriptData OsUtilityGame(bool menuBar) {
  ScriptData data;
  data.mMessages = TaggedMessages(std::vector<MessageId>(std::begin(kAllMessageIds), std::end(kAllMessageIds)));
  data.mCommands = StandardCommandTable();
  data.mConfig.mWidth = 320;
  data.mConfig.mHeight = 240;
  data.mConfig.mTitle = "os utility";
  data.mConfig.mWindowStyle = 1;
  for (uint16_t number : {kSubCommand, kRunRequest, kRunCount}) data.mDefinitions.push_back(DefineVariable(number, 1, {}));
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
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  AddScript(data, code, "main");
  return data;
}

std::string Utf8(const std::string& cp932) { return ConvertCp932ToUtf8(cp932); }

// Waits on a thread that does not run the game (the player's).
bool WaitFor(const std::function<bool()>& done, uint32_t limitMs = kLimitMs) {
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

KeyStrokes Typed(const std::string& ascii) {
  KeyStrokes keys;
  for (char letter : ascii) keys.push_back({static_cast<unsigned long>(letter)});
  return keys;
}

KeyStrokes operator+(KeyStrokes first, const KeyStrokes& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Two texts the same, or where they part.
testing::AssertionResult SameText(const std::string& answer, const std::string& expected) {
  if (answer == expected) return testing::AssertionSuccess();
  const auto differ = std::mismatch(answer.begin(), answer.end(), expected.begin(), expected.end());
  const size_t same = static_cast<size_t>(differ.first - answer.begin());
  return testing::AssertionFailure() << answer.size() << " bytes in place of " << expected.size()
                                     << "; they differ from byte " << same << ": \"" << answer.substr(same, 16)
                                     << "\" in place of \"" << expected.substr(same, 16) << "\"";
}

KeyStrokes TypedCharacters(const std::vector<uint32_t>& codePoints) {
  KeyStrokes keys;
  for (uint32_t codePoint : codePoints) keys.push_back({X11Session::CharacterKeysym(codePoint)});
  return keys;
}

class OsUtilityOnScreenTest : public testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why, kScreen)) GTEST_SKIP() << why;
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
    ASSERT_TRUE(RunLoopUntil([&] { return x11.IsMapped(game) && object->mActive != 0; }, 10000))
        << "the game's window did not come up with the keyboard";
    if (menuBar) {
      ASSERT_TRUE(RunLoopUntil([] { return g_AttachedMenuBar != nullptr; }, 5000));
    }
    ASSERT_TRUE(RunLoopUntil([&] { return x11.IsWithin(x11.FocusedWindow(), game); }, 5000));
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
    EXPECT_TRUE(WaitFor([&] { return x11.IsWithin(x11.FocusedWindow(), shown); }, 5000))
        << "the dialog has no keyboard: " << x11.FocusedWindow() << " has it";
    // Its buttons are on the screen, where no window manager keeps it.
    std::vector<int> place = x11.Geometry(shown);
    EXPECT_TRUE(place.size() == 4 && place[0] >= 0 && place[1] >= 0 && place[0] + place[2] <= kScreenWidth &&
                place[1] + place[3] <= kScreenHeight)
        << "the dialog is not within the screen: " << testing::PrintToString(place);
    // A person sees the dialog drawn before typing into it.
    EXPECT_TRUE(x11.WaitUntilStill(shown, kSettleMs, kLimitMs)) << "the dialog never settled";
    for (const std::vector<unsigned long>& stroke : keys) x11.PressKeys(stroke);
    if (!WaitFor([&] { return !x11.IsMapped(shown); }, 5000)) {
      ADD_FAILURE() << "the keys did not close the dialog";
      x11.DestroyPlainWindow(shown);
    }
  }

  X11Session x11;
  TempFolder folder{false};
  uint64_t game = 0;
  GtkClipboard* dialogClipboard = nullptr;
};

struct ChooserCase {
  const char* mName;
  int64_t mSubCommand;
  std::string mS1;
  std::string mS2;
  KeyStrokes mKeys;
  // The chosen path, relative to the game folder (Shift-JIS); none: the
  // chooser was cancelled.
  std::optional<std::string> mChosen;
  // The script's OUT after a cancel.
  std::string mCancelled;
};

TEST_P(OsUtilityOnScreenTest, ChoosersBelongToTheGameWindowAndAnswerFromTheKeyboard) {
  const std::string kSaveTitle = Utf8("保存する場所を指定してください。");
  // Where the choosers start: a folder with a Japanese name, which comes
  // back in Shift-JIS.
  const std::string kPlace = "保存";
  ASSERT_TRUE(std::filesystem::create_directories(folder.Path() + "/" + Utf8(kPlace) + "/sub"));
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  // The save choosers start in the current folder.
  SetArguments(kPlace, "");
  RunSubCommand(32, kRunForText);

  const ChooserCase cases[] = {
      // The name typed over the one the script gave, whose part before the
      // extension the chooser selects.
      {"PNG, a name and Enter", 26, "shot.png", "", Typed("ab") + KeyStrokes{{XK_Return}}, kPlace + "/ab.png", ""},
      {"BMP, Escape", 25, "shot.bmp", "", {{XK_Escape}}, std::nullopt, "unchanged"},
      {"folder, a name and Enter", 21000, kPlace, "Pick", KeyStrokes{{XK_Control_L, XK_l}} + Typed("sub") + KeyStrokes{{XK_Return}}, kPlace + "/sub",
       ""},
      {"folder, Escape", 21000, kPlace, "Pick", {{XK_Escape}}, std::nullopt, ""},
  };
  for (const ChooserCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    SetArguments(entry.mS1, entry.mS2);
    SetStringElement(kTextArguments, kTextOut, "unchanged");
    const std::string title = entry.mSubCommand == 21000 ? Utf8(entry.mS2) : kSaveTitle;
    RunSubCommand(entry.mSubCommand, kRunForText, [&] { AnswerDialog(title, entry.mKeys); });
    std::string out = TextVar(kTextArguments, kTextOut);
    if (entry.mChosen) {
      EXPECT_EQ(out, ConvertUtf8ToCp932(folder.Path() + "/" + Utf8(*entry.mChosen))) << Utf8(out);
    } else {
      EXPECT_EQ(out, entry.mCancelled);
    }
    EXPECT_TRUE(RunLoopUntil([&] { return x11.FocusedWindow() == game; }, 5000)) << "the keyboard is not back";
  }
}

// The edit dialog: its lines end in CR LF both ways (a CR LF given to it is
// one line end, and the Enter typed in it gives one), and Escape is its
// Cancel button.
TEST_P(OsUtilityOnScreenTest, EditDialogLinesEndInCrLfAndEscapeCancels) {
  const std::string kTitle = Utf8("編集");
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  {
    SCOPED_TRACE("lines typed, then OK");
    SetArguments("x\r\ny", "");
    const KeyStrokes keys = KeyStrokes{{XK_Control_L, XK_End}, {XK_Return}} + Typed("ab") +
                            KeyStrokes{{XK_Control_L, XK_Tab}, {XK_Return}};
    RunSubCommand(10201, kRunForNumber, [&] { AnswerDialog(kTitle, keys); });
    EXPECT_EQ(IntVar(kNumberArguments, kNumberOut), 1) << "OK";
    RunSubCommand(10205, kRunForText);
    EXPECT_EQ(TextVar(kTextArguments, kTextOut), "x\r\ny\r\nab");
  }
  {
    SCOPED_TRACE("Escape");
    SetArguments("z", "");
    RunSubCommand(10201, kRunForNumber, [&] { AnswerDialog(kTitle, {{XK_Escape}}); });
    EXPECT_EQ(IntVar(kNumberArguments, kNumberOut), 0) << "Cancel";
    RunSubCommand(10205, kRunForText);
    EXPECT_EQ(TextVar(kTextArguments, kTextOut), "x\r\ny\r\nab") << "the last text stays";
  }
  EXPECT_TRUE(RunLoopUntil([&] { return x11.FocusedWindow() == game; }, 5000)) << "the keyboard is not back";
}

// The edit dialog's limit (256 bytes) holds back what the player types, not
// the text the script gave it: a longer text comes back whole when OK is
// pressed, with keys typed into it refused and keys that shorten it taken;
// typing into a shorter text stops at the limit wherever the caret is. A
// text left untouched comes back byte for byte (its bare line feeds too); a
// text the player changed comes back with CR LF line ends.
TEST_P(OsUtilityOnScreenTest, EditDialogLimitsTypingNotTheGivenText) {
  const std::string kTitle = Utf8("編集");
  // 1,000 bytes: lines of digits and double-byte characters (some with '\'
  // as their second byte), then letters.
  const std::string line =
      "0123456789\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8"
      "\x95\x5C\x83\x5C\x94\x5C\x82\xA9\x82\xAB\r\n";
  std::string given;
  while (given.size() + line.size() <= 1000) given += line;
  given.resize(1000, 'z');
  const std::string shortText(254, 'a');
  // OK from the keyboard: the keyboard out of the text to the OK button,
  // then Enter.
  const KeyStrokes ok = {{XK_Control_L, XK_Tab}, {XK_Return}};
  struct LimitCase {
    const char* mName;
    std::string mGiven;
    KeyStrokes mKeys;
    std::string mExpected;
    std::string mClipboard = {};  // UTF-8
  };
  const LimitCase cases[] = {
      {"a long text, untouched", given, ok, given},
      {"a long text, a letter and a line typed at its end", given,
       KeyStrokes{{XK_Control_L, XK_End}} + Typed("x") + KeyStrokes{{XK_Return}} + ok, given},
      {"a long text, its last letter taken away, then a letter typed", given,
       KeyStrokes{{XK_Control_L, XK_End}, {XK_BackSpace}} + Typed("x") + ok, given.substr(0, 999)},
      {"a short text, three letters typed before it", shortText,
       KeyStrokes{{XK_Control_L, XK_Home}} + Typed("xyz") + ok, "xy" + shortText},
      // Each line end pasted takes two bytes (CR LF).
      {"lines pasted after a short text: what fits goes in", std::string(249, 'a'),
       KeyStrokes{{XK_Control_L, XK_End}, {XK_Control_L, XK_v}} + ok, std::string(249, 'a') + "x\r\ny\r\nz",
       "x\ny\nzzz"},
      // 0x87 0x90 is a character that Unicode has under another code too:
      // taken through the dialog's text it would come back as 0x81 0xE0.
      {"bare line feeds, untouched", "x\n\x87\x90\r\nz\n", ok, "x\n\x87\x90\r\nz\n"},
      {"bare line feeds, a letter typed at the end", "x\ny\r\nz", KeyStrokes{{XK_Control_L, XK_End}} + Typed("q") + ok,
       "x\r\ny\r\nzq"},
  };
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  for (const LimitCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    if (!entry.mClipboard.empty()) {
      ASSERT_NO_FATAL_FAILURE(CopyForTheDialogs(entry.mClipboard));
    }
    SetArguments(entry.mGiven, "");
    SetNumberElement(kNumberArguments, kNumberOut, -1);
    RunSubCommand(10201, kRunForNumber, [&] { AnswerDialog(kTitle, entry.mKeys); });
    EXPECT_EQ(IntVar(kNumberArguments, kNumberOut), 1) << "OK";
    RunSubCommand(10205, kRunForText);
    EXPECT_TRUE(SameText(TextVar(kTextArguments, kTextOut), entry.mExpected));
  }
}

// The input dialog's maximum length (10 here) holds back what the player
// types or pastes, counted in Shift-JIS bytes, and not the default text the
// script gave it: a longer default comes back whole when OK is pressed, keys
// typed into it are refused and keys that shorten it taken; a Japanese
// character takes two bytes, and one that would straddle the limit stays
// out whole. A paste puts in the clipboard's first line (a CR or an LF ends
// it), as far as the limit lets it.
TEST_P(OsUtilityOnScreenTest, InputDialogLimitsTypingNotTheDefaultText) {
  const std::string kCaption = "Name";
  // The caret stands before the default text when the dialog comes, with
  // nothing selected: End puts it after the text. Enter is OK.
  const KeyStrokes end = {{XK_End}};
  const KeyStrokes ok = {{XK_Return}};
  const std::string longer = "abcdefghij0123";
  const uint32_t kA = 0x3042;  // あ, 0x82 0xA0 in Shift-JIS
  const uint32_t kI = 0x3044;  // い
  struct InputCase {
    const char* mName;
    std::string mDefault;
    KeyStrokes mKeys;
    std::string mExpected;
    std::string mClipboard = {};  // UTF-8
  };
  const InputCase cases[] = {
      {"a longer default, untouched", longer, ok, longer},
      {"a letter typed at once goes before the default and replaces none of it", "abcdefg", Typed("z") + ok,
       "zabcdefg"},
      {"a longer default, a letter typed at its end, its last taken away, another typed", longer,
       end + Typed("x") + KeyStrokes{{XK_BackSpace}} + Typed("y") + ok, longer.substr(0, 13)},
      {"Japanese typed after a shorter default", "abcdefg", end + TypedCharacters({kA, kI}) + Typed("z") + ok,
       "abcdefg\x82\xA0z"},
      {"a text pasted before a shorter default: what fits goes in", "abcdefg",
       KeyStrokes{{XK_Home}, {XK_Control_L, XK_v}} + ok, "01abcdefg", "01\xE3\x81\x82\xE3\x81\x84"},
      {"lines pasted: the first, to its CR LF", "ab", end + KeyStrokes{{XK_Control_L, XK_v}} + ok, "abcd",
       "cd\r\nef"},
      {"lines pasted: the first, to its CR", "ab", end + KeyStrokes{{XK_Control_L, XK_v}} + ok, "abcd", "cd\ref"},
      {"lines pasted: the first, to its LF, where the limit lets more in", "abcde",
       end + KeyStrokes{{XK_Control_L, XK_v}} + ok, "abcde01", "01\nxyz"},
  };
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  for (const InputCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    if (!entry.mClipboard.empty()) {
      ASSERT_NO_FATAL_FAILURE(CopyForTheDialogs(entry.mClipboard));
    }
    SetArguments(entry.mDefault, kCaption, {10});
    SetNumberElement(kNumberArguments, kNumberOut, -1);
    RunSubCommand(0, kRunInputDialog, [&] { AnswerDialog(kCaption, entry.mKeys); });
    EXPECT_EQ(IntVar(kNumberArguments, kNumberOut), 1) << "OK";
    EXPECT_TRUE(SameText(TextVar(kTextArguments, kTextOut), entry.mExpected));
  }
  EXPECT_TRUE(RunLoopUntil([&] { return x11.FocusedWindow() == game; }, 5000)) << "the keyboard is not back";
}

// The script's edit control in the game window (a game with a menu bar):
// a click into it gives it the keyboard and is not the game's click; a
// click beside it leaves the keyboard with it, as with an edit control in a
// window; the script's focus sub-commands still give and take the keyboard;
// and while a menu is open its clicks and keys are the menu's.
TEST_P(OsUtilityOnScreenTest, EditControlTakesTheKeyboardWhenClicked) {
  ASSERT_NO_FATAL_FAILURE(StartGame(true));
  auto pump = [] { RunLoopPass(); };
  // What a click or a key brings comes within a few passes of the loop.
  auto settle = [] { RunLoopUntil([] { return false; }, 150); };
  auto type = [&](const std::string& letters) {
    for (const std::vector<unsigned long>& stroke : Typed(letters)) x11.PressKeys(stroke, pump);
    settle();
  };
  auto controlText = [&] {
    RunSubCommand(10105, kRunForText);
    return TextVar(kTextArguments, kTextOut);
  };
  const std::vector<int> window = x11.Geometry(game);
  ASSERT_EQ(window.size(), 4u);
  // The control at (20, 40), 160 x 24, in the window's picture, which starts
  // below the menu bar's band.
  SetArguments("ab", "", {20, 40, 160, 24});
  RunSubCommand(10102, kRunForText);
  {
    SCOPED_TRACE("where the control is drawn");
    // Read back from the server: the control's grey frame, 160 x 24, stands
    // where the script put it in the picture, below the band.
    constexpr uint32_t kFrame = 0x808080;
    constexpr uint32_t kInside = 0xFFFFFF;
    const int width = window[2];
    const int height = window[3];
    std::vector<uint32_t> shown;
    auto at = [&](int x, int y) { return shown[static_cast<size_t>(y * width + x)]; };
    // The top of a frame whose left edge is at x = 20, or -1.
    auto frameTop = [&] {
      if (shown.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return -1;
      for (int top = 0; top + 24 <= height; ++top) {
        bool frame = true;
        for (int x = 20; x < 180 && frame; ++x) frame = at(x, top) == kFrame && at(x, top + 23) == kFrame;
        for (int y = top; y < top + 24 && frame; ++y) frame = at(20, y) == kFrame && at(179, y) == kFrame;
        if (frame && at(170, top + 12) == kInside) return top;
      }
      return -1;
    };
    EXPECT_TRUE(RunLoopUntil(
        [&] {
          shown = x11.ReadPixels(game, width, height);
          return frameTop() == kMenuBandHeight + 40;
        },
        5000))
        << "the control's frame is drawn with its top at " << frameTop() << " in the window, not at "
        << kMenuBandHeight + 40;
  }
  auto click = [&](int x, int y) {
    x11.ClickAt(window[0] + x, window[1] + y, pump);
    settle();
  };
  auto clickControl = [&] { click(60, kMenuBandHeight + 52); };
  int titleLeft = 0;
  int titleRight = 0;
  ASSERT_TRUE(MenuBandTitleSpan(g_AttachedMenuBar, 0, &titleLeft, &titleRight));
  auto openMenu = [&] {
    click((titleLeft + titleRight) / 2, kMenuBandHeight / 2);
    ASSERT_TRUE(RunLoopUntil([] { return IsMenuSessionOpen(); }, 3000)) << "the menu did not open";
  };

  {
    SCOPED_TRACE("keys before any click");
    type("x");
    EXPECT_EQ(controlText(), "ab");
  }
  {
    SCOPED_TRACE("a click into the control");
    g_LastMouseButton = 0;
    clickControl();
    EXPECT_EQ(g_LastMouseButton, 0u) << "the click into the control reached the game";
    type("cd");
    EXPECT_EQ(controlText(), "abcd");
  }
  {
    SCOPED_TRACE("a click beside the control");
    click(200, 150);
    EXPECT_EQ(g_LastMouseButton, 1u) << "the game's click";
    type("e");
    EXPECT_EQ(controlText(), "abcde");
  }
  {
    SCOPED_TRACE("keys while a menu is open");
    ASSERT_NO_FATAL_FAILURE(openMenu());
    type("x");
    x11.PressKeys({XK_Escape}, pump);
    EXPECT_TRUE(RunLoopUntil([] { return !IsMenuSessionOpen(); }, 3000)) << "Escape did not close the menu";
    EXPECT_EQ(controlText(), "abcde");
    type("f");
    EXPECT_EQ(controlText(), "abcdef");
  }
  {
    SCOPED_TRACE("the script takes the keyboard away");
    RunSubCommand(20006, kRunForText);
    type("x");
    EXPECT_EQ(controlText(), "abcdef");
  }
  {
    SCOPED_TRACE("a click into the control while a menu is open closes the menu");
    ASSERT_NO_FATAL_FAILURE(openMenu());
    clickControl();
    EXPECT_TRUE(RunLoopUntil([] { return !IsMenuSessionOpen(); }, 3000)) << "the menu stayed open";
    type("x");
    EXPECT_EQ(controlText(), "abcdef");
    clickControl();
    type("g");
    EXPECT_EQ(controlText(), "abcdefg");
  }
  EXPECT_TRUE(x11.IsWithin(x11.FocusedWindow(), game)) << "the game lost the keyboard";
}

// The script's edit control holds back what the player types or pastes past
// its 256 bytes, and not the text the script sets, at the creation or
// later: a read gives the set text (up to the read's own 259 bytes), keys
// typed into a longer text are refused and keys that shorten it taken; a
// Japanese character takes two bytes, and one that would straddle the limit
// stays out whole; a paste puts in what fits of the clipboard's first line.
TEST_P(OsUtilityOnScreenTest, EditControlLimitsTypingNotTheScriptsText) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  auto pump = [] { RunLoopPass(); };
  // What a key brings comes within a few passes of the loop.
  auto settle = [] { RunLoopUntil([] { return false; }, 150); };
  const std::string kA = "\x82\xA0";  // あ
  const std::string longer = std::string(250, 'k') + kA + kA + kA + kA;  // 258 bytes
  const KeyStrokes home = {{XK_Home}};
  const KeyStrokes end = {{XK_End}};
  const KeyStrokes paste = {{XK_Control_L, XK_v}};
  struct ControlCase {
    const char* mName;
    int64_t mSetBy;  // 10102 (the creation) or 10104
    std::string mText;
    KeyStrokes mKeys;
    std::string mExpected;
    std::string mClipboard = {};  // Shift-JIS
  };
  const ControlCase cases[] = {
      {"300 bytes set at the creation", 10102, std::string(300, 'k'), {}, std::string(259, 'k')},
      {"258 bytes set later, letters typed before and after them", 10104, longer,
       home + Typed("x") + end + Typed("x"), longer},
      {"258 bytes, two characters taken away, three letters typed", 10104, longer,
       end + KeyStrokes{{XK_BackSpace}, {XK_BackSpace}} + Typed("xyz"), std::string(250, 'k') + kA + kA + "xy"},
      {"Japanese typed after 253 bytes", 10104, std::string(253, 'k'),
       end + TypedCharacters({0x3042, 0x3044}) + Typed("z"), std::string(253, 'k') + kA + "z"},
      {"lines pasted after 250 bytes", 10104, std::string(250, 'k'), end + paste, std::string(250, 'k') + "012345",
       "0123456789\r\nsecond line"},
      {"lines pasted into a short text: the first", 10102, "k", end + paste, "kab", "ab\ncd"},
  };
  for (const ControlCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    if (!entry.mClipboard.empty()) {
      ASSERT_TRUE(SetPlatformClipboardText(entry.mClipboard));
    }
    SetArguments(entry.mSetBy == 10102 ? entry.mText : "", "", {20, 40, 160, 24});
    RunSubCommand(10102, kRunForText);
    if (entry.mSetBy == 10104) {
      SetArguments(entry.mText, "");
      RunSubCommand(10104, kRunForText);
    }
    RunSubCommand(20005, kRunForText);
    for (const std::vector<unsigned long>& stroke : entry.mKeys) x11.PressKeys(stroke, pump);
    settle();
    RunSubCommand(10105, kRunForText);
    EXPECT_TRUE(SameText(TextVar(kTextArguments, kTextOut), entry.mExpected));
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OsUtilityOnScreenTest, testing::ValuesIn(kDesktops), DesktopName);

}  // namespace
