// The one-line edit field's text as the player's keys and clicks change it:
// the caret and the selection (by Shift with the arrows, Home and End, by
// clicks, drags and double clicks), typing, erasing, cut, copy and paste
// over the selection, one step of undo, the limit on what the player brings
// in, the view scrolled to keep the caret in it, and text composed by an
// input method. No step splits a double-byte character.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/edit_field_text.h"
#include "platform/sjis_chars.h"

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
const Action kEnter = [](EditFieldText& field, std::string&) { ScrollEditViewToStart(field); };
const Action kSelectAll = [](EditFieldText& field, std::string&) { SelectAllEditText(field); };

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
  // Enter leaves the caret where it was, out of the view it brings back.
  bool mCaretHidden = false;
};

void PrintTo(const EditCase& entry, std::ostream* out) { *out << entry.mName; }

// A single-byte character is 7 pixels wide, a double-byte one 14; a click at
// x lands on the nearest boundary (one at 7 for x up to 10, one at 14 from
// x = 11).
const EditCase kCases[] = {
    // The caret and the selection by keys.
    {"ShiftLeftSelectsBackFromTheEnd", "abcd", 256, 100, {Key(kEnd), ShiftKey(kLeft), ShiftKey(kLeft)},
     "abcd", 4, 2, 0, ""},
    {"ArrowWithoutShiftDropsTheSelectionAndStepsFromTheCaret", "abcd", 256, 100,
     {Key(kEnd), ShiftKey(kHome), Key(kRight)}, "abcd", 1, 1, 0, ""},
    {"ShiftEndFromTheMiddle", "abcd", 256, 100, {Key(kHome), Key(kRight), ShiftKey(kEnd)}, "abcd", 1, 4, 0, ""},
    {"StepsByWords", "one two  three", 256, 200,
     {Key(kHome), Key(EditStep::kWordRight), Key(EditStep::kWordRight), ShiftKey(EditStep::kWordLeft)},
     "one two  three", 9, 4, 0, ""},
    {"DoubleByteCharactersAreStepsOfTwoBytes", "a" + kA + "b", 256, 100,
     {Key(kEnd), Key(kLeft), Key(kLeft), ShiftKey(kRight), kCopy}, "a" + kA + "b", 1, 3, 0, kA},
    {"ASecondByteThatLooksLikeAFirstByteIsNotABoundary", kAsia + "a" + kKanji9F40, 256, 100,
     {Key(kEnd), Key(kLeft), Key(kLeft), ShiftKey(kLeft), kCopy, kDelete}, "a" + kKanji9F40, 0, 0, 0, kAsia},

    // Typing and erasing replace the selection.
    {"TypingReplacesTheSelection", "abc", 256, 100, {Key(kEnd), ShiftKey(kHome), Type("x")}, "x", 1, 1, 0, ""},
    {"BackspaceTakesTheSelection", "abcd", 256, 100, {Key(kHome), Key(kRight), ShiftKey(kEnd), kBackspace}, "a", 1,
     1, 0, ""},
    {"DeleteTakesTheSelection", "abcd", 256, 100, {Key(kEnd), ShiftKey(kLeft), ShiftKey(kLeft), kDelete},
     "ab", 2, 2, 0, ""},
    {"BackspaceTakesAWholeDoubleByteCharacter", "a" + kA, 256, 100, {Key(kEnd), kBackspace}, "a", 1, 1, 0, ""},
    {"DeleteTakesAWholeDoubleByteCharacter", kA + "b", 256, 100, {Key(kHome), kDelete}, "b", 0, 0, 0, ""},

    // Cut, copy and paste.
    {"CopyLeavesTheText", "abc", 256, 100, {Key(kEnd), ShiftKey(kLeft), kCopy}, "abc", 3, 2, 0, "c"},
    {"CopyOfNothingLeavesTheClipboard", "abc", 256, 100, {Key(kEnd), SetClipboard("old"), kCopy},
     "abc", 3, 3, 0, "old"},
    {"CutTakesTheSelection", "abcd", 256, 100, {Key(kEnd), Key(kLeft), ShiftKey(kLeft), ShiftKey(kLeft), kCut},
     "ad", 1, 1, 0, "bc"},
    {"PasteReplacesTheSelectionWithTheFirstLine", "abc", 256, 100,
     {Key(kEnd), SetClipboard("XY\r\nZ"), ShiftKey(kLeft), kPaste}, "abXY", 4, 4, 0, "XY\r\nZ"},
    {"CutThenPasteMovesText", "one two", 256, 100,
     {Key(kEnd), ShiftKey(EditStep::kWordLeft), kCut, Key(kHome), kPaste}, "twoone ", 3, 3, 0, "two"},

    // The limit holds back what is typed and pasted.
    {"TypingStopsAtTheLimit", "abcd", 5, 100, {Key(kEnd), Type(kA), Type("e"), Type("f")}, "abcde", 5, 5, 0, ""},
    {"ACharacterThatWouldStraddleTheLimitLeavesTheSelection", "abcd", 4, 100, {Key(kEnd), ShiftKey(kLeft), Type(kA)},
     "abcd", 4, 3, 0, ""},
    {"TheSelectionMakesRoom", "abcd", 4, 100, {Key(kEnd), ShiftKey(kLeft), Type("x")}, "abcx", 4, 4, 0, ""},
    {"PasteStopsAtTheLimitOnABoundary", "ab", 5, 100, {Key(kEnd), SetClipboard("cd" + kA), kPaste}, "abcd", 4, 4, 0,
     "cd" + kA},
    {"ALoneFirstByteAtTheEndIsNoCharacter", "ab\x82", 256, 100, {Key(kEnd), Type("x\x82")}, "abx", 3, 3, 0, ""},
    {"ALongerSetTextStaysAndMayBeShortened", "abcdef", 3, 100, {Key(kEnd), Type("x"), kBackspace},
     "abcde", 5, 5, 0, ""},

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
    {"SelectAllPutsTheCaretAtTheEnd", "abc", 256, 100, {Click(7), kSelectAll}, "abc", 0, 3, 0, ""},

    // A key pressed while the button of a double click is still held changes
    // the text under the word the drag began on: the drag goes on by
    // characters from where the change left the caret.
    {"DeleteDuringADragByWordsSplitsNoCharacter", "a," + kA + kI, 256, 100,
     {DoubleClick(10), kDelete, Drag(3), kCopy, Type("z")}, "z" + kA + kI, 1, 1, 0, "a"},
    {"TypingDuringADragByWords", "one two three", 256, 200, {DoubleClick(38), Type("x"), Drag(70)},
     "one xthree", 5, 10, 0, ""},
    {"ErasingDuringADragByWordsLeavesNoEndPastTheText", "abc def", 256, 100,
     {DoubleClick(35), kBackspace, Drag(0)}, "abc ", 4, 0, 0, ""},
    {"UndoDuringADragByWords", "abc def", 256, 100, {Key(kEnd), Type("gh"), DoubleClick(10), kUndo, Drag(49)},
     "abc def", 7, 7, 0, ""},
    {"ACompositionTypedInDuringADragByWords", "abc def", 256, 100,
     {DoubleClick(35), Compose(kA, 2), Compose("", 0), Type(kA), Drag(20), Compose(kI, 2)}, "abc " + kA, 6, 3, 0,
     "", "abc" + kI},

    // One step of undo; a second undo takes the first back.
    {"UndoTakesBackWhatWasTyped", "", 256, 100, {Type("a"), Type("b"), Type("c"), kUndo}, "", 0, 0, 0, ""},
    {"ASecondUndoTakesTheFirstBack", "", 256, 100, {Type("a"), Type("b"), kUndo, kUndo}, "ab", 0, 2, 0, ""},
    {"UndoSelectsWhatItBringsBack", "hello", 256, 100, {Key(kEnd), ShiftKey(kHome), kDelete, kUndo},
     "hello", 0, 5, 0, ""},
    {"BackspacesAreOneStep", "abcd", 256, 100, {Key(kEnd), kBackspace, kBackspace, kUndo}, "abcd", 2, 4, 0, ""},
    {"TypingOverASelectionIsOneStep", "abc", 256, 100, {Key(kEnd), ShiftKey(kHome), Type("x"), Type("y"), kUndo},
     "abc", 0, 3, 0, ""},
    {"AMovedCaretStartsAStep", "", 256, 100, {Type("a"), Key(kLeft), Type("b"), kUndo}, "a", 0, 0, 0, ""},
    {"APasteIsAStepOfItsOwn", "", 256, 100, {SetClipboard("bc"), Type("a"), kPaste, kUndo}, "a", 1, 1, 0, "bc"},
    {"ACutIsUndone", "abc", 256, 100, {Key(kEnd), ShiftKey(kLeft), kCut, kUndo}, "abc", 2, 3, 0, "c"},
    {"NothingToUndoAfterTheScriptSetTheText", "abc", 256, 100, {kUndo}, "abc", 0, 0, 0, ""},

    // The view scrolls with the caret: 50 pixels hold seven characters.
    {"ASetTextShowsItsStartWithTheCaretThere", "abcdefghij", 256, 50, {}, "abcdefghij", 0, 0, 0, ""},
    {"TypingAfterTheScriptSetTheTextGoesBeforeIt", "abcdefghij", 256, 50, {Type("z")}, "zabcdefghij", 1, 1, 0, ""},
    {"TypingPastTheRightEdgeScrolls", "", 256, 50, {Type("abcdefghij")}, "abcdefghij", 10, 10, 21, ""},
    {"HomeScrollsBack", "abcdefghij", 256, 50, {Key(kEnd), Key(kHome)}, "abcdefghij", 0, 0, 0, ""},
    {"EndScrollsAgain", "abcdefghij", 256, 50, {Key(kHome), Key(kEnd)}, "abcdefghij", 10, 10, 21, ""},
    {"ArrowsScrollOnlyAsFarAsTheCaretNeeds", "abcdefghij", 256, 50,
     {Key(kHome), Key(kRight), Key(kRight), Key(kRight), Key(kRight), Key(kRight), Key(kRight), Key(kRight),
      Key(kRight)},
     "abcdefghij", 8, 8, 7, ""},
    {"ErasingAtTheEndLeavesNoBlankAtTheRight", "abcdefghij", 256, 50, {Key(kEnd), kBackspace},
     "abcdefghi", 9, 9, 14, ""},
    {"AClickInAScrolledView", "abcdefghij", 256, 50, {Key(kEnd), Click(0)}, "abcdefghij", 3, 3, 21, ""},
    {"EnterScrollsBackToTheStartAndLeavesTheCaret", "abcdefghij", 256, 50, {Key(kEnd), kEnter}, "abcdefghij", 10,
     10, 0, "", "", true},
    {"AKeyAfterEnterShowsTheCaretAgain", "abcdefghij", 256, 50, {Key(kEnd), kEnter, Type("k")}, "abcdefghijk", 11, 11,
     28, ""},
    {"ADragPastTheLeftEdgeScrolls", "abcdefghij", 256, 50, {Key(kEnd), Click(49), Drag(-30)},
     "abcdefghij", 10, 0, 0, ""},

    // An input method's composition is shown in place of the selection,
    // and goes in as typed text.
    {"ACompositionIsShownInPlaceOfTheSelection", "abc", 256, 100, {Key(kEnd), ShiftKey(kLeft), Compose(kA, 2)},
     "abc", 3, 2, 0, "", "ab" + kA},
    {"ACompositionScrollsTheView", "abcdefg", 256, 50, {Key(kEnd), Compose(kA + kI, 4)}, "abcdefg", 7, 7, 28, "",
     "abcdefg" + kA + kI},
    {"ACompositionEnded", "abc", 256, 100, {Key(kEnd), Compose(kA, 2), Compose("", 0)}, "abc", 3, 3, 0, "", "abc"},
    {"ACompositionTypedIn", "abc", 256, 100, {Key(kEnd), ShiftKey(kLeft), Compose(kA, 2), Compose("", 0), Type(kA)},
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
  // Wherever the actions left it, the caret is drawn inside the text area
  // (after Enter, outside it).
  const bool inView = EditCaretX(field) >= 0 && EditCaretX(field) < entry.mViewWidth;
  EXPECT_EQ(inView, !entry.mCaretHidden) << "the caret is drawn at " << EditCaretX(field);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditFieldTextTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.mName); });

// The composition's caret stays on a character boundary, and the caret the
// field shows is in the composition.
TEST(EditFieldCompositionTest, CaretStaysOnACharacterBoundary) {
  EditFieldText field = MakeEditFieldText("ab", 256, 100);
  MoveEditCaret(field, kEnd, false);
  SetEditComposition(field, kA + kI, 3);
  EXPECT_EQ(field.mCompositionCaret, 2u);
  EditShownText shown = ShowEditText(field);
  EXPECT_EQ(shown.mCaret, 4u);
  EXPECT_EQ(shown.mComposedFrom, 2u);
  EXPECT_EQ(shown.mComposedTo, 6u);
  EXPECT_EQ(EditCaretX(field), 7 * 2 + 14);
}

// --- Long random runs --------------------------------------------------------

bool OnBoundary(std::string_view text, size_t at) {
  size_t walk = 0;
  while (walk < at) walk += SjisCharLength(text, walk);
  return walk == at;
}

// What holds after every step the player takes: each position on a
// character boundary inside its text, and the shown text's marks in order
// inside it.
testing::AssertionResult FieldIsWhole(const EditFieldText& field) {
  auto inside = [](std::string_view text, size_t at) { return at <= text.size() && OnBoundary(text, at); };
  if (!inside(field.mText, field.mCaret)) return testing::AssertionFailure() << "the caret is at " << field.mCaret;
  if (!inside(field.mText, field.mAnchor)) return testing::AssertionFailure() << "the anchor is at " << field.mAnchor;
  if (field.mDragByWords && (!inside(field.mText, field.mWordStart) || !inside(field.mText, field.mWordEnd) ||
                             field.mWordStart > field.mWordEnd)) {
    return testing::AssertionFailure() << "the drag's word is " << field.mWordStart << " to " << field.mWordEnd;
  }
  if (!inside(field.mComposition, field.mCompositionCaret)) {
    return testing::AssertionFailure() << "the composition's caret is at " << field.mCompositionCaret;
  }
  const EditShownText shown = ShowEditText(field);
  if (!inside(shown.mText, shown.mCaret) || !inside(shown.mText, shown.mSelectedFrom) ||
      !inside(shown.mText, shown.mSelectedTo) || !inside(shown.mText, shown.mComposedFrom) ||
      !inside(shown.mText, shown.mComposedTo) || shown.mSelectedFrom > shown.mSelectedTo ||
      shown.mComposedFrom > shown.mComposedTo) {
    return testing::AssertionFailure() << "the shown text of " << shown.mText.size() << " bytes has the caret at "
                                       << shown.mCaret << ", the selection " << shown.mSelectedFrom << " to "
                                       << shown.mSelectedTo << ", the composition " << shown.mComposedFrom << " to "
                                       << shown.mComposedTo;
  }
  if (field.mScroll < 0) return testing::AssertionFailure() << "the view is scrolled by " << field.mScroll;
  return testing::AssertionSuccess();
}

// Random texts, keys, clicks, drags and compositions from a seed: what the
// player does (double clicks with keys pressed while the button is held
// among it) and what the script sets.
class RandomPlayer {
 public:
  explicit RandomPlayer(uint32_t seed) : mRandom(seed) {}

  EditFieldText NewField() {
    const size_t limits[] = {256, 12, 3};
    const int widths[] = {100, 50, 20, 1};
    return MakeEditFieldText(Text(8), limits[Below(3)], widths[Below(4)]);
  }

  // One step: what it is, for the report of a run that goes wrong.
  std::string Step(EditFieldText& field) {
    const int x = static_cast<int>(Below(static_cast<uint32_t>(field.mViewWidth) + 60)) - 30;
    const bool shift = Below(2) == 0;
    std::ostringstream step;
    switch (Below(16)) {
      case 0: {
        std::string text = Text(3);
        TypeEditText(field, text);
        step << "type " << text.size() << " bytes";
        break;
      }
      case 1: {
        std::string text = Text(4) + (Below(2) == 0 ? "\r\n" + Text(2) : "");
        PasteEditText(field, text);
        step << "paste " << text.size() << " bytes";
        break;
      }
      case 2: {
        const EditStep steps[] = {EditStep::kCharacterLeft, EditStep::kCharacterRight, EditStep::kWordLeft,
                                  EditStep::kWordRight, EditStep::kHome, EditStep::kEnd};
        const uint32_t which = Below(6);
        MoveEditCaret(field, steps[which], shift);
        step << "step " << which << (shift ? " with Shift" : "");
        break;
      }
      case 3:
        ClickEditText(field, x, shift);
        step << "click at " << x << (shift ? " with Shift" : "");
        break;
      case 4:
      case 5:
        SelectEditWordAt(field, x);
        step << "double click at " << x;
        break;
      case 6:
      case 7:
      case 8:
        DragEditCaret(field, x);
        step << "drag to " << x;
        break;
      case 9:
        EraseEditBackward(field);
        step << "Backspace";
        break;
      case 10:
        EraseEditForward(field);
        step << "Delete";
        break;
      case 11:
        CutEditSelection(field);
        step << "cut";
        break;
      case 12:
        UndoEditChange(field);
        step << "undo";
        break;
      case 13: {
        std::string text = Below(3) == 0 ? "" : Text(3);
        const size_t caret = Below(static_cast<uint32_t>(text.size()) + 2);
        SetEditComposition(field, text, caret);
        step << "compose " << text.size() << " bytes, the caret at " << caret;
        break;
      }
      case 14:
        if (Below(2) == 0) {
          ScrollEditViewToStart(field);
          step << "Enter";
        } else {
          SelectAllEditText(field);
          step << "select all";
        }
        break;
      default: {
        std::string text = Text(10);
        SetEditText(field, text);
        step << "the script sets " << text.size() << " bytes";
        break;
      }
    }
    return step.str();
  }

 private:
  uint32_t Below(uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(mRandom); }

  // Up to `most` characters of every kind a word is made of; a text may end
  // in a lone first byte of a double-byte character, as a script's may.
  std::string Text(uint32_t most) {
    const std::string pieces[] = {"a", "Z", "0", "_", " ", ",", "\xB1", kA, kI, kAsia, kKanji9F40, kWideSpace};
    std::string text;
    for (uint32_t count = Below(most + 1); count > 0; --count) text += pieces[Below(12)];
    if (Below(8) == 0) text += "\x82";
    return text;
  }

  std::mt19937 mRandom;
};

// Thousands of runs of random steps, with keys pressed in the middle of
// drags by words: no step splits a character or leaves a position outside
// the text, and nothing the field shows goes past its text.
TEST(EditFieldTextSequenceTest, NoStepSplitsACharacterOrLeavesTheText) {
  constexpr uint32_t kRuns = 3000;
  constexpr int kSteps = 60;
  for (uint32_t run = 0; run < kRuns; ++run) {
    RandomPlayer player(run);
    EditFieldText field = player.NewField();
    std::vector<std::string> steps;
    for (int count = 0; count < kSteps; ++count) {
      testing::AssertionResult whole = testing::AssertionSuccess();
      try {
        steps.push_back(player.Step(field));
        whole = FieldIsWhole(field);
      } catch (const std::out_of_range& error) {
        whole = testing::AssertionFailure() << "it threw: " << error.what();
      }
      if (!whole) {
        std::ostringstream trail;
        for (const std::string& step : steps) trail << "\n  " << step;
        FAIL() << "run " << run << ", after step " << count + 1 << ": " << whole.message() << trail.str();
      }
    }
  }
}

}  // namespace
