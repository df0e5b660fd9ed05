// The edit dialog's text as scripts get it: the line ends of a multi-line
// edit control (CR LF), never doubled, and cut to its limit without leaving
// half a character or a CR without its LF; and the limit on what the player
// types into the input and edit dialogs.
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk_dialogs.h"

namespace {

struct LineEndCase {
  const char* mName;
  std::string mViewText;  // as the text view gives it (Shift-JIS)
  size_t mLimit;
  std::string mExpected;
};

void PrintTo(const LineEndCase& entry, std::ostream* out) { *out << entry.mName; }

class EditDialogTextTest : public testing::TestWithParam<LineEndCase> {};

TEST_P(EditDialogTextTest, LinesEndInCrLf) {
  EXPECT_EQ(WithEditControlLineEnds(GetParam().mViewText, GetParam().mLimit), GetParam().mExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EditDialogTextTest,
    testing::Values(LineEndCase{"TypedLineEnds", "ab\ncd\n", 0, "ab\r\ncd\r\n"},
                    LineEndCase{"GivenCrLfStaysOne", "ab\r\ncd", 0, "ab\r\ncd"},
                    LineEndCase{"LineEndFirst", "\nx", 0, "\r\nx"},
                    LineEndCase{"LoneCrKept", "a\rb", 0, "a\rb"},
                    LineEndCase{"CutBeforeASplitLineEnd", "ab\ncd", 3, "ab"},
                    LineEndCase{"CutAfterAWholeLineEnd", "ab\ncd", 4, "ab\r\n"},
                    LineEndCase{"CutOnACharacterBoundary", "a\x82\xA0\x82\xA0", 4, "a\x82\xA0"},
                    LineEndCase{"WithinTheLimit", "a\nb", 256, "a\r\nb"}),
    [](const testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.mName); });

// What the player types or pastes into a dialog's text goes in as far as
// its limit lets it, counted in bytes of the text as the script gets it.
struct TypingCase {
  const char* mName;
  TypingLimit mLimit;
  std::string mText;      // UTF-8, as the dialog holds it
  std::string mInserted;  // UTF-8
  size_t mFitting;        // bytes of mInserted that go in
};

void PrintTo(const TypingCase& entry, std::ostream* out) { *out << entry.mName; }

class TypingLimitTest : public testing::TestWithParam<TypingCase> {};

TEST_P(TypingLimitTest, HoldsBackWhatGoesPastTheLimit) {
  EXPECT_EQ(TypingThatFits(GetParam().mLimit, GetParam().mText, GetParam().mInserted), GetParam().mFitting);
}

// あ and い take two bytes in Shift-JIS and three in UTF-8; 😀 has no
// Shift-JIS form and comes to the script as one '?'.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypingLimitTest,
    testing::Values(TypingCase{"AllFits", {10, false}, "abc", "defg", 4},
                    TypingCase{"CutAtTheLimit", {10, false}, "abcdefgh", "xyz", 2},
                    TypingCase{"DoubleByteCountsTwo", {10, false}, "abcdef", "\xE3\x81\x82\xE3\x81\x84", 6},
                    TypingCase{"StraddlingCharacterStaysOut", {10, false}, "abcdefg", "\xE3\x81\x82\xE3\x81\x84", 3},
                    TypingCase{"TextAtTheLimitTakesNone", {4, false}, "\xE3\x81\x82\xE3\x81\x84", "x", 0},
                    TypingCase{"TextPastTheLimitTakesNone", {2, false}, "abcdef", "x", 0},
                    TypingCase{"UnconvertibleCountsOne", {3, false}, "ab", "\xF0\x9F\x98\x80x", 4},
                    TypingCase{"LineEndCountsTwoInLines", {4, true}, "a", "\nb\nc", 2},
                    TypingCase{"CrLfCountsTwoInLines", {4, true}, "a", "\r\nb", 3},
                    TypingCase{"TextsLineEndsCountTwo", {4, true}, "a\nb", "cd", 0},
                    TypingCase{"LineEndCountsOneInAnEntry", {4, false}, "a", "\nb\nc", 3}),
    [](const testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.mName); });

}  // namespace
