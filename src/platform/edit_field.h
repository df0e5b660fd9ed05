#pragma once
// A one-line text field that the engine draws inside a game window: its
// rectangle is drawn over the window's picture after each presentation, it
// takes typed text through the system's text input (an input method's text
// is shown at the caret while it is composed) and the keys and the mouse of
// a one-line edit control: the caret and a selection by keys, clicks and
// drags, the text scrolled to keep the caret in view, cut, copy and paste,
// and one step of undo. The text is Shift-JIS.
#include <cstddef>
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
// The text (up to a NUL) replaces the field's; the caret goes to its end.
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
// focused field of its window, a press of the left button to the field
// under it, and the pointer's moves and the release to the field pressed;
// true when the field used it.
bool DeliverEditFieldEvent(const SDL_Event& event);
// Draws the window's fields on its surface; true when one was drawn.
bool DrawEditFields(PlatformWindow* window, SDL_Surface* surface);
// For the window layer: the window is going. Its fields stay until their
// owner closes them, but belong to no window and have no keyboard.
void DetachEditFieldsFrom(PlatformWindow* window);
