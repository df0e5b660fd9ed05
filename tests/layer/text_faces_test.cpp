// The faces behind the text styles, read on drawn pixels: weight 700 of a
// font without a bold face is emboldened while a font with one is drawn with
// it as it stands, and a character the style's font lacks is drawn by the
// installed font fontconfig offers for it, in the same cell and on the line's
// baseline.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "image/pixel_buffers.h"
#include "layer/fonts.h"
#include "layer/layer_record.h"
#include "layer/text_draw.h"
#include "layer/text_setup.h"
#include "layer/text_styles.h"
#include "platform/sjis_chars.h"
#include "support/layer_tree_env.h"
#include "support/text_fonts.h"

namespace {

constexpr int32_t kLayerWidth = 240;
constexpr int32_t kLayerHeight = 112;
constexpr int32_t kCell = 24;
constexpr int64_t kTop = 8;

// How a drawing turns the glyph canvas into pixels.
enum class Rendering {
  // At four times the size, each cell written whole (write mode 0), so
  // that its alpha is the glyph's coverage.
  kAntialiased,
  // One canvas pixel to one layer pixel (cells as high as wide), only the
  // ink written (write mode 1): the glyph's own bitmap, row for row.
  kPlain,
};

struct Drawing {
  std::vector<uint8_t> mAlpha;  // kLayerWidth x kLayerHeight
  int64_t mAdvance = 0;
  // The coverage drawn, in fully covered pixels.
  double Ink() const {
    double sum = 0;
    for (uint8_t alpha : mAlpha) sum += alpha;
    return sum / 255;
  }
  // The first and last rows holding ink; -1, -1 without ink.
  std::pair<int, int> InkRows() const {
    int first = -1;
    int last = -1;
    for (int y = 0; y < kLayerHeight; ++y) {
      for (int x = 0; x < kLayerWidth; ++x) {
        if (mAlpha[static_cast<size_t>(y) * kLayerWidth + x] == 0) continue;
        if (first < 0) first = y;
        last = y;
      }
    }
    return {first, last};
  }
};

// The pixels whose alpha differs between two drawings.
int DifferentPixels(const Drawing& a, const Drawing& b) {
  int count = 0;
  for (size_t i = 0; i < a.mAlpha.size() && i < b.mAlpha.size(); ++i) count += a.mAlpha[i] != b.mAlpha[i] ? 1 : 0;
  return count;
}

// A drawing of one row of cells of `cell` pixels moved down by `rows` (up
// when negative) inside its cells: what leaves the cells is cut off, as the
// glyph canvas cuts it, and rows moved in are empty.
Drawing MovedDownInCells(const Drawing& drawing, int rows, int32_t cell) {
  Drawing moved = drawing;
  for (int y = 0; y < kLayerHeight; ++y) {
    int from = y - rows;
    for (int x = 0; x < kLayerWidth; ++x) {
      bool inside = y >= kTop && y < kTop + cell && from >= kTop && from < kTop + cell;
      moved.mAlpha[static_cast<size_t>(y) * kLayerWidth + x] =
          inside ? drawing.mAlpha[static_cast<size_t>(from) * kLayerWidth + x] : 0;
    }
  }
  return moved;
}

class TextFaceTest : public testing::Test {
 protected:
  // A configuration of some of the project's fonts, the font list built on
  // it and no glyph objects left from the one before.
  void UseFonts(SyntheticBoldRule rule, const std::vector<std::string>& files = ProjectFontFiles()) {
    mFonts.reset();
    mFonts = std::make_unique<ProjectFonts>(rule, files);
    ASSERT_TRUE(mFonts->Loaded());
    DeleteGlyphObjects();
    InitFontList();
  }
  // The text drawn into a fresh layer in style 0 with the font of the given
  // face name, in cells of `cell` pixels from (4, 8).
  Drawing Draw(const char* face, const std::string& text, int32_t bold, int32_t cell = kCell,
               Rendering rendering = Rendering::kAntialiased) {
    SelectTextStyle(0);
    EXPECT_EQ(SetStyleFontByName(face), 1) << face;
    std::string name = "text" + std::to_string(mLayers++);
    ObjectTreeNode* node = mEnv.Add(nullptr, name.c_str(), 0, 0, kLayerWidth, kLayerHeight);
    SetPixelBuffer(RecordOf(node), AllocPixelBuffer(nullptr, kLayerWidth, kLayerHeight, nullptr), kLayerWidth,
                   kLayerHeight);
    Drawing drawing;
    int64_t x = 4;
    for (size_t i = 0; i < text.size();) {
      size_t length = SjisCharLength(text, i);
      const bool antialiased = rendering == Rendering::kAntialiased;
      x += DrawTextIntoLayer(text.substr(i, length).c_str(), 0xFFFFFF, -1, 0, 0, cell, cell, bold, antialiased ? 1 : 0,
                             0, x, kTop, antialiased ? 0 : 1, node);
      i += length;
    }
    drawing.mAdvance = x - 4;
    const LayerRecord* record = RecordOf(node);
    for (int32_t i = 0; i < kLayerWidth * kLayerHeight; ++i) drawing.mAlpha.push_back(record->mPixels[i * 4 + 3]);
    return drawing;
  }

  LayerTreeEnvironment mEnv{kLayerWidth, kLayerHeight};
  std::unique_ptr<ProjectFonts> mFonts;
  int mLayers = 0;
};

struct RuleCase {
  const char* mWhat;
  SyntheticBoldRule mRule;
};

TEST_F(TextFaceTest, BoldEmboldensAFontWithoutABoldFace) {
  // IPA Gothic has no bold face. Under fontconfig's stock rule its match for
  // a bold request reports weight bold all the same.
  const RuleCase cases[] = {
      {"with fontconfig's synthetic bold rule", SyntheticBoldRule::kStock},
      {"without it", SyntheticBoldRule::kNone},
  };
  const std::string line = "永遠のAB";
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    UseFonts(c.mRule);
    Drawing regular = Draw("IPAGothic", line, 0);
    Drawing bold = Draw("IPAGothic", line, 1);
    ASSERT_GT(regular.Ink(), 200);
    EXPECT_GT(bold.Ink(), 1.3 * regular.Ink()) << "regular " << regular.Ink() << ", bold " << bold.Ink();
    // Fixed pitch: the cells stay where they were, and the heavier strokes
    // stay inside them.
    EXPECT_EQ(bold.mAdvance, regular.mAdvance);
    auto [top, bottom] = bold.InkRows();
    EXPECT_GE(top, kTop);
    EXPECT_LT(bottom, kTop + kCell);
  }
}

TEST_F(TextFaceTest, AFontWithABoldFaceDrawsItAsItStands) {
  // DejaVu Sans Bold alone in a configuration is the family's only face, and
  // a regular request draws it untouched: what a bold request of the whole
  // family must draw too, not emboldened a second time.
  const std::string line = "Bold Ag";
  UseFonts(SyntheticBoldRule::kStock);
  Drawing regular = Draw("DejaVu Sans", line, 0);
  Drawing bold = Draw("DejaVu Sans", line, 1);
  UseFonts(SyntheticBoldRule::kStock, {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"});
  Drawing boldFaceAlone = Draw("DejaVu Sans", line, 0);
  EXPECT_GT(bold.Ink(), 1.3 * regular.Ink()) << "regular " << regular.Ink() << ", bold " << bold.Ink();
  EXPECT_EQ(DifferentPixels(bold, boldFaceAlone), 0) << "bold " << bold.Ink() << ", bold face " << boldFaceAlone.Ink();
  EXPECT_EQ(bold.mAdvance, boldFaceAlone.mAdvance);
}

// The cell sizes the placement of a lent character is read at: the
// baselines of DejaVu Sans and IPA Gothic lie about a fiftieth of the cell
// apart, half a pixel at 24, one at 48 and two at 96.
constexpr int32_t kLentCells[] = {24, 48, 96};

// A character of each face that stands on the baseline (its lowest ink on
// the row above it): the face's baseline as a line of its text shows it.
const char* BaselineCharacter(const std::string& face) { return face == "IPAGothic" ? "土" : "H"; }

// The row under the lowest ink of a baseline character drawn plain: where
// the face's baseline lies in the cell.
int BaselineRow(const Drawing& standing) { return standing.InkRows().second + 1; }

struct LentCase {
  const char* mWhat;
  const char* mFace;
  const char* mCharacter;  // Shift-JIS
  int32_t mBold;
  const char* mLender;  // the font that has the character; null for none
};

TEST_F(TextFaceTest, ACharacterTheFontLacksComesFromAFontThatHasIt) {
  const LentCase cases[] = {
      {"a kanji in a Latin font", "DejaVu Sans", "漢", 0, "IPAGothic"},
      // The lending font has no bold face: it is emboldened as it would be
      // as the style's own font.
      {"a bold kanji in a Latin font with a bold face", "DejaVu Sans", "漢", 1, "IPAGothic"},
      {"an NEC special character in IPA Gothic", "IPAGothic", "∑", 0, "DejaVu Sans"},
      {"a user-defined character that no installed font has", "DejaVu Sans", "\xF0\x40", 0, nullptr},
  };
  UseFonts(SyntheticBoldRule::kStock);
  for (int32_t cell : kLentCells) {
    for (const LentCase& c : cases) {
      SCOPED_TRACE(std::string(c.mWhat) + ", cell " + std::to_string(cell));
      ASSERT_TRUE(IsSjisLeadByte(static_cast<uint8_t>(c.mCharacter[0])));
      Drawing drawn = Draw(c.mFace, c.mCharacter, c.mBold, cell, Rendering::kPlain);
      if (c.mLender == nullptr) {
        EXPECT_EQ(drawn.Ink(), 0);
        EXPECT_EQ(drawn.mAdvance, 4);  // a proportional character without ink
        continue;
      }
      // Drawn as its own font draws it, at the same size and left edge,
      // moved from the lender's baseline onto the line's (the baselines read
      // at weight 400: a weight does not move them). An emboldened kanji
      // reaches the top of its own cell: moved up, its top row is cut off.
      Drawing own = Draw(c.mLender, c.mCharacter, c.mBold, cell, Rendering::kPlain);
      ASSERT_GT(own.Ink(), cell);
      int lineBaseline = BaselineRow(Draw(c.mFace, BaselineCharacter(c.mFace), 0, cell, Rendering::kPlain));
      int lenderBaseline = BaselineRow(Draw(c.mLender, BaselineCharacter(c.mLender), 0, cell, Rendering::kPlain));
      ASSERT_GT(lineBaseline, kTop);
      ASSERT_GT(lenderBaseline, kTop);
      EXPECT_EQ(DifferentPixels(drawn, MovedDownInCells(own, lineBaseline - lenderBaseline, cell)), 0)
          << "drawn " << drawn.Ink() << ", by its own font " << own.Ink() << "; baselines: the line's at row "
          << lineBaseline << ", the lender's at row " << lenderBaseline;
    }
  }
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_EQ(g_QuitFlag.load(), 0);
}

// Drawn as the engine draws text (anti-aliased), a lent character that
// stands on the baseline ends on the row where the font's own letters end.
TEST_F(TextFaceTest, ALentCharacterStandsOnTheLinesBaseline) {
  UseFonts(SyntheticBoldRule::kStock);
  for (int32_t cell : kLentCells) {
    for (int32_t bold : {0, 1}) {
      SCOPED_TRACE("cell " + std::to_string(cell) + (bold != 0 ? ", bold" : ""));
      Drawing latin = Draw("DejaVu Sans", "H", bold, cell);
      Drawing lent = Draw("DejaVu Sans", "土", bold, cell);  // from IPA Gothic
      ASSERT_GT(latin.Ink(), cell / 2);
      ASSERT_GT(lent.Ink(), cell / 2);
      EXPECT_EQ(lent.InkRows().second, latin.InkRows().second);
    }
  }
}

}  // namespace
