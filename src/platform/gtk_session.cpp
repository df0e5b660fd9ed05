#include "platform/gtk_session.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "platform/gtk_lock.h"
#include "platform/gtk_stacking.h"
#include "platform/messages.h"
#include "platform/owned_dialogs.h"
#include "platform/termination_signals.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "platform/window_thread.h"
#include "platform/x11_handles.h"

namespace {

bool g_gtkParsed = false;
// The display GTK works on, and whether it was opened here (the tray may
// have opened GTK's default display first; that one stays).
GdkDisplay* g_display = nullptr;
bool g_displayOwned = false;

// The X display name the owner's window is on; empty without an X window
// (GDK then takes $DISPLAY).
std::string OwnerDisplayName(PlatformWindow* owner) {
  std::string name;
  ::Window window = 0;
  if (!FindLiveX11Window(owner, &name, &window)) return "";
  return name;
}

bool IsOnDisplay(GdkDisplay* display, const std::string& name) {
  return display != nullptr && (name.empty() || name == gdk_display_get_name(display));
}

// GTK keeps one tooltip per display, made the first time the pointer moves
// over any of its windows. Dropped while its display is closing, its window
// is finalised with the display already marked closed and disconnects from
// settings GTK no longer finds (a GLib critical); dropped before, it goes
// cleanly. The key is GTK's own name for it.
constexpr const char* kGtkTooltipKey = "gdk-display-current-tooltip";

// GDK's display brings libraries of its own (the GL driver, with which it
// chooses its visuals) and its close unloads them. A driver keeps blocks for
// the life of the process in its globals: unloaded, nothing refers to them
// any more, and a leak checker at the exit reports them against a module it
// can no longer name. So what came with a display stays loaded.
// Never destroyed, as GtkLock: a dialog may still run while the process exits.
std::set<std::string>& g_modulesBeforeDisplay = *new std::set<std::string>;

std::set<std::string> LoadedModules() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::set<std::string>*>(found)->insert(info->dlpi_name);
        }
        return 0;
      },
      &names);
  return names;
}

void KeepModulesLoadedSince(const std::set<std::string>& before) {
  for (const std::string& name : LoadedModules()) {
    if (before.count(name) != 0) continue;
    // Marked never to be unloaded; the reference taken for it goes again.
    if (void* module = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(module);
  }
}

void CloseDisplay() {
  if (g_display != nullptr && g_displayOwned) {
    g_object_set_data(G_OBJECT(g_display), kGtkTooltipKey, nullptr);
    KeepModulesLoadedSince(g_modulesBeforeDisplay);
    gdk_display_close(g_display);
  }
  g_display = nullptr;
  g_displayOwned = false;
}

bool ParseGtkOnce() {
  if (g_gtkParsed) return true;
  // The game's windows are X11 windows (SDL's default): GTK joins them there
  // so that a dialog can name its owner and be placed over it. Elsewhere a
  // dialog still shows, where the desktop puts it.
  gdk_set_allowed_backends("x11,*");
  g_gtkParsed = gtk_parse_args(nullptr, nullptr) != FALSE;
  return g_gtkParsed;
}

// Opens a display without letting GDK take over the process-wide handler of
// lost X connections: the engine's own (set when its video started) ends the
// game in order when its display goes.
GdkDisplay* OpenDisplay(const std::string& name) {
  XIOErrorHandler engineHandler = XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(engineHandler);
  GdkDisplay* display = gdk_display_open(name.empty() ? nullptr : name.c_str());
  XSetIOErrorHandler(engineHandler);
  return display;
}

// The owner's X window when GTK shares its display and the window is on the
// screen; 0 otherwise.
::Window OwnerWindow(PlatformWindow* owner, GdkDisplay* display) {
  std::string ownerDisplay;
  ::Window window = 0;
  if (!FindLiveX11Window(owner, &ownerDisplay, &window)) return 0;
  if (!GDK_IS_X11_DISPLAY(display) || ownerDisplay != gdk_display_get_name(display)) return 0;
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  Status known = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), window, &attributes);
  gdk_x11_display_error_trap_pop_ignored(display);
  return known != 0 && attributes.map_state == IsViewable ? window : 0;
}

// The owner's picture area on the screen.
bool OwnerRectangle(GdkDisplay* display, ::Window owner, GdkRectangle* rectangle) {
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  XWindowAttributes attributes{};
  ::Window child = 0;
  gdk_x11_display_error_trap_push(display);
  bool known = XGetWindowAttributes(x, owner, &attributes) != 0 &&
               XTranslateCoordinates(x, owner, DefaultRootWindow(x), 0, 0, &rectangle->x, &rectangle->y, &child) != 0;
  gdk_x11_display_error_trap_pop_ignored(display);
  rectangle->width = attributes.width;
  rectangle->height = attributes.height;
  return known;
}

// Places the dialog's own area (the frame a window manager adds stays
// outside) with its centre on the owner's centre, inside the work area of
// the owner's monitor. Without an owner the dialog goes to the screen's
// centre.
void CentreOverOwner(GtkWidget* dialog, ::Window owner) {
  GtkWindow* window = GTK_WINDOW(dialog);
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkRectangle area{};
  if (owner == 0 || !OwnerRectangle(display, owner, &area)) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  // The size the window will take: what its parts ask for, or the size a
  // dialog chose for itself (a file chooser's).
  GtkRequisition size{};
  gtk_window_get_size(window, &size.width, &size.height);
  int x = area.x + (area.width - size.width) / 2;
  int y = area.y + (area.height - size.height) / 2;
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, area.x + area.width / 2, area.y + area.height / 2);
  if (monitor != nullptr) {
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    // A dialog that may be resized is kept within the work area: without a
    // window manager nothing else would keep its buttons on the screen.
    if (gtk_window_get_resizable(window)) {
      GdkGeometry limits{};
      limits.max_width = work.width;
      limits.max_height = work.height;
      gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MAX_SIZE);
      size.width = std::min(size.width, work.width);
      size.height = std::min(size.height, work.height);
      x = area.x + (area.width - size.width) / 2;
      y = area.y + (area.height - size.height) / 2;
    }
    x = std::max(work.x, std::min(x, work.x + work.width - size.width));
    y = std::max(work.y, std::min(y, work.y + work.height - size.height));
  }
  gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
  gtk_window_move(window, x, y);
}

// A window manager hands the keyboard to a new dialog when asked; without
// one the dialog takes it itself (mapped by now: the requests go in order).
// The current time, as the return of the keyboard uses: a request stamped
// earlier than the last change of focus would be refused.
void TakeKeyboard(GtkWidget* dialog) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  if (!GDK_IS_X11_DISPLAY(display) || GdkDisplayHasWindowManager(display)) {
    gtk_window_present(GTK_WINDOW(dialog));
    return;
  }
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gtk_widget_get_window(dialog)), RevertToParent,
                 CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(display);
}

// None where GTK is not on X11.
::Window FocusedWindow(GdkDisplay* display) {
  ::Window focus = None;
  int revert = 0;
  if (GDK_IS_X11_DISPLAY(display)) XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &focus, &revert);
  return focus;
}

// The keyboard goes back to the window that had it before the dialog came.
// Without a window manager nobody else would hand it on (the server gives it
// to the root, and the game would get keys only under the pointer); a window
// manager may not either, for a game window kept off its task bar.
void GiveFocusBack(GdkDisplay* display, ::Window previous, ::Window owner) {
  if (previous == None) return;
  if (!GdkDisplayHasWindowManager(display)) {
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), previous, RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
    return;
  }
  if (owner == 0 || previous != owner) return;
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner);
  if (foreign == nullptr) return;
  gdk_window_focus(foreign, GDK_CURRENT_TIME);
  g_object_unref(foreign);
}

// Where OwnDialog notes the dialog's DialogStacking for the run that shows
// it (kWithOwner, 0, when none is noted).
constexpr const char* kStackingKey = "orvane-dialog-stacking";

// While a dialog runs, the termination notice ends it: at once for a dialog
// that comes once the program is ending (the notice stays readable).
struct EndOnTermination {
  explicit EndOnTermination(GtkWidget* dialog) : mDialog(dialog) {
    int notice = TerminationNoticeDescriptor();
    if (notice >= 0) mWatch = g_unix_fd_add(notice, G_IO_IN, OnNotice, this);
  }
  ~EndOnTermination() { Stop(); }
  void Stop() {
    if (mWatch != 0) g_source_remove(mWatch);
    mWatch = 0;
  }
  static gboolean OnNotice(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<EndOnTermination*>(data);
    self->mEnded = true;
    self->mWatch = 0;
    gtk_dialog_response(GTK_DIALOG(self->mDialog), GTK_RESPONSE_NONE);
    return G_SOURCE_REMOVE;
  }

  GtkWidget* mDialog;
  guint mWatch = 0;
  bool mEnded = false;
};

// A dialog that runs on the window thread holds the loop that would serve
// the game's windows: its own loop serves them, as the loop of a modal
// dialog serves its owner.
class ServeOwnerMeanwhile {
 public:
  ServeOwnerMeanwhile() {
    if (IsOnWindowThread()) mSource = g_timeout_add(kOwnerServeIntervalMs, Serve, nullptr);
  }
  ~ServeOwnerMeanwhile() {
    if (mSource != 0) g_source_remove(mSource);
  }
  ServeOwnerMeanwhile(const ServeOwnerMeanwhile&) = delete;
  ServeOwnerMeanwhile& operator=(const ServeOwnerMeanwhile&) = delete;

 private:
  // Often enough that a ping or a paste is answered without a wait a
  // person would notice.
  static constexpr guint kOwnerServeIntervalMs = 5;
  static gboolean Serve(gpointer) {
    ServeWindowsUnderDialog();
    return G_SOURCE_CONTINUE;
  }
  guint mSource = 0;
};

}  // namespace

const char* ToolkitText(const char* text) { return g_dgettext("gtk30", text); }

bool StartGtkFor(PlatformWindow* owner) {
  if (!ParseGtkOnce()) return false;
  std::string name = OwnerDisplayName(owner);
  if (IsOnDisplay(g_display, name)) return true;
  CloseDisplay();
  GdkDisplay* existing = gdk_display_get_default();
  if (IsOnDisplay(existing, name)) {
    g_display = existing;
    return true;
  }
  g_modulesBeforeDisplay = LoadedModules();
  g_display = OpenDisplay(name);
  if (g_display == nullptr) return false;
  g_displayOwned = true;
  gdk_display_manager_set_default_display(gdk_display_manager_get(), g_display);
  return true;
}

GtkWidget* NewOwnedDialog(PlatformWindow* owner, const std::string& title, DialogStacking stacking) {
  GtkWidget* dialog = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, ConvertCp932ToUtf8(title).c_str());
  gtk_window_set_deletable(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  OwnDialog(owner, dialog, stacking);
  return dialog;
}

void OwnDialog(PlatformWindow* owner, GtkWidget* dialog, DialogStacking stacking) {
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_screen(window, gdk_display_get_default_screen(g_display));
  gtk_window_set_modal(window, TRUE);
  // Only a system-modal box is kept above every window; a window manager
  // keeps any other over its owner, which it is transient for, and lets a
  // program the player switches to come over both.
  gtk_window_set_keep_above(window, stacking == DialogStacking::kAboveEveryWindow ? TRUE : FALSE);
  g_object_set_data(G_OBJECT(dialog), kStackingKey, GINT_TO_POINTER(static_cast<int>(stacking)));
  if (::Window ownerWindow = OwnerWindow(owner, g_display); ownerWindow != 0) {
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(g_display, ownerWindow);
    if (foreign != nullptr) {
      gtk_widget_realize(dialog);
      gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
      g_object_unref(foreign);
    }
  }
}

int RunOwnedDialog(PlatformWindow* owner, GtkWidget* dialog, GtkWidget* focus,
                   const std::function<bool(int response)>& closes) {
  // Everything inside is shown first: the size the dialog asks for counts
  // only shown parts.
  gtk_container_foreach(GTK_CONTAINER(dialog), [](GtkWidget* child, gpointer) { gtk_widget_show_all(child); }, nullptr);
  return RunBuiltOwnedDialog(owner, dialog, focus, closes);
}

int RunBuiltOwnedDialog(PlatformWindow* owner, GtkWidget* dialog, GtkWidget* focus,
                        const std::function<bool(int response)>& closes) {
  // From here on the game's windows are the dialog's owner.
  OwnedDialogScope owned;
  ServeOwnerMeanwhile serving;
  GdkDisplay* display = gtk_widget_get_display(dialog);
  ::Window ownerWindow = OwnerWindow(owner, display);
  CentreOverOwner(dialog, ownerWindow);
  ::Window previous = FocusedWindow(display);
  if (focus != nullptr) gtk_widget_grab_focus(focus);
  gtk_widget_show(dialog);
  TakeKeyboard(dialog);
  BareServerStacking stacking{
      dialog, ownerWindow,
      static_cast<DialogStacking>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), kStackingKey)))};
  // Held until the end: a dialog destroyed under the loop (its display
  // gone) must not be run again.
  g_object_ref(dialog);
  bool destroyed = false;
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  // A termination signal ends the dialog as its display's loss does: with
  // no answer (the caller's dismissal), whatever `closes` would accept.
  EndOnTermination ending{dialog};
  int response = GTK_RESPONSE_NONE;
  do {
    response = gtk_dialog_run(GTK_DIALOG(dialog));
  } while (!destroyed && !ending.mEnded && !closes(response));
  ending.Stop();
  if (ending.mEnded) response = GTK_RESPONSE_NONE;
  if (!destroyed) gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  GiveFocusBack(display, previous, ownerWindow);
  gdk_display_sync(display);
  DrainGtkEvents();
  return response;
}

void DrainGtkEvents() {
  while (gtk_events_pending() != FALSE) gtk_main_iteration();
}

void ReleaseGtkDisplay() {
  // A dialog still open on another thread keeps GTK: the program ends
  // meanwhile (its shutdown leaves a thread that does not end), and waiting
  // for the dialog would keep it from ending.
  std::unique_lock<std::recursive_mutex> gtk(GtkLock(), std::try_to_lock);
  if (!gtk.owns_lock() || g_display == nullptr) return;
  DrainGtkEvents();
  CloseDisplay();
}
