#include "platform/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

FT_Library g_library = nullptr;
// The menus draw on the main thread while a script thread may draw text:
// FreeType's library (making and freeing faces) and the kept font orders are
// shared, so they are used under this lock. A face itself is used by the one
// thread that owns it.
std::recursive_mutex g_fontLock;
// How many holds of g_fontLock the thread is inside, for the check at the
// making and freeing of a face.
thread_local int t_fontLockHolds = 0;
std::atomic<FontLibraryLockCheck> g_lockCheck{nullptr};

// A hold of g_fontLock that the thread's count knows of.
class FontLockHold {
 public:
  FontLockHold() {
    g_fontLock.lock();
    ++t_fontLockHolds;
  }
  ~FontLockHold() {
    --t_fontLockHolds;
    g_fontLock.unlock();
  }
  FontLockHold(const FontLockHold&) = delete;
  FontLockHold& operator=(const FontLockHold&) = delete;
};

FT_Library Library() {
  FontLockHold hold;
  if (g_library == nullptr && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  return g_library;
}

// FreeType's library lists the faces made on it, and making or freeing one
// changes the list without a lock of its own: every face is made and freed
// through these two, which the caller runs under g_fontLock; each tells the
// tests' check whether it is.
void ReportFontLockState() {
  if (FontLibraryLockCheck check = g_lockCheck.load()) check(t_fontLockHolds > 0);
}

FT_Error MakeFace(const char* file, int index, FT_Face* face) {
  ReportFontLockState();
  return FT_New_Face(Library(), file, index, face);
}

void FreeFace(FT_Face face) {
  if (face == nullptr) return;
  ReportFontLockState();
  FT_Done_Face(face);
}

FcConfig* Config() {
  if (FcConfigGetCurrent() == nullptr) FcInit();
  return FcConfigGetCurrent();
}

// One FreeType face sized for a cell height.
struct SizedFace {
  FT_Face mFace = nullptr;
  bool mEmbolden = false;
  int mAscent = 0;
};

// A face of another font, for the characters the chosen one lacks.
struct LentFace {
  std::string mFile;
  int mIndex = 0;
  SizedFace mSized;
};

struct CachedGlyph {
  int mLeft = 0;  // from the pen, pixels
  int mTop = 0;   // from the cell top
  int mWidth = 0;
  int mRows = 0;
  int mPitch = 0;
  std::vector<uint8_t> mBits;  // FreeType's mono rows: a set bit is ink
};

bool HasLang(FcPattern* pattern, const char* lang) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) != FcResultMatch) return false;
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual;
}

std::vector<std::string> FamilyNames(FcPattern* pattern) {
  std::vector<std::string> names;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    names.emplace_back(reinterpret_cast<const char*>(name));
  }
  return names;
}

// A request for a family at weight 400 or 700, upright, with the
// configuration's substitutions made; `lang` (or null) prefers fonts for a
// language where the family itself has nothing.
FcPattern* FaceRequest(const std::string& family, bool bold, const char* lang) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  if (lang != nullptr) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcConfigSubstitute(Config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

struct FontSetRelease {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// fontconfig's order of the installed fonts for a family and weight, best
// first, trimmed to the fonts that add characters: where a character the
// family lacks is looked for. Sorting takes a while and serves every size of
// the family, so each order is kept until the configuration changes. The
// engine's text is Japanese, so Japanese fonts come first after the family.
std::map<std::pair<std::string, bool>, std::unique_ptr<FcFontSet, FontSetRelease>> g_lenderOrders;

const FcFontSet* LenderOrder(const std::string& family, bool bold) {
  auto key = std::make_pair(family, bold);
  auto found = g_lenderOrders.find(key);
  if (found != g_lenderOrders.end()) return found->second.get();
  FcPattern* pattern = FaceRequest(family, bold, "ja");
  FcResult result = FcResultNoMatch;
  FcFontSet* order = FcFontSort(Config(), pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  return g_lenderOrders.emplace(key, std::unique_ptr<FcFontSet, FontSetRelease>(order)).first->second.get();
}

}  // namespace

struct PlatformFontFace {
  SizedFace mOwn;
  // What the face was opened for, to find and size the faces it borrows.
  std::string mFamily;
  int mCellHeight = 0;
  bool mBold = false;
  std::vector<LentFace> mLent;
  std::unordered_map<uint32_t, CachedGlyph> mGlyphs;
};

bool UseFontConfiguration(const std::string& path) {
  // The orders belong to the configuration being left.
  FontLockHold hold;
  g_lenderOrders.clear();
  if (path.empty()) {
    FcConfigSetCurrent(nullptr);
    return FcInitReinitialize() == FcTrue;
  }
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return false;
  if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) != FcTrue ||
      FcConfigBuildFonts(config) != FcTrue || FcConfigSetCurrent(config) != FcTrue) {
    FcConfigDestroy(config);
    return false;
  }
  // The current configuration holds its own reference now.
  FcConfigDestroy(config);
  return true;
}

std::vector<FontFamilyEntry> ListFontFamilies() {
  std::vector<FontFamilyEntry> entries;
  FcPattern* all = FcPatternCreate();
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_SPACING, nullptr);
  FcFontSet* fonts = FcFontList(Config(), all, fields);
  FcObjectSetDestroy(fields);
  FcPatternDestroy(all);
  if (fonts == nullptr) return entries;
  struct Family {
    std::vector<std::string> mNames;
    bool mJapanese;
    bool mWestern;
    uint8_t mFixed;
  };
  std::vector<Family> families;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    Family family{FamilyNames(font), HasLang(font, "ja"), HasLang(font, "en"), 0};
    if (family.mNames.empty()) continue;
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) != FcResultMatch) spacing = FC_PROPORTIONAL;
    family.mFixed = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL ? 1 : 0;
    // A font serving neither language still gets its Western entry.
    if (!family.mJapanese) family.mWestern = true;
    families.push_back(std::move(family));
  }
  FcFontSetDestroy(fonts);
  std::stable_sort(families.begin(), families.end(),
                   [](const Family& a, const Family& b) { return a.mNames < b.mNames; });
  for (const Family& family : families) {
    for (const std::string& name : family.mNames) {
      for (bool japanese : {true, false}) {
        if (japanese ? !family.mJapanese : !family.mWestern) continue;
        bool seen = std::any_of(entries.begin(), entries.end(), [&](const FontFamilyEntry& entry) {
          return entry.mName == name && entry.mJapanese == japanese;
        });
        if (!seen) entries.push_back({name, japanese, family.mFixed});
      }
    }
  }
  return entries;
}

std::string MatchJapaneseSansFamily() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
  if (pattern == nullptr) return "";
  FcConfigSubstitute(Config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(Config(), pattern, &result);
  FcPatternDestroy(pattern);
  std::string family;
  if (match != nullptr) {
    std::vector<std::string> names = FamilyNames(match);
    if (!names.empty()) family = names[0];
    FcPatternDestroy(match);
  }
  return family;
}

namespace {

// Whether the face is a bold design of its own, by its style flags or its
// weight class. The weight fontconfig reports for a match cannot tell: its
// stock rules rewrite a regular face matched for a bold request to bold and
// leave the emboldening to the caller.
bool HasOwnBold(FT_Face face) {
  if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0) return true;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass >= 600;
}

// Opens a font file sized by cell height: the cell height is the Windows
// ascent plus descent, and the em follows from it as a font of that height
// is made on Windows.
bool OpenSizedFace(const char* file, int index, int cellHeight, bool bold, SizedFace& sized) {
  FontLockHold hold;
  if (MakeFace(file, index, &sized.mFace) != 0) {
    sized.mFace = nullptr;
    return false;
  }
  FT_Face ft = sized.mFace;
  // Weight 700 comes from the font's bold face where it has one; a face
  // without is emboldened, as Windows draws a bold request of such a font.
  sized.mEmbolden = bold && !HasOwnBold(ft);
  double ascent = ft->ascender;
  double descent = -ft->descender;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  }
  double units = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
  if (ascent + descent <= 0) ascent = units;
  double em = cellHeight * units / (ascent + descent);
  FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
  sized.mAscent = static_cast<int>(std::lround(cellHeight * ascent / (ascent + descent)));
  return true;
}

}  // namespace

PlatformFontFace* OpenFontFace(const std::string& family, int cellHeight, bool bold) {
  if (Library() == nullptr || cellHeight <= 0) return nullptr;
  FcPattern* pattern = FaceRequest(family, bold, nullptr);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(Config(), pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  auto face = std::make_unique<PlatformFontFace>();
  face->mFamily = family;
  face->mCellHeight = cellHeight;
  face->mBold = bold;
  bool opened = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                OpenSizedFace(reinterpret_cast<const char*>(file), index, cellHeight, bold, face->mOwn);
  FcPatternDestroy(match);
  if (!opened) return nullptr;
  return face.release();
}

void CloseFontFace(PlatformFontFace* face) {
  if (face == nullptr) return;
  {
    FontLockHold hold;
    FreeFace(face->mOwn.mFace);
    for (LentFace& lent : face->mLent) FreeFace(lent.mSized.mFace);
  }
  delete face;
}

namespace {

// The face that draws a character the face lacks: the first font in
// fontconfig's order for the face's family that has it, sized for the same
// cell (and emboldened by the same rule) and kept with the face; null when
// no installed font has the character.
const SizedFace* LenderFor(PlatformFontFace& face, uint32_t codepoint) {
  FontLockHold hold;
  const FcFontSet* order = LenderOrder(face.mFamily, face.mBold);
  if (order == nullptr) return nullptr;
  for (int i = 0; i < order->nfont; ++i) {
    FcPattern* font = order->fonts[i];
    FcCharSet* chars = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch ||
        FcCharSetHasChar(chars, codepoint) != FcTrue || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
      continue;
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    const std::string path(reinterpret_cast<const char*>(file));
    auto lent = std::find_if(face.mLent.begin(), face.mLent.end(),
                             [&](const LentFace& open) { return open.mFile == path && open.mIndex == index; });
    if (lent == face.mLent.end()) {
      LentFace opened{path, index, {}};
      if (!OpenSizedFace(path.c_str(), index, face.mCellHeight, face.mBold, opened.mSized)) continue;
      face.mLent.push_back(opened);
      lent = face.mLent.end() - 1;
    }
    if (FT_Get_Char_Index(lent->mSized.mFace, codepoint) != 0) return &lent->mSized;
  }
  return nullptr;
}

// The glyph of a face placed in the cell of the line's face: its baseline on
// the line's (`lineAscent` pixels under the cell top), so that a character
// lent by another font sits on the line as the face's own characters do.
CachedGlyph RenderGlyph(const SizedFace& sized, FT_UInt index, int lineAscent) {
  CachedGlyph glyph;
  FT_Face ft = sized.mFace;
  if (FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return glyph;
  if (sized.mEmbolden) FT_GlyphSlot_Embolden(ft->glyph);
  if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) != 0) return glyph;
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  glyph.mLeft = ft->glyph->bitmap_left;
  glyph.mTop = lineAscent - ft->glyph->bitmap_top;
  glyph.mWidth = static_cast<int>(bitmap.width);
  glyph.mRows = static_cast<int>(bitmap.rows);
  glyph.mPitch = std::abs(bitmap.pitch);
  glyph.mBits.resize(static_cast<size_t>(glyph.mPitch) * glyph.mRows);
  for (int row = 0; row < glyph.mRows; ++row) {
    // A negative pitch lists the rows bottom up.
    int sourceRow = bitmap.pitch >= 0 ? row : glyph.mRows - 1 - row;
    const uint8_t* source = bitmap.buffer + static_cast<size_t>(sourceRow) * glyph.mPitch;
    std::memcpy(glyph.mBits.data() + static_cast<size_t>(row) * glyph.mPitch, source, glyph.mPitch);
  }
  return glyph;
}

// The face's own glyph; a character it lacks from the lending face, on the
// face's own baseline (the lender's ascent differs from it). Each is looked
// up once, since the result is kept per character.
CachedGlyph LoadGlyph(PlatformFontFace& face, uint32_t codepoint) {
  const int lineAscent = face.mOwn.mAscent;
  FT_UInt index = FT_Get_Char_Index(face.mOwn.mFace, codepoint);
  if (index != 0) return RenderGlyph(face.mOwn, index, lineAscent);
  const SizedFace* lender = LenderFor(face, codepoint);
  if (lender == nullptr) return CachedGlyph{};
  return RenderGlyph(*lender, FT_Get_Char_Index(lender->mFace, codepoint), lineAscent);
}

}  // namespace

void DrawGlyphMono(PlatformFontFace* face, uint32_t codepoint, uint8_t* bits, int side) {
  // Whole bytes a row: a side that is not a multiple of 8 would write past
  // the row and, on the last row, past the bitmap.
  if (face == nullptr || bits == nullptr || side <= 0 || side % 8 != 0) return;
  auto found = face->mGlyphs.find(codepoint);
  if (found == face->mGlyphs.end()) found = face->mGlyphs.emplace(codepoint, LoadGlyph(*face, codepoint)).first;
  const CachedGlyph& glyph = found->second;
  const size_t rowBytes = static_cast<size_t>(side) / 8;
  for (int row = 0; row < glyph.mRows; ++row) {
    int y = glyph.mTop + row;
    if (y < 0 || y >= side) continue;
    const uint8_t* source = glyph.mBits.data() + static_cast<size_t>(row) * glyph.mPitch;
    uint8_t* target = bits + static_cast<size_t>(y) * rowBytes;
    for (int k = 0; k < glyph.mPitch; ++k) {
      uint8_t ink = source[k];
      if (ink == 0) continue;
      int x0 = glyph.mLeft + 8 * k;
      if (x0 >= 0 && x0 + 15 < side) {
        // Eight pixels at once over the two canvas bytes they straddle.
        int shift = x0 & 7;
        target[x0 >> 3] = static_cast<uint8_t>(target[x0 >> 3] & ~(ink >> shift));
        if (shift != 0) target[(x0 >> 3) + 1] = static_cast<uint8_t>(target[(x0 >> 3) + 1] & ~(ink << (8 - shift)));
        continue;
      }
      for (int bit = 0; bit < 8; ++bit) {
        int x = x0 + bit;
        if ((ink & (0x80 >> bit)) == 0 || x < 0 || x >= side) continue;
        target[x >> 3] = static_cast<uint8_t>(target[x >> 3] & ~(0x80 >> (x & 7)));
      }
    }
  }
}

void SetFontLibraryLockCheck(FontLibraryLockCheck check) { g_lockCheck.store(check); }

uint32_t FirstCodepoint(const std::string& text) {
  if (text.empty()) return 0;
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0u; };
  uint32_t first = byte(0);
  if (first < 0x80) return first;
  int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
  uint32_t value = first & (0x3Fu >> extra);
  for (int i = 1; i <= extra; ++i) value = (value << 6) | (byte(static_cast<size_t>(i)) & 0x3Fu);
  return value;
}
