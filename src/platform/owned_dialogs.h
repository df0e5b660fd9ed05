#pragma once
// While one of the program's dialogs is up (a message box, the error
// dialog, a text dialog or a chooser, shown on any thread), the game's
// windows are its owner, as the owner of a modal dialog is on the system
// the engine was made for: disabled, so that a click, a key or a drop on
// them reaches neither the game nor, once the dialog has gone, its script;
// and still served, so that a window uncovered shows its last picture
// again, the window manager's ping is answered and the clipboard text the
// game put there goes at once to whoever pastes it, the dialog itself
// among them. The window thread serves them wherever it waits meanwhile
// (window_thread.h), and inside the loop of a dialog that it runs itself.

// The dialogs on the screen are counted; any thread, and they may nest.
void BeginOwnedDialog();
void EndOwnedDialog();
bool IsOwnedDialogUp();

// Counts one dialog for its lifetime.
class OwnedDialogScope {
 public:
  OwnedDialogScope() { BeginOwnedDialog(); }
  ~OwnedDialogScope() { EndOwnedDialog(); }
  OwnedDialogScope(const OwnedDialogScope&) = delete;
  OwnedDialogScope& operator=(const OwnedDialogScope&) = delete;
};
