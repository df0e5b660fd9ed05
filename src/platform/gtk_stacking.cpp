#include "platform/gtk_stacking.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

#include "platform/x11_handles.h"

namespace {

// The root's children that show and take part in the stacking (a toolkit's
// menu or tooltip, which passes over everything for a moment, does not),
// from the bottom to the top.
std::vector<::Window> ShownTopLevels(::Display* display, ::Window root) {
  ::Window rootReturn = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::vector<::Window> shown;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) return shown;
  for (unsigned index = 0; index < count; ++index) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[index], &attributes) != 0 && attributes.map_state == IsViewable &&
        attributes.override_redirect == False) {
      shown.push_back(children[index]);
    }
  }
  if (children != nullptr) XFree(children);
  return shown;
}

bool IsTransientFor(::Display* display, ::Window window, ::Window owner) {
  ::Window named = 0;
  return XGetTransientForHint(display, window, &named) != 0 && named == owner;
}

// Puts `window` just above `sibling` in the stack; 0: on top of it.
void PlaceAbove(::Display* display, ::Window window, ::Window sibling) {
  if (sibling == 0) {
    XRaiseWindow(display, window);
    return;
  }
  XWindowChanges changes{};
  changes.sibling = sibling;
  changes.stack_mode = Above;
  XConfigureWindow(display, window, CWSibling | CWStackMode, &changes);
}

}  // namespace

bool GdkDisplayHasWindowManager(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  gdk_x11_display_error_trap_push(display);
  bool managed = HasX11WindowManager(GDK_DISPLAY_XDISPLAY(display));
  return gdk_x11_display_error_trap_pop(display) == 0 && managed;
}

BareServerStacking::BareServerStacking(GtkWidget* dialog, ::Window owner, DialogStacking stacking)
    : mOwner(owner), mStacking(stacking) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkWindow* window = gtk_widget_get_window(dialog);
  if (!GDK_IS_X11_DISPLAY(display) || window == nullptr || GdkDisplayHasWindowManager(display)) return;
  if (stacking == DialogStacking::kWithOwner && owner == 0) return;
  // Held: the display may close under the dialog (its server gone).
  mGdkDisplay = GDK_DISPLAY(g_object_ref(display));
  mDisplay = GDK_DISPLAY_XDISPLAY(display);
  mRoot = GDK_WINDOW_XID(gdk_screen_get_root_window(gtk_widget_get_screen(dialog)));
  mDialog = GDK_WINDOW_XID(window);
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(mGdkDisplay);
  if (XGetWindowAttributes(mDisplay, mRoot, &attributes) != 0) {
    mRootEventsBefore = attributes.your_event_mask;
    XSelectInput(mDisplay, mRoot, mRootEventsBefore | SubstructureNotifyMask);
    mWatching = true;
  }
  gdk_x11_display_error_trap_pop_ignored(mGdkDisplay);
  if (!mWatching) {
    g_clear_object(&mGdkDisplay);
    return;
  }
  gdk_window_add_filter(nullptr, OnEvent, this);
  // The owner may have been raised while the dialog came.
  Restack();
}

BareServerStacking::~BareServerStacking() {
  if (!mWatching) return;
  gdk_window_remove_filter(nullptr, OnEvent, this);
  if (!gdk_display_is_closed(mGdkDisplay)) {
    gdk_x11_display_error_trap_push(mGdkDisplay);
    XSelectInput(mDisplay, mRoot, mRootEventsBefore);
    gdk_x11_display_error_trap_pop_ignored(mGdkDisplay);
  }
  g_object_unref(mGdkDisplay);
}

GdkFilterReturn BareServerStacking::OnEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<BareServerStacking*>(data);
  const XEvent* event = static_cast<const XEvent*>(xevent);
  // A window of the root's shown, moved in the stack, or raised: the
  // changes that can come between the dialog and its place.
  if (event->xany.display == self->mDisplay && event->xany.window == self->mRoot &&
      (event->type == MapNotify || event->type == ConfigureNotify || event->type == CirculateNotify)) {
    self->Restack();
  }
  return GDK_FILTER_CONTINUE;
}

void BareServerStacking::Restack() {
  // Any window here may go at any moment (the owner too).
  gdk_x11_display_error_trap_push(mGdkDisplay);
  const std::vector<::Window> shown = ShownTopLevels(mDisplay, mRoot);
  const auto dialog = std::find(shown.begin(), shown.end(), mDialog);
  bool misplaced = false;
  ::Window below = 0;
  if (dialog != shown.end() && mStacking == DialogStacking::kAboveEveryWindow) {
    misplaced = std::any_of(dialog + 1, shown.end(), [&](::Window over) {
      return !IsTransientFor(mDisplay, over, mDialog) && !HasX11WindowState(mDisplay, over, "_NET_WM_STATE_ABOVE");
    });
  } else if (dialog != shown.end()) {
    const auto owner = std::find(shown.begin(), shown.end(), mOwner);
    misplaced = owner != shown.end() && owner + 1 != dialog;
    below = mOwner;
  }
  if (misplaced) {
    PlaceAbove(mDisplay, mDialog, below);
    // What the dialog owns (a question it asks) comes along, in its order.
    for (auto over = shown.rbegin(); over != shown.rend(); ++over) {
      if (*over != mDialog && IsTransientFor(mDisplay, *over, mDialog)) PlaceAbove(mDisplay, *over, mDialog);
    }
  }
  gdk_x11_display_error_trap_pop_ignored(mGdkDisplay);
}
