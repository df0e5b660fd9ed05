// The installed font list: one entry per family name and character set, as
// the platform lists them, and the start font of every text style.
#include "layer/fonts.h"

#include <cstring>
#include <string>

#include "core/debug_log.h"
#include "layer/text_setup.h"
#include "layer/text_styles.h"
#include "platform/font_faces.h"
#include "platform/text_codec.h"

// Parallel vectors indexed together: mNames holds each family name converted to CP932, mFamilies
// the platform's UTF-8 name, and mNonJapanese and mPitchClass that entry's flags. mCount is their
// shared length.
FontList g_FontList;

namespace {

// Returned by GetStyleFontFamily for an index outside the list; an empty family is how the glyph
// code detects that no font is available.
const std::string kNoFamily;

// Every per-entry lookup goes through this, because a style's index can be invalid, for example
// the default 0 when no font is installed.
bool ValidEntry(int32_t index) { return index >= 0 && index < g_FontList.mCount; }

// The faces a style starts with, in order of preference.
const char* const kStartFaces[] = {"ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"};

// None of the start faces is installed: the entry of fontconfig's Japanese
// sans-serif family (its Japanese entry first), or -1.
int32_t JapaneseSansEntry() {
  // The family comes back in the platform's UTF-8 form, so it is compared with mFamilies, not the
  // CP932 mNames.
  std::string family = MatchJapaneseSansFamily();
  if (family.empty()) return -1;
  int32_t found = -1;
  for (int32_t i = 0; i < g_FontList.mCount; ++i) {
    if (g_FontList.mFamilies[i] != family) continue;
    // An entry whose mNonJapanese is 0 wins at once; otherwise the first entry of the family is
    // kept.
    if (g_FontList.mNonJapanese[i] == 0) return i;
    if (found < 0) found = i;
  }
  return found;
}

}  // namespace

void InitFontList() {
  // Emptied first, so calling this again rebuilds the list instead of appending duplicates.
  ReleaseFontList();
  for (const FontFamilyEntry& entry : ListFontFamilies()) {
    g_FontList.mNames.push_back(ConvertUtf8ToCp932(entry.mName));
    g_FontList.mFamilies.push_back(entry.mName);
    g_FontList.mNonJapanese.push_back(entry.mJapanese ? 0 : 1);
    g_FontList.mPitchClass.push_back(entry.mFixedPitch != 0 ? kPitchFixed : kPitchProportional);
  }
  g_FontList.mCount = static_cast<int32_t>(g_FontList.mNames.size());
  // The -2 sentinel makes JapaneseSansEntry and its notice run at most once, however many styles
  // lack a start face; -1 afterwards means no fallback exists.
  int32_t fallback = -2;  // not looked up yet
  for (int style = 0; style < kTextStyles; ++style) {
    SelectTextStyle(style);
    // Stays 0 when neither a start face nor a fallback is found; with an empty list, ValidEntry
    // turns that into the default answers.
    g_TextStyles.mFontIndex[style] = 0;
    bool found = false;
    for (const char* face : kStartFaces) {
      if (SetStyleFontByName(face) != 0) {
        found = true;
        break;
      }
    }
    if (found) continue;
    if (fallback == -2) {
      fallback = JapaneseSansEntry();
      if (g_FontList.mCount == 0) {
        LogEngineNotice("fonts: no font is installed; text draws nothing");
      } else if (fallback >= 0) {
        LogEngineNotice("fonts: the text styles start with %s", g_FontList.mNames[fallback].c_str());
      }
    }
    if (fallback >= 0) g_TextStyles.mFontIndex[style] = fallback;
  }
  // Leaves style 0 current before InitTextStyles runs.
  SelectTextStyle(0);
  InitTextStyles();
}

void ReleaseFontList() { g_FontList = FontList{}; }

// 1 on success; 0 for an out-of-range index, leaving the style's font unchanged.
int SetStyleFontIndex(int32_t index) {
  if (index < 0 || index >= g_FontList.mCount) return 0;
  g_TextStyles.mFontIndex[g_CurrentTextStyle] = index;
  return 1;
}

// Exact byte comparison against the CP932 names; when a name is listed under several character
// sets, the first entry wins.
int SetStyleFontByName(const char* name) {
  for (int32_t i = 0; i < g_FontList.mCount; ++i) {
    if (g_FontList.mNames[i] == name) {
      g_TextStyles.mFontIndex[g_CurrentTextStyle] = i;
      return 1;
    }
  }
  return 0;
}

const char* GetStyleFontName() { return GetFontName(GetStyleFontIndex()); }
int32_t GetStyleFontIndex() { return g_TextStyles.mFontIndex[g_CurrentTextStyle]; }

uint8_t GetStylePitchClass() {
  int32_t index = GetStyleFontIndex();
  return ValidEntry(index) ? g_FontList.mPitchClass[index] : kPitchOther;
}

const std::string& GetStyleFontFamily() {
  int32_t index = GetStyleFontIndex();
  return ValidEntry(index) ? g_FontList.mFamilies[index] : kNoFamily;
}

const char* GetFontName(int32_t index) { return ValidEntry(index) ? g_FontList.mNames[index].c_str() : ""; }
// An invalid index counts as non-Japanese (1).
uint8_t IsFontNonJapanese(int32_t index) { return ValidEntry(index) ? g_FontList.mNonJapanese[index] : 1; }
int32_t GetFontCount() { return g_FontList.mCount; }
