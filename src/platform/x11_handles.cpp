#include "platform/x11_handles.h"

#include <SDL_syswm.h>
#include <unistd.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/window.h"
#include "platform/window_thread.h"

bool GetX11Handles(SDL_Window* window, ::Display** display, ::Window* x11) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetX11Handles(window, display, x11); });
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *x11 = info.info.x11.window;
  return true;
}

void NameX11Window(SDL_Window* window, const std::string& title) {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Handles(window, &display, &x11)) return;
  const bool ascii = std::all_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  const int length = static_cast<int>(title.size());
  XChangeProperty(display, x11, XA_WM_NAME, ascii ? XA_STRING : utf8, 8, PropModeReplace, bytes, length);
  XChangeProperty(display, x11, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, bytes, length);
  // Stored once this returns, for whoever reads it next.
  XSync(display, False);
}

namespace {

// The first 32-bit item of a window property of the given type; 0 for none.
unsigned long ReadFirstItem(::Display* display, ::Window window, const char* name, Atom type) {
  Atom property = XInternAtom(display, name, True);
  if (property == None) return 0;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && format == 32 && count > 0) {
    value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data != nullptr) XFree(data);
  return value;
}

}  // namespace

bool HasX11WindowState(::Display* display, ::Window window, const char* stateName) {
  Atom property = XInternAtom(display, "_NET_WM_STATE", True);
  Atom state = XInternAtom(display, stateName, True);
  if (property == None || state == None) return false;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &actualType, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + count, state) != atoms + count;
  }
  if (data != nullptr) XFree(data);
  return found;
}

bool HasX11WindowManager(::Display* display) {
  unsigned long check = ReadFirstItem(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  return check != 0 && ReadFirstItem(display, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}

namespace {
// The error handler is the connection library's, for every connection of the
// process: a box's toolkit has a connection of its own, on another thread,
// whose errors may come while the window thread traps its own. Those go on
// to the handler the trap found.
std::atomic<::Display*> g_trapDisplay{nullptr};
std::atomic<XErrorHandler> g_handlerBeforeTrap{nullptr};
std::atomic<int> g_trappedErrors{0};

int CountTrappedError(::Display* display, XErrorEvent* error) {
  if (display == g_trapDisplay.load()) {
    g_trappedErrors.fetch_add(1);
    return 0;
  }
  const XErrorHandler before = g_handlerBeforeTrap.load();
  return before != nullptr ? before(display, error) : 0;
}
}  // namespace

X11ErrorTrap::X11ErrorTrap(::Display* display) : mDisplay(display) {
#ifdef ORVANE_CHECK_LOCK_RULES
  // The test build: a trap on another thread would share the count and the
  // display with the window thread's.
  if (!IsOnWindowThread()) {
    static constexpr char kReport[] = "orvane: an X error trap was set off the window thread\n";
    (void)!write(STDERR_FILENO, kReport, sizeof kReport - 1);
    std::abort();
  }
#endif
  XSync(mDisplay, False);
  g_trappedErrors.store(0);
  g_trapDisplay.store(mDisplay);
  mPrevious = XSetErrorHandler(CountTrappedError);
  g_handlerBeforeTrap.store(mPrevious);
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(mDisplay, False);
  // A toolkit that started meanwhile put its own handler in: it stays.
  const XErrorHandler current = XSetErrorHandler(mPrevious);
  if (current != CountTrappedError) XSetErrorHandler(current);
  g_trapDisplay.store(nullptr);
}

bool X11ErrorTrap::Failed() {
  XSync(mDisplay, False);
  return g_trappedErrors.load() != 0;
}

bool IsRightAltAltGr(::Display* display) {
  XkbDescPtr keyboard = XkbAllocKeyboard();
  if (keyboard == nullptr) return false;
  bool altGr = false;
  if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names != nullptr &&
      keyboard->names->keys != nullptr) {
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
      if (std::strncmp(keyboard->names->keys[code].name, "RALT", XkbKeyNameLength) != 0) continue;
      const KeySym symbol = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
      altGr = symbol == XK_ISO_Level3_Shift || symbol == XK_Mode_switch;
      break;
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return altGr;
}

namespace {

// The colormap a window was made with, unless it is the screen's default
// (which no window's end frees); None when the window cannot be read.
::Colormap ColormapOfWindow(::Display* display, ::Window window) {
  X11ErrorTrap trap(display);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.Failed() || attributes.screen == nullptr) {
    return None;
  }
  return attributes.colormap == DefaultColormapOfScreen(attributes.screen) ? None : attributes.colormap;
}

// Frees a colormap that is still there: asking for a colour of a colormap
// that is gone is an error.
void FreeLiveColormap(::Display* display, ::Colormap colormap) {
  X11ErrorTrap trap(display);
  XColor colour{};
  colour.pixel = 0;
  XQueryColor(display, colormap, &colour);
  if (trap.Failed()) return;
  XFreeColormap(display, colormap);
}

}  // namespace

void DestroySdlWindow(SDL_Window* window) {
  if (window == nullptr) return;
  ::Display* display = nullptr;
  ::Window x11 = 0;
  ::Colormap colormap = None;
  if (IsOnWindowThread() && GetX11Handles(window, &display, &x11)) colormap = ColormapOfWindow(display, x11);
  SDL_DestroyWindow(window);
  if (colormap != None) FreeLiveColormap(display, colormap);
}
