#include "platform/edit_field.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/edit_field_text.h"
#include "platform/font_faces.h"
#include "platform/messages.h"
#include "platform/sjis_chars.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_thread.h"

struct PlatformEditField {
  PlatformWindow* mParent = nullptr;
  // In the window's picture, as the script placed it, in the picture's
  // pixels (the field's own pixels); ShownRect gives its place on the
  // window's surface, where it is drawn at the picture's scale and takes
  // clicks.
  SDL_Rect mRect{};
  EditFieldText mEdit;
  bool mFocused = false;
  // Names the field in the request for its context menu, which is answered
  // later: a field made after this one went never takes its place.
  uint64_t mId = 0;
};

namespace {

// The text area starts this far inside the field's left edge and ends this
// far inside its right edge.
constexpr int kTextLeftMargin = 3;
constexpr int kTextRightMargin = 2;

std::recursive_mutex g_fieldLock;
std::vector<PlatformEditField*> g_fields;
// The field a press of the left button went to, while the button is down:
// the pointer's moves select text in it, and the release is its own.
PlatformEditField* g_pressedField = nullptr;
// The field a press of the right button went to, while the button is down:
// let go over it, the button asks for the field's context menu.
PlatformEditField* g_menuPressedField = nullptr;
uint64_t g_lastFieldId = 0;
// Where the input method was last told the caret is, on its window.
SDL_Rect g_toldTextInputRect{};
// The last event was the press of a system key (a key with Alt): the text
// that comes with it, next, is no typing (the key was the menus').
bool g_systemKeyJustPressed = false;

int TextAreaWidth(const SDL_Rect& rect) { return std::max(rect.w - kTextLeftMargin - kTextRightMargin, 1); }

// The text area in the field's own pixels: one cell high, in the middle of
// the field.
SDL_Rect TextArea(const SDL_Rect& rect) {
  return {kTextLeftMargin, std::max(0, (rect.h - kEditCellHeight) / 2), TextAreaWidth(rect), kEditCellHeight};
}

// `at` of a side `from` pixels long, on a side `to` pixels long: rounded
// down, or up.
int ScaleDown(int64_t at, int64_t from, int64_t to) {
  if (from <= 0) return 0;
  const int64_t product = at * to;
  int64_t scaled = product / from;
  if (product % from != 0 && product < 0) --scaled;
  return static_cast<int>(std::clamp<int64_t>(scaled, INT_MIN, INT_MAX));
}
int ScaleUp(int64_t at, int64_t from, int64_t to) { return -ScaleDown(-at, from, to); }

// A rectangle of a picture `width` x `height` where the picture is shown.
SDL_Rect ScaleRect(const SDL_Rect& rect, int width, int height, const SDL_Rect& shown) {
  const int left = shown.x + ScaleDown(rect.x, width, shown.w);
  const int top = shown.y + ScaleDown(rect.y, height, shown.h);
  const int right = shown.x + ScaleDown(int64_t{rect.x} + rect.w, width, shown.w);
  const int bottom = shown.y + ScaleDown(int64_t{rect.y} + rect.h, height, shown.h);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The field's place on its window's surface: the script places it in the
// window's picture, which is shown below the band a menu bar takes at the
// window's top, 1:1 in a window and scaled between bars in full screen.
SDL_Rect ShownRect(const PlatformEditField* field) {
  const PlatformPicturePlace place = GetPlatformWindowPicturePlace(field->mParent);
  SDL_Rect picture{place.mShown.mLeft, place.mShown.mTop, place.mShown.mRight - place.mShown.mLeft,
                   place.mShown.mBottom - place.mShown.mTop};
  int width = place.mWidth;
  int height = place.mHeight;
  if (width <= 0 || height <= 0 || picture.w <= 0 || picture.h <= 0) {
    // Not presented yet: the picture at the client area's top-left.
    picture = {0, 0, 1, 1};
    width = height = 1;
  }
  picture.y += GetPlatformWindowTopInset(field->mParent);
  return ScaleRect(field->mRect, width, height, picture);
}

// A rectangle of the field's own pixels on the window's surface.
SDL_Rect ShownPart(const PlatformEditField* field, const SDL_Rect& part) {
  return ScaleRect(part, field->mRect.w, field->mRect.h, ShownRect(field));
}

// A point of the window's surface in the field's own pixels.
SDL_Point FieldPoint(const PlatformEditField* field, int x, int y) {
  const SDL_Rect shown = ShownRect(field);
  return {ScaleDown(int64_t{x} - shown.x, shown.w, field->mRect.w),
          ScaleDown(int64_t{y} - shown.y, shown.h, field->mRect.h)};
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

// The input method puts its candidates by the caret; it is told again when
// the caret has moved on the window.
void TellInputMethodWhereTheCaretIs(PlatformEditField* field) {
  if (!field->mFocused || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  const SDL_Rect area = TextArea(field->mRect);
  const SDL_Rect caret = ShownPart(field, {area.x + EditCaretX(field->mEdit), area.y, 1, kEditCellHeight});
  if (SDL_RectEquals(&caret, &g_toldTextInputRect) == SDL_TRUE) return;
  g_toldTextInputRect = caret;
  SDL_SetTextInputRect(&g_toldTextInputRect);
}

// After any change the field is drawn again.
void Changed(PlatformEditField* field) {
  TellInputMethodWhereTheCaretIs(field);
  InvalidatePlatformWindow(field->mParent);
}

PlatformEditField* FieldWithId(uint64_t id) {
  for (PlatformEditField* field : g_fields) {
    if (field->mId == id) return field;
  }
  return nullptr;
}

bool HasSelection(const EditFieldText& edit) { return EditSelectionStart(edit) < EditSelectionEnd(edit); }

// What the keys and the context menu both do; a command that can do
// nothing (a copy of no selection) leaves the clipboard alone.
void CarryOut(EditFieldText& edit, EditFieldCommand command) {
  switch (command) {
    case EditFieldCommand::kUndo:
      UndoEditChange(edit);
      break;
    case EditFieldCommand::kCut:
      if (HasSelection(edit)) SetPlatformClipboardText(CutEditSelection(edit));
      break;
    case EditFieldCommand::kCopy:
      if (HasSelection(edit)) SetPlatformClipboardText(EditSelectedText(edit));
      break;
    case EditFieldCommand::kPaste: {
      std::string text;
      if (GetPlatformClipboardText(&text)) PasteEditText(edit, text);
      break;
    }
    case EditFieldCommand::kDelete:
      if (HasSelection(edit)) EraseEditForward(edit);
      break;
    case EditFieldCommand::kSelectAll:
      SelectAllEditText(edit);
      break;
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

// The focus of the field's window moves to the field (or leaves it). A
// field without the focus composes nothing.
void SetFocus(PlatformEditField* field, bool focused) {
  for (PlatformEditField* other : g_fields) {
    if (focused && other != field && other->mParent == field->mParent) {
      other->mFocused = false;
      SetEditComposition(other->mEdit, "", 0);
    }
  }
  field->mFocused = focused;
  if (!focused) SetEditComposition(field->mEdit, "", 0);
  // The input method is told again, whatever it was told before.
  g_toldTextInputRect = {};
  TellInputMethodWhereTheCaretIs(field);
  UpdateTextInput();
}

PlatformEditField* FieldUnder(const SDL_MouseButtonEvent& button) {
  PlatformWindow* window = FindPlatformWindowBySdlId(button.windowID);
  return window != nullptr ? FieldAt(window, button.x, button.y) : nullptr;
}

// A press of the left button on a field gives it the keyboard, as a click
// into an edit control does, and puts the caret at the nearest character
// boundary (Shift held: the selection grows to it); a double click selects
// a word. Until the button is let go the pointer's moves select. The press
// and the release are the field's: the game's window does not see them (a
// control takes the clicks on it). Presses beside the fields leave the
// focus where it is. A press of the right button is the field's too: let
// go over the field, it asks for the field's context menu.
bool TakePress(const SDL_MouseButtonEvent& button) {
  if (button.button != SDL_BUTTON_LEFT && button.button != SDL_BUTTON_RIGHT) return false;
  PlatformEditField* field = FieldUnder(button);
  if (field == nullptr) return false;
  if (button.button == SDL_BUTTON_RIGHT) {
    g_menuPressedField = field;
    return true;
  }
  if (!field->mFocused) SetFocus(field, true);
  const int x = FieldPoint(field, button.x, button.y).x - TextArea(field->mRect).x;
  // A third click is a click again, a fourth a double click, as the system
  // counts them.
  if (button.clicks >= 2 && button.clicks % 2 == 0) {
    SelectEditWordAt(field->mEdit, x);
  } else {
    ClickEditText(field->mEdit, x, (SDL_GetModState() & KMOD_SHIFT) != 0);
  }
  g_pressedField = field;
  Changed(field);
  return true;
}

bool TakeDrag(const SDL_MouseMotionEvent& motion) {
  PlatformEditField* field = g_pressedField;
  if (field == nullptr || FindPlatformWindowBySdlId(motion.windowID) != field->mParent) return false;
  // A release that never came (the window lost the pointer) ends the drag.
  if ((motion.state & SDL_BUTTON_LMASK) == 0) {
    g_pressedField = nullptr;
    return false;
  }
  DragEditCaret(field->mEdit, FieldPoint(field, motion.x, motion.y).x - TextArea(field->mRect).x);
  Changed(field);
  return true;
}

// The context menu is asked of the field's window with the point it is to
// open at; the field takes the keyboard, as the menu's commands act on it.
// The window's procedure shows the menu, and its choice comes back through
// ApplyEditFieldCommand.
void AskForMenu(PlatformEditField* field, int x, int y) {
  if (!field->mFocused) SetFocus(field, true);
  Changed(field);
  PostWindowMessage(field->mParent, kMsgContextMenu, field->mId,
                    MakePointParam(x, y - GetPlatformWindowTopInset(field->mParent)));
}

bool EditKey(PlatformEditField* field, const SDL_Keysym& key) {
  EditFieldText& edit = field->mEdit;
  const bool control = (key.mod & KMOD_CTRL) != 0;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  if ((control && key.sym == SDLK_c) || (control && key.sym == SDLK_INSERT)) {
    CarryOut(edit, EditFieldCommand::kCopy);
    return true;
  }
  if ((control && key.sym == SDLK_x) || (shift && key.sym == SDLK_DELETE)) {
    CarryOut(edit, EditFieldCommand::kCut);
    return true;
  }
  if ((control && key.sym == SDLK_v) || (shift && key.sym == SDLK_INSERT)) {
    CarryOut(edit, EditFieldCommand::kPaste);
    return true;
  }
  if (control && key.sym == SDLK_z) {
    CarryOut(edit, EditFieldCommand::kUndo);
    return true;
  }
  // The menu key, or Shift+F10, opens the field's menu, in the middle of
  // the field as an edit control opens it from the keyboard.
  if (key.sym == SDLK_APPLICATION || key.sym == SDLK_MENU || (shift && key.sym == SDLK_F10)) {
    const SDL_Rect shown = ShownRect(field);
    AskForMenu(field, shown.x + shown.w / 2, shown.y + shown.h / 2);
    return true;
  }
  if (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) {
    // A one-line field types no line break; its view goes back to the
    // text's start.
    ScrollEditViewToStart(edit);
    return true;
  }
  switch (key.sym) {
    case SDLK_BACKSPACE:
      EraseEditBackward(edit);
      return true;
    case SDLK_DELETE:
      EraseEditForward(edit);
      return true;
    case SDLK_LEFT:
      MoveEditCaret(edit, control ? EditStep::kWordLeft : EditStep::kCharacterLeft, shift);
      return true;
    case SDLK_RIGHT:
      MoveEditCaret(edit, control ? EditStep::kWordRight : EditStep::kCharacterRight, shift);
      return true;
    case SDLK_HOME:
      MoveEditCaret(edit, EditStep::kHome, shift);
      return true;
    case SDLK_END:
      MoveEditCaret(edit, EditStep::kEnd, shift);
      return true;
    default:
      return false;
  }
}

bool TakeRelease(const SDL_MouseButtonEvent& button) {
  if (button.button == SDL_BUTTON_RIGHT) {
    PlatformEditField* field = g_menuPressedField;
    if (field == nullptr) return false;
    g_menuPressedField = nullptr;
    if (FieldUnder(button) == field) AskForMenu(field, button.x, button.y);
    return true;
  }
  if (button.button != SDL_BUTTON_LEFT || g_pressedField == nullptr) return false;
  g_pressedField = nullptr;
  return true;
}

// Typed text and the input method's composition go to the focused field of
// their window.
bool TakeText(const SDL_Event& event, bool afterSystemKey) {
  const bool typed = event.type == SDL_TEXTINPUT;
  PlatformEditField* field = FocusedFieldOf(typed ? event.text.windowID : event.edit.windowID);
  if (field == nullptr) return false;
  // Text typed before the window was detached is dropped as well.
  if (IsPlatformWindowTextInputDetached(field->mParent) || (typed && afterSystemKey)) return true;
  if (typed) {
    SetEditComposition(field->mEdit, "", 0);
    TypeEditText(field->mEdit, ConvertUtf8ToCp932(event.text.text));
  } else {
    // The input method's caret counts characters.
    const std::string composed = event.edit.text;
    size_t caretBytes = 0;
    for (int characters = 0; caretBytes < composed.size(); ++caretBytes) {
      const bool startsCharacter = (static_cast<uint8_t>(composed[caretBytes]) & 0xC0) != 0x80;
      if (startsCharacter && characters++ == event.edit.start) break;
    }
    SetEditComposition(field->mEdit, ConvertUtf8ToCp932(composed),
                       ConvertUtf8ToCp932(composed.substr(0, caretBytes)).size());
  }
  Changed(field);
  return true;
}

void FillRect(SDL_Surface* surface, SDL_Rect rect, uint8_t grey) {
  SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, grey, grey, grey));
}

PlatformFontFace* FieldFace() {
  static PlatformFontFace* face = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::string family = MatchJapaneseSansFamily();
    if (!family.empty()) face = OpenFontFace(family, kEditCellHeight, false);
  }
  return face;
}

void DrawCharacter(SDL_Surface* surface, const std::string& character, int left, int top, uint8_t ink) {
  PlatformFontFace* face = FieldFace();
  if (face == nullptr) return;
  constexpr int kSide = 16;
  uint8_t bits[kSide * kSide / 8];
  std::fill(std::begin(bits), std::end(bits), 0xFF);
  DrawGlyphMono(face, FirstCodepoint(ConvertCp932ToUtf8(character)), bits, kSide);
  const int width = std::min(EditCharacterWidth(character, 0), kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((bits[y * (kSide / 8) + x / 8] & (0x80 >> (x % 8))) == 0) FillRect(surface, {left + x, top + y, 1, 1}, ink);
    }
  }
}

// The text in the field's face, scrolled and clipped to the text area:
// black on white, the selection inverted while the field has the focus,
// the text in composition underlined, and the caret. `box` is the field at
// its own size on the surface.
void DrawText(PlatformEditField* field, SDL_Surface* surface, const SDL_Rect& box) {
  SDL_Rect area = TextArea(field->mRect);
  area.x += box.x;
  area.y += box.y;
  const SDL_Rect clip{area.x, box.y + 1, area.w, box.h - 2};
  SDL_Rect kept{};
  SDL_GetClipRect(surface, &kept);
  SDL_SetClipRect(surface, &clip);
  const EditShownText text = ShowEditText(field->mEdit);
  int penX = area.x - field->mEdit.mScroll;
  for (size_t at = 0; at < text.mText.size() && penX < area.x + area.w;) {
    const int width = EditCharacterWidth(text.mText, at);
    const size_t length = SjisCharLength(text.mText, at);
    if (penX + width > area.x) {
      const bool selected = field->mFocused && at >= text.mSelectedFrom && at < text.mSelectedTo;
      if (selected) FillRect(surface, {penX, area.y, width, kEditCellHeight}, 0);
      DrawCharacter(surface, text.mText.substr(at, length), penX, area.y, selected ? 255 : 0);
      if (at >= text.mComposedFrom && at < text.mComposedTo) {
        FillRect(surface, {penX, area.y + kEditCellHeight - 1, width, 1}, 0);
      }
    }
    penX += width;
    at += length;
  }
  if (field->mFocused) {
    // The caret stands out of the selection too.
    const bool inSelection = text.mCaret >= text.mSelectedFrom && text.mCaret < text.mSelectedTo;
    FillRect(surface, {area.x + EditCaretX(field->mEdit), area.y, 1, kEditCellHeight}, inSelection ? 255 : 0);
  }
  SDL_SetClipRect(surface, &kept);
}

// The field's frame, its white inside and its text, at its own size, the
// field's top-left corner at (x, y) of the surface.
void DrawFieldAt(PlatformEditField* field, SDL_Surface* surface, int x, int y) {
  const SDL_Rect box{x, y, field->mRect.w, field->mRect.h};
  FillRect(surface, box, 128);
  const SDL_Rect inner{box.x + 1, box.y + 1, box.w - 2, box.h - 2};
  if (inner.w > 0 && inner.h > 0) FillRect(surface, inner, 255);
  DrawText(field, surface, box);
}

// A field of a scaled picture is scaled with it: the part of the field the
// surface shows is drawn at the field's own size, then stretched into its
// place.
void DrawScaledField(PlatformEditField* field, SDL_Surface* surface, const SDL_Rect& shown) {
  SDL_Rect clip{};
  SDL_GetClipRect(surface, &clip);
  SDL_Rect visible{};
  if (SDL_IntersectRect(&shown, &clip, &visible) == SDL_FALSE) return;
  const SDL_Rect& own = field->mRect;
  const int left = std::max(0, ScaleDown(visible.x - shown.x, shown.w, own.w));
  const int top = std::max(0, ScaleDown(visible.y - shown.y, shown.h, own.h));
  const int right = std::min(own.w, ScaleUp(visible.x + visible.w - shown.x, shown.w, own.w));
  const int bottom = std::min(own.h, ScaleUp(visible.y + visible.h - shown.y, shown.h, own.h));
  if (right <= left || bottom <= top) return;
  SDL_Surface* part = SDL_CreateRGBSurfaceWithFormat(0, right - left, bottom - top, surface->format->BitsPerPixel,
                                                     surface->format->format);
  if (part == nullptr) return;
  SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_NONE);
  DrawFieldAt(field, part, -left, -top);
  SDL_Rect to = ShownPart(field, {left, top, right - left, bottom - top});
  SDL_BlitScaled(part, nullptr, surface, &to);
  SDL_FreeSurface(part);
}

}  // namespace

PlatformEditField* CreatePlatformEditField(PlatformWindow* parent, int x, int y, int width, int height,
                                           const std::string& text, size_t limit) {
  if (!IsOnWindowThread()) {
    return CallOnWindowThread([&] { return CreatePlatformEditField(parent, x, y, width, height, text, limit); });
  }
  if (parent == nullptr) return nullptr;
  auto* field = new PlatformEditField;
  field->mParent = parent;
  field->mRect = {x, y, std::max(width, 0), std::max(height, 0)};
  field->mEdit = MakeEditFieldText(text, limit, TextAreaWidth(field->mRect));
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  field->mId = ++g_lastFieldId;
  g_fields.push_back(field);
  InvalidatePlatformWindow(parent);
  return field;
}

void DestroyPlatformEditField(PlatformEditField* field) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return DestroyPlatformEditField(field); });
  if (field == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  g_fields.erase(std::remove(g_fields.begin(), g_fields.end(), field), g_fields.end());
  if (g_pressedField == field) g_pressedField = nullptr;
  if (g_menuPressedField == field) g_menuPressedField = nullptr;
  delete field;
  UpdateTextInput();
}

void DetachEditFieldsFrom(PlatformWindow* window) {
  if (window == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  for (PlatformEditField* field : g_fields) {
    if (field->mParent != window) continue;
    field->mParent = nullptr;
    field->mFocused = false;
    if (g_pressedField == field) g_pressedField = nullptr;
    if (g_menuPressedField == field) g_menuPressedField = nullptr;
  }
  UpdateTextInput();
}

void SetPlatformEditFieldText(PlatformEditField* field, const std::string& text) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformEditFieldText(field, text); });
  if (field == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  SetEditText(field->mEdit, text);
  Changed(field);
}

std::string GetPlatformEditFieldText(const PlatformEditField* field) {
  if (field == nullptr) return {};
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  return field->mEdit.mText;
}

void GetEditFieldTextInputPoint(int* x, int* y) {
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  *x = g_toldTextInputRect.x;
  *y = g_toldTextInputRect.y;
}

void FocusPlatformEditField(PlatformEditField* field, bool focused) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return FocusPlatformEditField(field, focused); });
  if (field == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  // A field whose window has gone takes no keyboard.
  if (field->mParent == nullptr) return;
  SetFocus(field, focused);
  InvalidatePlatformWindow(field->mParent);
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
  const bool afterSystemKey = std::exchange(g_systemKeyJustPressed, false);
  if (event.type == SDL_KEYDOWN) g_systemKeyJustPressed = IsSystemKey(event.key.keysym);
  // While an open menu watches the clicks it holds the pointer and the
  // keyboard: its clicks and keys are its own, none reaches a field.
  if (g_fields.empty() || IsWatchingOutsideClicks()) return false;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
      return TakePress(event.button);
    case SDL_MOUSEMOTION:
      return TakeDrag(event.motion);
    case SDL_MOUSEBUTTONUP:
      return TakeRelease(event.button);
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return TakeText(event, afterSystemKey);
    case SDL_KEYDOWN: {
      PlatformEditField* field = FocusedFieldOf(event.key.windowID);
      if (field == nullptr) return false;
      if (EditKey(field, event.key.keysym)) {
        Changed(field);
        return true;
      }
      // The field has the keyboard: the keys it does not edit with are its
      // own too, as a focused control's are, and the game's window sees
      // none of them (the game's key slots read the keyboard's state, and
      // still see every key). System keys go on to the window, whose menus
      // they open.
      return !IsSystemKey(event.key.keysym);
    }
    default:
      return false;
  }
}

bool GetEditFieldMenuState(uint64_t fieldId, EditFieldMenuState* state) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetEditFieldMenuState(fieldId, state); });
  // The clipboard's owner may take a while to answer: the fields are not
  // held meanwhile.
  std::string clipboard;
  state->mCanPaste = GetPlatformClipboardText(&clipboard) && !clipboard.empty();
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  const PlatformEditField* field = FieldWithId(fieldId);
  if (field == nullptr || field->mParent == nullptr) return false;
  const EditFieldText& edit = field->mEdit;
  state->mCanUndo = CanUndoEditChange(edit);
  state->mHasSelection = HasSelection(edit);
  state->mCanSelectAll = EditSelectionStart(edit) > 0 || EditSelectionEnd(edit) < edit.mText.size();
  return true;
}

void ApplyEditFieldCommand(uint64_t fieldId, EditFieldCommand command) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return ApplyEditFieldCommand(fieldId, command); });
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  PlatformEditField* field = FieldWithId(fieldId);
  if (field == nullptr || field->mParent == nullptr) return;
  CarryOut(field->mEdit, command);
  Changed(field);
}

bool IsEditFieldAt(PlatformWindow* window, int x, int y) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return IsEditFieldAt(window, x, y); });
  if (window == nullptr) return false;
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  // Asked of every window each frame: one without a field is not looked at.
  const bool hasField = std::any_of(g_fields.begin(), g_fields.end(),
                                    [&](const PlatformEditField* field) { return field->mParent == window; });
  // Where the field is shown: the client area starts below the menu rows.
  return hasField && FieldAt(window, x, y + GetPlatformWindowTopInset(window)) != nullptr;
}

bool DrawEditFields(PlatformWindow* window, SDL_Surface* surface) {
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  bool drawn = false;
  for (PlatformEditField* field : g_fields) {
    if (field->mParent != window || field->mRect.w <= 0 || field->mRect.h <= 0) continue;
    const SDL_Rect shown = ShownRect(field);
    if (shown.w == field->mRect.w && shown.h == field->mRect.h) {
      DrawFieldAt(field, surface, shown.x, shown.y);
    } else {
      DrawScaledField(field, surface, shown);
    }
    // The menu band above the picture, or the picture's place, may have
    // changed.
    TellInputMethodWhereTheCaretIs(field);
    drawn = true;
  }
  return drawn;
}
