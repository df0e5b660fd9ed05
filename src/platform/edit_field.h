#pragma once
// A one-line text field that the engine draws inside a game window: its
// rectangle lies in the window's picture and is drawn over it, at the
// picture's place and scale, after each presentation; it takes typed text
// through the system's text input (an input method's text is shown at the
// caret while it is composed) and the keys and the mouse of a one-line edit
// control: the caret and a selection by keys, clicks and drags, the text
// scrolled to keep the caret in view, cut, copy and paste, one step of undo,
// and a context menu of those commands on a right click, the menu key or
// Shift+F10.
// The text is Shift-JIS.
#include <cstddef>
#include <cstdint>
#include <string>

struct PlatformWindow;
struct PlatformEditField;
union SDL_Event;
struct SDL_Surface;

// `limit` is the most bytes the player can bring the text to by typing or
// pasting (Control+V, Shift+Insert: the clipboard's first line); a longer
// text set at the creation or later stays whole, and the player may still
// shorten it. Null when the window is null.
PlatformEditField* CreatePlatformEditField(PlatformWindow* parent, int x, int y, int width, int height,
                                           const std::string& text, size_t limit);
void DestroyPlatformEditField(PlatformEditField* field);
// The text (up to a NUL) replaces the field's. A text set here or at the
// creation shows its start, with the caret before its first character and
// nothing selected, as in a new edit control.
void SetPlatformEditFieldText(PlatformEditField* field, const std::string& text);
std::string GetPlatformEditFieldText(const PlatformEditField* field);
// Typed text and editing keys go to the focused field.
void FocusPlatformEditField(PlatformEditField* field, bool focused);
bool IsPlatformEditFieldFocused(const PlatformEditField* field);

// How many fields exist (tests).
size_t CountPlatformEditFields();
// Where the input method was last told a field's caret is (its top, on the
// field's window), so that it shows its candidates there (tests).
void GetEditFieldTextInputPoint(int* x, int* y);

// For the window layer: gives text input, a composition, a key to the
// focused field of its window, a press of the left or right button to the
// field under it, and the pointer's moves and the release to the field
// pressed; true when the field took it. A focused field takes every key
// but the system keys (IsSystemKey), which the window's menus have.
bool DeliverEditFieldEvent(const SDL_Event& event);

// The commands of a field's context menu (Undo, Cut, Copy, Paste, Delete,
// Select All), as the keys of a one-line edit control carry them out.
enum class EditFieldCommand : uint32_t { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll };
// What those commands can do now: one that can do nothing is offered
// unavailable.
struct EditFieldMenuState {
  bool mCanUndo = false;
  bool mHasSelection = false;  // cut, copy and delete
  bool mCanPaste = false;      // the clipboard holds text
  bool mCanSelectAll = false;  // some of the text is not selected
};
// A right click on a field (pressed and let go over it), or the menu key or
// Shift+F10 in the focused field, asks the field's window for its context
// menu: kMsgContextMenu is posted to the window with the field's id and the
// client point to open the menu at (the click's, or the middle of the field
// where it is shown). The window's procedure asks what the menu offers
// (false: the field has gone), shows it, and hands the command chosen back
// (nothing when the field has gone).
bool GetEditFieldMenuState(uint64_t fieldId, EditFieldMenuState* state);
void ApplyEditFieldCommand(uint64_t fieldId, EditFieldCommand command);
// Whether a field of the window is at the client point: a press there is
// the field's, not the game's.
bool IsEditFieldAt(PlatformWindow* window, int x, int y);
// Draws the window's fields on its surface; true when one was drawn.
bool DrawEditFields(PlatformWindow* window, SDL_Surface* surface);
// For the window layer: the window is going. Its fields stay until their
// owner closes them, but belong to no window and have no keyboard.
void DetachEditFieldsFrom(PlatformWindow* window);
