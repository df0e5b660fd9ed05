#pragma once
// Where a dialog stands among the windows of the screen. A window manager
// keeps a dialog where its hints ask (transient for its owner, or kept
// above); without one, nothing would, and a program that raises its own
// window would bury the box the game waits on: there the dialog keeps its
// place itself while it is up.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

enum class DialogStacking {
  // With the game window that owns it: above it, behind a program the
  // player switches to, and back with the game when the game comes back.
  kWithOwner,
  // Above every window (a system-modal box).
  kAboveEveryWindow,
};

// Whether a window manager that follows the desktop conventions runs on the
// display (false where GDK is not on X11).
bool GdkDisplayHasWindowManager(GdkDisplay* display);

// Holds a shown dialog in its place while it lives, on a server without a
// window manager (elsewhere it does nothing): a dialog with its owner is put
// back just above the owner whenever another window comes between them or
// the owner is raised over it, the dialogs it owns in turn (a chooser's
// question) just above it; a dialog above every window is raised again
// whenever another window comes over it, unless that window asks to be kept
// above too (two such windows would take turns for ever). `owner` is the
// owner's X window, 0 for none (a dialog with its owner then has nothing to
// follow). GtkLock must be held while it lives.
class BareServerStacking {
 public:
  BareServerStacking(GtkWidget* dialog, ::Window owner, DialogStacking stacking);
  ~BareServerStacking();
  BareServerStacking(const BareServerStacking&) = delete;
  BareServerStacking& operator=(const BareServerStacking&) = delete;

 private:
  static GdkFilterReturn OnEvent(GdkXEvent* xevent, GdkEvent* event, gpointer data);
  // Puts the dialog (and what it owns) back in its place when it is not.
  void Restack();

  GdkDisplay* mGdkDisplay = nullptr;
  ::Display* mDisplay = nullptr;
  ::Window mRoot = 0;
  ::Window mDialog = 0;
  ::Window mOwner = 0;
  DialogStacking mStacking = DialogStacking::kWithOwner;
  // What this connection watched on the root before: the changes to the
  // root's children are watched here only while the dialog is up.
  long mRootEventsBefore = 0;
  bool mWatching = false;
};
