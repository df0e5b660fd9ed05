// The edit dialog's text as scripts get it: the line ends of a multi-line
// edit control (CR LF), never doubled, and cut to its limit without leaving
// half a character or a CR without its LF.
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

}  // namespace
