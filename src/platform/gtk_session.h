#pragma once
// GTK on the X display of the game's windows: started the first time a
// dialog is needed, its connection closed when the video quits. Dialogs made
// here are modal over the game window, centred on it, take the keyboard and
// keep their place among the windows, with or without a window manager.
// Every call but ReleaseGtkDisplay expects GtkLock to be held.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "platform/gtk_stacking.h"

struct PlatformWindow;

// False where no display can be opened (none, or not X11): nobody can answer.
bool StartGtkFor(PlatformWindow* owner);
// A dialog with a Shift-JIS title, modal over the owner's window (or alone
// on the screen without one), standing among the windows as `stacking` says.
GtkWidget* NewOwnedDialog(PlatformWindow* owner, const std::string& title, DialogStacking stacking);
// Makes a dialog that GTK built (a file chooser) modal, transient for the
// owner's window and standing as `stacking` says, as NewOwnedDialog's are.
void OwnDialog(PlatformWindow* owner, GtkWidget* dialog, DialogStacking stacking);
// Centres the dialog over its owner, shows it with the keyboard on `focus`
// (null: GTK's choice) and runs it until `closes` accepts a response; the
// dialog is destroyed and the keyboard given back to the window that had it.
// Returns the accepted response; a termination signal ends the dialog
// without one (GTK_RESPONSE_NONE). Everything packed inside is shown first.
// While it runs the game's windows are its owner (owned_dialogs.h).
int RunOwnedDialog(PlatformWindow* owner, GtkWidget* dialog, GtkWidget* focus,
                   const std::function<bool(int response)>& closes);
// The same for a dialog that GTK built, whose parts keep the visibility GTK
// gave them (a file chooser hides some until they are needed).
int RunBuiltOwnedDialog(PlatformWindow* owner, GtkWidget* dialog, GtkWidget* focus,
                        const std::function<bool(int response)>& closes);
// A response that no button gave: Escape or the window's close (a delete),
// or the dialog gone with its display or ended by a termination signal
// (none).
inline bool IsDismissal(int response) {
  return response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_NONE;
}
// GTK's own text (a button's, such as "_OK"), in the desktop's language
// where GTK has it, with its access key; as it stands elsewhere.
const char* ToolkitText(const char* text);
// Runs GTK's pending work (a destroyed dialog's last events).
void DrainGtkEvents();
// Closes GTK's connection to the display; the next dialog opens a new one.
// The video's end calls it, before its server may go away. It does nothing
// while another thread shows a dialog.
void ReleaseGtkDisplay();
