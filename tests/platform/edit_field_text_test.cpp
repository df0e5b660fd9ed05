// The one-line edit field's text as the player's keys and clicks change it:
// the caret and the selection (by Shift with the arrows, Home and End, by
// clicks, drags and double clicks), typing, erasing, cut, copy and paste
// over the selection, one step of undo, the limit on what the player brings
// in, the view scrolled to keep the caret in it, and text composed by an
// input method. No step splits a double-byte character.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/edit_field_text.h"

namespace {

// One thing the player does; the clipboard is the test's own.
using Action = std::function<void(EditFieldText&, std::string& clipboard)>;

Action Type(const std::string& text) {
  return [text](EditFieldText& field, std::string&) { TypeEditText(field, text); };
}
Action Key(EditStep step) {
  return [step](EditFieldText& field, std::string&) { MoveEditCaret(field, step, false); };
}
Action ShiftKey(EditStep step) {
  return [step](EditFieldText& field, std::string&) { MoveEditCaret(field, step, true); };
}
Action Click(int x) {
  return [x](EditFieldText& field, std::string&) { ClickEditText(field, x, false); };
}
Action ShiftClick(int x) {
  return [x](EditFieldText& field, std::string&) { ClickEditText(field, x, true); };
}
Action DoubleClick(int x) {
  return [x](EditFieldText& field, std::string&) { SelectEditWordAt(field, x); };
}
Action Drag(int x) {
  return [x](EditFieldText& field, std::string&) { DragEditCaret(field, x); };
}
const Action kBackspace = [](EditFieldText& field, std::string&) { EraseEditBackward(field); };
const Action kDelete = [](EditFieldText& field, std::string&) { EraseEditForward(field); };
const Action kUndo = [](EditFieldText& field, std::string&) { UndoEditChange(field); };
// Copy leaves the clipboard alone when nothing is selected, as the keys do.
const Action kCopy = [](EditFieldText& field, std::string& clipboard) {
  if (!EditSelectedText(field).empty()) clipboard = EditSelectedText(field);
};
const Action kCut = [](EditFieldText& field, std::string& clipboard) {
  if (!EditSelectedText(field).empty()) clipboard = CutEditSelection(field);
};
const Action kPaste = [](EditFieldText& field, std::string& clipboard) { PasteEditText(field, clipboard); };
Action SetClipboard(const std::string& text) {
  return [text](EditFieldText&, std::string& clipboard) { clipboard = text; };
}
Action Compose(const std::string& text, size_t caret) {
  return [text, caret](EditFieldText& field, std::string&) { SetEditComposition(field, text, caret); };
}

const EditStep kLeft = EditStep::kCharacterLeft;
const EditStep kRight = EditStep::kCharacterRight;
const EditStep kHome = EditStep::kHome;
const EditStep kEnd = EditStep::kEnd;

// Shift-JIS characters. 亜's second byte, 0x9F, is also a first byte.
const std::string kA = "\x82\xA0";  // あ
const std::string kI = "\x82\xA2";  // い
const std::string kAsia = "\x88\x9F";  // 亜
const std::string kKanji9F40 = "\x9F\x40";  // a character whose first byte is 0x9F
const std::string kWideSpace = "\x81\x40";

struct EditCase {
  const char* mName;
  std::string mText;  // set before the actions, as a script sets it
  size_t mLimit;
  int mViewWidth;
  std::vector<Action> mActions;
  std::string mExpectedText;
  size_t mAnchor;
  size_t mCaret;
  int mScroll;
  std::string mClipboard;
  std::string mShown = {};  // when not empty: what the field shows
};

void PrintTo(const EditCase& entry, std::ostream* out) { *out << entry.mName; }

// A single-byte character is 7 pixels wide, a double-byte one 14; a click at
// x lands on the nearest boundary (one at 7 for x up to 10, one at 14 from
// x = 11).
const EditCase kCases[] = {
    // The caret and the selection by keys.
    {"ShiftLeftSelectsBackFromTheEnd", "abcd", 256, 100, {ShiftKey(kLeft), ShiftKey(kLeft)}, "abcd", 4, 2, 0, ""},
    {"ArrowWithoutShiftDropsTheSelectionAndStepsFromTheCaret", "abcd", 256, 100,
     {ShiftKey(kHome), Key(kRight)}, "abcd", 1, 1, 0, ""},
    {"ShiftEndFromTheMiddle", "abcd", 256, 100, {Key(kHome), Key(kRight), ShiftKey(kEnd)}, "abcd", 1, 4, 0, ""},
    {"StepsByWords", "one two  three", 256, 200,
     {Key(kHome), Key(EditStep::kWordRight), Key(EditStep::kWordRight), ShiftKey(EditStep::kWordLeft)},
     "one two  three", 9, 4, 0, ""},
    {"DoubleByteCharactersAreStepsOfTwoBytes", "a" + kA + "b", 256, 100,
     {Key(kLeft), Key(kLeft), ShiftKey(kRight), kCopy}, "a" + kA + "b", 1, 3, 0, kA},
    {"ASecondByteThatLooksLikeAFirstByteIsNotABoundary", kAsia + "a" + kKanji9F40, 256, 100,
     {Key(kLeft), Key(kLeft), ShiftKey(kLeft), kCopy, kDelete}, "a" + kKanji9F40, 0, 0, 0, kAsia},

    // Typing and erasing replace the selection.
    {"TypingReplacesTheSelection", "abc", 256, 100, {ShiftKey(kHome), Type("x")}, "x", 1, 1, 0, ""},
    {"BackspaceTakesTheSelection", "abcd", 256, 100, {Key(kHome), Key(kRight), ShiftKey(kEnd), kBackspace}, "a", 1,
     1, 0, ""},
    {"DeleteTakesTheSelection", "abcd", 256, 100, {ShiftKey(kLeft), ShiftKey(kLeft), kDelete}, "ab", 2, 2, 0, ""},
    {"BackspaceTakesAWholeDoubleByteCharacter", "a" + kA, 256, 100, {kBackspace}, "a", 1, 1, 0, ""},
    {"DeleteTakesAWholeDoubleByteCharacter", kA + "b", 256, 100, {Key(kHome), kDelete}, "b", 0, 0, 0, ""},

    // Cut, copy and paste.
    {"CopyLeavesTheText", "abc", 256, 100, {ShiftKey(kLeft), kCopy}, "abc", 3, 2, 0, "c"},
    {"CopyOfNothingLeavesTheClipboard", "abc", 256, 100, {SetClipboard("old"), kCopy}, "abc", 3, 3, 0, "old"},
    {"CutTakesTheSelection", "abcd", 256, 100, {Key(kLeft), ShiftKey(kLeft), ShiftKey(kLeft), kCut}, "ad", 1, 1, 0,
     "bc"},
    {"PasteReplacesTheSelectionWithTheFirstLine", "abc", 256, 100,
     {SetClipboard("XY\r\nZ"), ShiftKey(kLeft), kPaste}, "abXY", 4, 4, 0, "XY\r\nZ"},
    {"CutThenPasteMovesText", "one two", 256, 100,
     {ShiftKey(EditStep::kWordLeft), kCut, Key(kHome), kPaste}, "twoone ", 3, 3, 0, "two"},

    // The limit holds back what is typed and pasted.
    {"TypingStopsAtTheLimit", "abcd", 5, 100, {Type(kA), Type("e"), Type("f")}, "abcde", 5, 5, 0, ""},
    {"ACharacterThatWouldStraddleTheLimitLeavesTheSelection", "abcd", 4, 100, {ShiftKey(kLeft), Type(kA)}, "abcd",
     4, 3, 0, ""},
    {"TheSelectionMakesRoom", "abcd", 4, 100, {ShiftKey(kLeft), Type("x")}, "abcx", 4, 4, 0, ""},
    {"PasteStopsAtTheLimitOnABoundary", "ab", 5, 100, {SetClipboard("cd" + kA), kPaste}, "abcd", 4, 4, 0,
     "cd" + kA},
    {"ALongerSetTextStaysAndMayBeShortened", "abcdef", 3, 100, {Type("x"), kBackspace}, "abcde", 5, 5, 0, ""},

    // Clicks, drags and double clicks.
    {"AClickGoesToTheNearestBoundary", "abcdef", 256, 100, {Click(10)}, "abcdef", 1, 1, 0, ""},
    {"AClickPastTheMiddleGoesToTheNextBoundary", "abcdef", 256, 100, {Click(11)}, "abcdef", 2, 2, 0, ""},
    {"AClickPastTheTextGoesToItsEnd", "abc", 256, 100, {Key(kHome), Click(90)}, "abc", 3, 3, 0, ""},
    {"AClickOnADoubleByteCharacter", kA + kI, 256, 100, {Click(6)}, kA + kI, 0, 0, 0, ""},
    {"AClickOnADoubleByteCharactersRightHalf", kA + kI, 256, 100, {Click(8)}, kA + kI, 2, 2, 0, ""},
    {"ADragSelects", "abcdef", 256, 100, {Click(3), Drag(24)}, "abcdef", 0, 3, 0, ""},
    {"ADragLeftwards", "abcdef", 256, 100, {Click(28), Drag(0)}, "abcdef", 4, 0, 0, ""},
    {"AShiftClickExtends", "abcdef", 256, 100, {Click(7), ShiftClick(28)}, "abcdef", 1, 4, 0, ""},
    {"ADoubleClickSelectsAWordAndTheBlanksAfterIt", "one two  three", 256, 200, {DoubleClick(38)},
     "one two  three", 4, 9, 0, ""},
    {"ADoubleClickOnMarks", "a,,b", 256, 100, {DoubleClick(10)}, "a,,b", 1, 3, 0, ""},
    {"ADoubleClickOnJapanese", kA + kI + kWideSpace + "ab", 256, 100, {DoubleClick(20)},
     kA + kI + kWideSpace + "ab", 0, 6, 0, ""},
    {"ADragAfterADoubleClickGoesByWords", "one two  three", 256, 200, {DoubleClick(38), Drag(70)},
     "one two  three", 4, 14, 0, ""},
    {"ADragLeftAfterADoubleClickKeepsTheWord", "one two  three", 256, 200, {DoubleClick(38), Drag(3)},
     "one two  three", 9, 0, 0, ""},
    {"ADoubleClickOnNothing", "", 256, 100, {DoubleClick(5)}, "", 0, 0, 0, ""},

    // One step of undo; a second undo takes the first back.
    {"UndoTakesBackWhatWasTyped", "", 256, 100, {Type("a"), Type("b"), Type("c"), kUndo}, "", 0, 0, 0, ""},
    {"ASecondUndoTakesTheFirstBack", "", 256, 100, {Type("a"), Type("b"), kUndo, kUndo}, "ab", 0, 2, 0, ""},
    {"UndoSelectsWhatItBringsBack", "hello", 256, 100, {ShiftKey(kHome), kDelete, kUndo}, "hello", 0, 5, 0, ""},
    {"BackspacesAreOneStep", "abcd", 256, 100, {kBackspace, kBackspace, kUndo}, "abcd", 2, 4, 0, ""},
    {"TypingOverASelectionIsOneStep", "abc", 256, 100, {ShiftKey(kHome), Type("x"), Type("y"), kUndo}, "abc", 0, 3,
     0, ""},
    {"AMovedCaretStartsAStep", "", 256, 100, {Type("a"), Key(kLeft), Type("b"), kUndo}, "a", 0, 0, 0, ""},
    {"APasteIsAStepOfItsOwn", "", 256, 100, {SetClipboard("bc"), Type("a"), kPaste, kUndo}, "a", 1, 1, 0, "bc"},
    {"ACutIsUndone", "abc", 256, 100, {ShiftKey(kLeft), kCut, kUndo}, "abc", 2, 3, 0, "c"},
    {"NothingToUndoAfterTheScriptSetTheText", "abc", 256, 100, {kUndo}, "abc", 3, 3, 0, ""},

    // The view scrolls with the caret: 50 pixels hold seven characters.
    {"ASetTextShowsItsEnd", "abcdefghij", 256, 50, {}, "abcdefghij", 10, 10, 21, ""},
    {"TypingPastTheRightEdgeScrolls", "", 256, 50, {Type("abcdefghij")}, "abcdefghij", 10, 10, 21, ""},
    {"HomeScrollsBack", "abcdefghij", 256, 50, {Key(kHome)}, "abcdefghij", 0, 0, 0, ""},
    {"EndScrollsAgain", "abcdefghij", 256, 50, {Key(kHome), Key(kEnd)}, "abcdefghij", 10, 10, 21, ""},
    {"ArrowsScrollOnlyAsFarAsTheCaretNeeds", "abcdefghij", 256, 50,
     {Key(kHome), Key(kRight), Key(kRight), Key(kRight), Key(kRight), Key(kRight), Key(kRight), Key(kRight),
      Key(kRight)},
     "abcdefghij", 8, 8, 7, ""},
    {"ErasingAtTheEndLeavesNoBlankAtTheRight", "abcdefghij", 256, 50, {kBackspace}, "abcdefghi", 9, 9, 14, ""},
    {"AClickInAScrolledView", "abcdefghij", 256, 50, {Click(0)}, "abcdefghij", 3, 3, 21, ""},
    {"ADragPastTheLeftEdgeScrolls", "abcdefghij", 256, 50, {Click(49), Drag(-30)}, "abcdefghij", 10, 0, 0, ""},

    // An input method's composition is shown in place of the selection,
    // and goes in as typed text.
    {"ACompositionIsShownInPlaceOfTheSelection", "abc", 256, 100, {ShiftKey(kLeft), Compose(kA, 2)}, "abc", 3, 2, 0,
     "", "ab" + kA},
    {"ACompositionScrollsTheView", "abcdefg", 256, 50, {Compose(kA + kI, 4)}, "abcdefg", 7, 7, 28, "",
     "abcdefg" + kA + kI},
    {"ACompositionEnded", "abc", 256, 100, {Compose(kA, 2), Compose("", 0)}, "abc", 3, 3, 0, "", "abc"},
    {"ACompositionTypedIn", "abc", 256, 100, {ShiftKey(kLeft), Compose(kA, 2), Compose("", 0), Type(kA)},
     "ab" + kA, 4, 4, 0, "", "ab" + kA},
};

class EditFieldTextTest : public testing::TestWithParam<EditCase> {};

TEST_P(EditFieldTextTest, KeysAndClicks) {
  const EditCase& entry = GetParam();
  EditFieldText field = MakeEditFieldText(entry.mText, entry.mLimit, entry.mViewWidth);
  std::string clipboard;
  for (const Action& action : entry.mActions) action(field, clipboard);
  EXPECT_EQ(field.mText, entry.mExpectedText);
  EXPECT_EQ(field.mAnchor, entry.mAnchor);
  EXPECT_EQ(field.mCaret, entry.mCaret);
  EXPECT_EQ(field.mScroll, entry.mScroll);
  EXPECT_EQ(clipboard, entry.mClipboard);
  if (!entry.mShown.empty()) {
    EXPECT_EQ(ShowEditText(field).mText, entry.mShown);
  }
  // Wherever the actions left it, the caret is drawn inside the text area.
  EXPECT_GE(EditCaretX(field), 0);
  EXPECT_LT(EditCaretX(field), entry.mViewWidth);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditFieldTextTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.mName); });

// The composition's caret stays on a character boundary, and the caret the
// field shows is in the composition.
TEST(EditFieldCompositionTest, CaretStaysOnACharacterBoundary) {
  EditFieldText field = MakeEditFieldText("ab", 256, 100);
  SetEditComposition(field, kA + kI, 3);
  EXPECT_EQ(field.mCompositionCaret, 2u);
  EditShownText shown = ShowEditText(field);
  EXPECT_EQ(shown.mCaret, 4u);
  EXPECT_EQ(shown.mComposedFrom, 2u);
  EXPECT_EQ(shown.mComposedTo, 6u);
  EXPECT_EQ(EditCaretX(field), 7 * 2 + 14);
}

}  // namespace
