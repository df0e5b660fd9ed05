#include "platform/edit_field.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/clipboard.h"
#include "platform/font_faces.h"
#include "platform/sjis_chars.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_thread.h"

struct PlatformEditField {
  PlatformWindow* mParent = nullptr;
  // In the window's picture, as the script placed it; ShownRect gives its
  // place on the window's surface, where it is drawn and takes clicks.
  SDL_Rect mRect{};
  std::string mText;  // Shift-JIS
  size_t mLimit = 0;
  size_t mCaret = 0;  // byte offset on a character boundary
  bool mFocused = false;
};

namespace {

constexpr int kCellHeight = 14;

std::recursive_mutex g_fieldLock;
std::vector<PlatformEditField*> g_fields;

size_t PreviousCharacter(const std::string& text, size_t caret) {
  size_t at = 0;
  size_t previous = 0;
  while (at < caret) {
    previous = at;
    at += SjisCharLength(text, at);
  }
  return previous;
}

// The field's place on its window: the script places it in the window's
// picture, below the band a menu bar takes at the window's top.
SDL_Rect ShownRect(const PlatformEditField* field) {
  SDL_Rect rect = field->mRect;
  rect.y += GetPlatformWindowTopInset(field->mParent);
  return rect;
}

PlatformEditField* FieldAt(PlatformWindow* window, int x, int y) {
  SDL_Point point{x, y};
  for (PlatformEditField* field : g_fields) {
    SDL_Rect shown = ShownRect(field);
    if (field->mParent == window && SDL_PointInRect(&point, &shown) == SDL_TRUE) return field;
  }
  return nullptr;
}

PlatformEditField* FocusedFieldOf(unsigned windowId) {
  PlatformWindow* window = FindPlatformWindowBySdlId(windowId);
  for (PlatformEditField* field : g_fields) {
    if (field->mFocused && (window == nullptr || field->mParent == window)) return field;
  }
  return nullptr;
}

// Typed or pasted text goes in at the caret as far as the limit lets it (a
// character that would straddle the limit stays out whole); a longer text
// the field was given takes none.
void InsertText(PlatformEditField* field, const std::string& cp932) {
  size_t room = field->mLimit > field->mText.size() ? field->mLimit - field->mText.size() : 0;
  std::string piece = cp932.substr(0, SjisCutLength(cp932, room));
  field->mText.insert(field->mCaret, piece);
  field->mCaret += piece.size();
}

// The clipboard's text goes in as typed text does: its first line, as the
// field has one.
void PasteClipboard(PlatformEditField* field) {
  std::string text;
  if (!GetPlatformClipboardText(&text)) return;
  InsertText(field, text.substr(0, text.find_first_of("\r\n")));
}

bool EditKey(PlatformEditField* field, const SDL_Keysym& key) {
  std::string& text = field->mText;
  if ((key.sym == SDLK_v && (key.mod & KMOD_CTRL) != 0) || (key.sym == SDLK_INSERT && (key.mod & KMOD_SHIFT) != 0)) {
    PasteClipboard(field);
    return true;
  }
  switch (key.sym) {
    case SDLK_BACKSPACE:
      if (field->mCaret > 0) {
        size_t previous = PreviousCharacter(text, field->mCaret);
        text.erase(previous, field->mCaret - previous);
        field->mCaret = previous;
      }
      return true;
    case SDLK_DELETE:
      if (field->mCaret < text.size()) text.erase(field->mCaret, SjisCharLength(text, field->mCaret));
      return true;
    case SDLK_LEFT:
      field->mCaret = PreviousCharacter(text, field->mCaret);
      return true;
    case SDLK_RIGHT:
      if (field->mCaret < text.size()) field->mCaret += SjisCharLength(text, field->mCaret);
      return true;
    case SDLK_HOME:
      field->mCaret = 0;
      return true;
    case SDLK_END:
      field->mCaret = text.size();
      return true;
    default:
      return false;
  }
}

void UpdateTextInput() {
  bool any = std::any_of(g_fields.begin(), g_fields.end(), [](const PlatformEditField* f) {
    return f->mFocused && !IsPlatformWindowTextInputDetached(f->mParent);
  });
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (any) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

// The focus of the field's window moves to the field (or leaves it).
void SetFocus(PlatformEditField* field, bool focused) {
  for (PlatformEditField* other : g_fields) {
    if (focused && other != field && other->mParent == field->mParent) other->mFocused = false;
  }
  field->mFocused = focused;
  if (focused && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_Rect shown = ShownRect(field);
    SDL_SetTextInputRect(&shown);
  }
  UpdateTextInput();
}

// A press of the left button on a field gives it the keyboard, as a click
// into an edit control does. The press is the field's: the game's window
// does not see it (a control takes the clicks on it). Presses beside the
// fields leave the focus where it is.
bool TakeClick(const SDL_MouseButtonEvent& button) {
  if (button.button != SDL_BUTTON_LEFT) return false;
  PlatformWindow* window = FindPlatformWindowBySdlId(button.windowID);
  PlatformEditField* field = window != nullptr ? FieldAt(window, button.x, button.y) : nullptr;
  if (field == nullptr) return false;
  if (!field->mFocused) {
    SetFocus(field, true);
    InvalidatePlatformWindow(window);
  }
  return true;
}

void FillRect(SDL_Surface* surface, SDL_Rect rect, uint8_t grey) {
  SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, grey, grey, grey));
}

// The text in a 14-pixel face, black on white, clipped to the field.
void DrawText(PlatformEditField* field, SDL_Surface* surface) {
  static PlatformFontFace* face = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::string family = MatchJapaneseSansFamily();
    if (!family.empty()) face = OpenFontFace(family, kCellHeight, false);
  }
  if (face == nullptr) return;
  constexpr int kSide = 16;
  uint8_t bits[kSide * kSide / 8];
  uint32_t ink = SDL_MapRGB(surface->format, 0, 0, 0);
  const SDL_Rect shown = ShownRect(field);
  int penX = shown.x + 3;
  int top = shown.y + std::max(0, (shown.h - kCellHeight) / 2);
  int right = shown.x + shown.w - 2;
  for (size_t at = 0; at < field->mText.size();) {
    size_t length = SjisCharLength(field->mText, at);
    int advance = length == 2 ? kCellHeight : kCellHeight / 2;
    if (at == field->mCaret && field->mFocused) FillRect(surface, {penX, top, 1, kCellHeight}, 0);
    if (penX + advance > right) return;
    std::fill(std::begin(bits), std::end(bits), 0xFF);
    DrawGlyphMono(face, FirstCodepoint(ConvertCp932ToUtf8(field->mText.substr(at, length))), bits, kSide);
    for (int y = 0; y < kSide && top + y < shown.y + shown.h; ++y) {
      for (int x = 0; x < advance && x < kSide; ++x) {
        if ((bits[y * (kSide / 8) + x / 8] & (0x80 >> (x % 8))) != 0) continue;
        SDL_Rect dot{penX + x, top + y, 1, 1};
        SDL_FillRect(surface, &dot, ink);
      }
    }
    penX += advance;
    at += length;
  }
  if (field->mCaret >= field->mText.size() && field->mFocused && penX < right) {
    FillRect(surface, {penX, top, 1, kCellHeight}, 0);
  }
}

}  // namespace

PlatformEditField* CreatePlatformEditField(PlatformWindow* parent, int x, int y, int width, int height,
                                           const std::string& text, size_t limit) {
  if (parent == nullptr) return nullptr;
  auto* field = new PlatformEditField;
  field->mParent = parent;
  field->mRect = {x, y, std::max(width, 0), std::max(height, 0)};
  field->mLimit = limit;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  g_fields.push_back(field);
  SetPlatformEditFieldText(field, text);
  return field;
}

void DestroyPlatformEditField(PlatformEditField* field) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return DestroyPlatformEditField(field); });
  if (field == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  g_fields.erase(std::remove(g_fields.begin(), g_fields.end(), field), g_fields.end());
  delete field;
  UpdateTextInput();
}

void SetPlatformEditFieldText(PlatformEditField* field, const std::string& text) {
  if (field == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  // The limit holds back what is typed, not what is set.
  field->mText = text.substr(0, text.find('\0'));
  field->mCaret = field->mText.size();
}

std::string GetPlatformEditFieldText(const PlatformEditField* field) {
  if (field == nullptr) return {};
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  return field->mText;
}

void FocusPlatformEditField(PlatformEditField* field, bool focused) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return FocusPlatformEditField(field, focused); });
  if (field == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  SetFocus(field, focused);
}

bool IsPlatformEditFieldFocused(const PlatformEditField* field) {
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  return field != nullptr && field->mFocused;
}

size_t CountPlatformEditFields() {
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  return g_fields.size();
}

bool DeliverEditFieldEvent(const SDL_Event& event) {
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  // While an open menu watches the clicks it holds the pointer and the
  // keyboard: its clicks and keys are its own, none reaches a field.
  if (g_fields.empty() || IsWatchingOutsideClicks()) return false;
  if (event.type == SDL_MOUSEBUTTONDOWN) return TakeClick(event.button);
  if (event.type == SDL_TEXTINPUT) {
    PlatformEditField* field = FocusedFieldOf(event.text.windowID);
    if (field == nullptr) return false;
    // Text typed before the window was detached is dropped as well.
    if (IsPlatformWindowTextInputDetached(field->mParent)) return true;
    InsertText(field, ConvertUtf8ToCp932(event.text.text));
    if (PlatformWindow* window = field->mParent) InvalidatePlatformWindow(window);
    return true;
  }
  if (event.type == SDL_KEYDOWN) {
    PlatformEditField* field = FocusedFieldOf(event.key.windowID);
    if (field == nullptr || !EditKey(field, event.key.keysym)) return false;
    InvalidatePlatformWindow(field->mParent);
    return true;
  }
  return false;
}

bool DrawEditFields(PlatformWindow* window, SDL_Surface* surface) {
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  bool drawn = false;
  for (PlatformEditField* field : g_fields) {
    if (field->mParent != window || field->mRect.w <= 0 || field->mRect.h <= 0) continue;
    const SDL_Rect shown = ShownRect(field);
    FillRect(surface, shown, 128);
    SDL_Rect inner{shown.x + 1, shown.y + 1, shown.w - 2, shown.h - 2};
    if (inner.w > 0 && inner.h > 0) FillRect(surface, inner, 255);
    DrawText(field, surface);
    drawn = true;
  }
  return drawn;
}
