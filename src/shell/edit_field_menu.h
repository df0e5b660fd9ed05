#pragma once
// The context menu of an edit field in a game window, as a one-line edit
// control offers it on a right click: Undo, Cut, Copy, Paste, Delete and
// Select All, each unavailable when it can do nothing. The engine's menus
// show it (mouse and keys as in any of them; Escape or a click elsewhere
// closes it, and the game sees none of its clicks and keys); the command
// chosen goes back to the field.
#include <cstdint>

struct PlatformWindow;

// The window procedure's answer to kMsgContextMenu: the menu of the field
// the message names, at its client point of the window.
void OpenEditFieldMenu(PlatformWindow* window, uint64_t fieldId, int64_t point);
