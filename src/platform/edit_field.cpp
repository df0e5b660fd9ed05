#include "platform/edit_field.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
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
  // In the window's picture, as the script placed it; ShownRect gives its
  // place on the window's surface, where it is drawn and takes clicks.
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

int TextAreaWidth(const SDL_Rect& rect) { return std::max(rect.w - kTextLeftMargin - kTextRightMargin, 1); }

// The field's place on its window: the script places it in the window's
// picture, below the band a menu bar takes at the window's top.
SDL_Rect ShownRect(const PlatformEditField* field) {
  SDL_Rect rect = field->mRect;
  rect.y += GetPlatformWindowTopInset(field->mParent);
  return rect;
}

// Where the text is drawn on the window: one cell high, in the middle of
// the field.
SDL_Rect ShownTextArea(const PlatformEditField* field) {
  const SDL_Rect shown = ShownRect(field);
  return {shown.x + kTextLeftMargin, shown.y + std::max(0, (shown.h - kEditCellHeight) / 2), TextAreaWidth(shown),
          kEditCellHeight};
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
  const SDL_Rect area = ShownTextArea(field);
  const SDL_Rect caret{area.x + EditCaretX(field->mEdit), area.y, 1, kEditCellHeight};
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
  const int x = button.x - ShownTextArea(field).x;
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
  DragEditCaret(field->mEdit, motion.x - ShownTextArea(field).x);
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
    // text's start. The key goes on to the game's window, as every key the
    // field does not edit with does.
    ScrollEditViewToStart(edit);
    Changed(field);
    return false;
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
bool TakeText(const SDL_Event& event) {
  const bool typed = event.type == SDL_TEXTINPUT;
  PlatformEditField* field = FocusedFieldOf(typed ? event.text.windowID : event.edit.windowID);
  if (field == nullptr) return false;
  // Text typed before the window was detached is dropped as well.
  if (IsPlatformWindowTextInputDetached(field->mParent)) return true;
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
// the text in composition underlined, and the caret.
void DrawText(PlatformEditField* field, SDL_Surface* surface) {
  const SDL_Rect shown = ShownRect(field);
  const SDL_Rect area = ShownTextArea(field);
  const SDL_Rect clip{area.x, shown.y + 1, area.w, shown.h - 2};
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
      return TakeText(event);
    case SDL_KEYDOWN: {
      PlatformEditField* field = FocusedFieldOf(event.key.windowID);
      if (field == nullptr || !EditKey(field, event.key.keysym)) return false;
      Changed(field);
      return true;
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
  std::lock_guard<std::recursive_mutex> guard(g_fieldLock);
  // The script placed the field in the picture, where the client point is.
  const SDL_Point point{x, y};
  return window != nullptr && std::any_of(g_fields.begin(), g_fields.end(), [&](const PlatformEditField* field) {
           return field->mParent == window && SDL_PointInRect(&point, &field->mRect) == SDL_TRUE;
         });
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
    // The menu band above the picture may have come or gone.
    TellInputMethodWhereTheCaretIs(field);
    drawn = true;
  }
  return drawn;
}
