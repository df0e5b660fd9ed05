// The OS utility command's dialogs and its edit control, and the message
// box command's input dialog, as a player meets them on an X server, bare
// and under openbox: the game's script opens a save or folder chooser, the
// edit dialog or the input dialog, which must be the game window's
// (transient for it, read from the server) and have the keyboard; keys
// typed as a person types them answer it, and the script reads the answer.
// The edit control in the game window: edit_control_on_screen_test.cpp.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "oscmd/os_utility_on_screen.h"

namespace {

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
    EXPECT_TRUE(RunLoopUntil([&] { return x11.FocusedWindow() == game; }, kLimitMs)) << "the keyboard is not back";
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
  EXPECT_TRUE(RunLoopUntil([&] { return x11.FocusedWindow() == game; }, kLimitMs)) << "the keyboard is not back";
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
  EXPECT_TRUE(RunLoopUntil([&] { return x11.FocusedWindow() == game; }, kLimitMs)) << "the keyboard is not back";
}

INSTANTIATE_TEST_SUITE_P(Desktops, OsUtilityOnScreenTest, testing::ValuesIn(kDesktops), DesktopName);

}  // namespace
