/*
 * Drives an X server for tests. Start or StartWithDisplayModes launches a virtual display, and
 * Connect opens the session's own Xlib connection, points SDL_VIDEODRIVER and DISPLAY at it and
 * makes GLib criticals fatal, keeping the earlier settings for Stop to restore. All other methods
 * use that connection, so they need a successful start. Queries read windows, properties, focus,
 * pointer, cursor and screen saver; input is faked through XTest, and most requests end with XSync
 * so the server has handled them on return. Damage waits read events on the session's connection,
 * while questions answered by an event use a connection of their own.
 */
#include "support/x11_session.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/shape.h>
#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/messages.h"
#include "platform/window.h"
#include "shell/engine_reset.h"

namespace {

// A window that went away between two calls is not a reason to end the
// test process (Xlib's default handler exits).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The connection is kept untyped in the class; every method casts it back to the Xlib Display it
// was opened as.
Display* DisplayOf(void* connection) { return static_cast<Display*>(connection); }

// A window property's items, of any type: chars for an 8-bit property,
// longs for a 32-bit one (Xlib hands 32-bit items over as longs); empty when
// it is absent or its items have another size. Up to `length` 32-bit words.
template <typename Item>
std::vector<Item> ReadProperty(Display* display, uint64_t window, const char* property, int wantedFormat, long length) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<Item> items;
  // `length` counts 32-bit words, so 1024 allows up to 4096 bytes of an 8-bit property, and longer
  // values are cut there. `count` is the number of items in the returned format, which is why the
  // copy trusts it only after the format check.
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, length, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      format == wantedFormat && data != nullptr) {
    const auto* first = reinterpret_cast<const Item*>(data);
    items.assign(first, first + count);
  }
  // Xlib may return data even when the format is not the wanted one, so it is freed on every path.
  if (data != nullptr) XFree(data);
  return items;
}

}  // namespace

// Needs the Xvfb program on the path; the server's start limit is scaled for sanitizer builds
// before use.
bool X11Session::Start(std::string* why, const char* screen) {
  if (FindVirtualDisplayServer().empty()) {
    *why = "Xvfb is not installed";
    return false;
  }
  if (!StartVirtualDisplay(&mDisplay, ScaleLimitForSanitizers(20000), screen)) {
    *why = "Xvfb did not start";
    return false;
  }
  return Connect(why);
}

bool X11Session::StartWithDisplayModes(std::string* why) {
  if (!StartModeSettingDisplay(&mDisplay, ScaleLimitForSanitizers(20000), why)) return false;
  return Connect(why);
}

bool X11Session::Connect(std::string* why) {
  // The next window starts the video system on the server.
  QuitPlatformVideo();
  mConnection = XOpenDisplay(mDisplay.mName.c_str());
  if (mConnection == nullptr) {
    // The server just started is stopped again, so a failed connect leaves nothing running.
    StopVirtualDisplay(&mDisplay);
    *why = "no connection to the X server";
    return false;
  }
  XSetErrorHandler(IgnoreXError);
  // A desktop's server knows the atom of the decoration hints from its first
  // program on; a fresh one does not, and SDL writes the hints only when it
  // finds the atom there. Made here, every window's request for a frame (or
  // for none) is on the server to be read.
  XInternAtom(DisplayOf(mConnection), "_MOTIF_WM_HINTS", False);
  // XSync waits for the server to create the atom, so it exists before any engine window is made.
  XSync(DisplayOf(mConnection), False);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DISPLAY", mDisplay.mName.c_str(), 1);
  // A GLib or GTK critical is a programming error: on the desktop it ends
  // the engine's programs that the tests start (they inherit this) and this
  // process, so that no test passes over one.
  const char* glibDebug = std::getenv("G_DEBUG");
  // The earlier G_DEBUG, if any, is kept for Stop. A value such as gc-friendly becomes
  // gc-friendly,fatal-criticals, and an unset one becomes fatal-criticals alone.
  mHadGlibDebug = glibDebug != nullptr;
  mKeptGlibDebug = mHadGlibDebug ? glibDebug : "";
  setenv("G_DEBUG", mKeptGlibDebug.empty() ? "fatal-criticals" : (mKeptGlibDebug + ",fatal-criticals").c_str(), 1);
  // (GLib hands the levels over only in exchange for new ones.)
  mKeptFatalLevels = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
  // The second call sets the kept levels plus critical; Stop puts the kept mask back.
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(mKeptFatalLevels | G_LOG_LEVEL_CRITICAL));
  // Set only after everything above has succeeded, so Stop does nothing after a failed start.
  mRunning = true;
  return true;
}

bool X11Session::StartWindowManager(std::string* why) {
  if (!mRunning) {
    *why = "no X server";
    return false;
  }
  // Calls the free function of the same name, which starts the manager on this session's display.
  return ::StartWindowManager(&mDisplay, ScaleLimitForSanitizers(20000), why);
}

void X11Session::Stop() {
  if (!mRunning) return;
  // Cleared first, so a second Stop returns at once.
  mRunning = false;
  // The engine's connection goes before the server does.
  ResetEngineState();
  XCloseDisplay(DisplayOf(mConnection));
  mConnection = nullptr;
  // The keys bound by KeyFor belong to this server's keymap and end with it.
  mBoundKeys.clear();
  // Later code runs with SDL's offscreen driver and no display until a new session starts.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  unsetenv("DISPLAY");
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(mKeptFatalLevels));
  if (mHadGlibDebug) {
    setenv("G_DEBUG", mKeptGlibDebug.c_str(), 1);
  } else {
    unsetenv("G_DEBUG");
  }
  StopVirtualDisplay(&mDisplay);
}

uint64_t X11Session::XWindowOf(PlatformWindow* window) {
  SDL_Window* sdl = GetSdlWindow(window);
  if (sdl == nullptr) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Zero when there is no SDL window or SDL reports a video system other than X11.
  if (SDL_GetWindowWMInfo(sdl, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

std::vector<uint64_t> X11Session::StackingOrder() {
  Display* display = DisplayOf(mConnection);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<uint64_t> order;
  // XQueryTree lists the root's children bottom to top; a failed query yields an empty order.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return order;
  order.assign(children, children + count);
  if (children != nullptr) XFree(children);
  return order;
}

std::vector<uint64_t> X11Session::WindowStacking() {
  // Without a window manager, the root's children are the application windows themselves. With
  // one, they are its frames, so the manager's _NET_CLIENT_LIST_STACKING, also bottom to top, is
  // read instead, up to 1024 entries.
  if (mDisplay.mWindowManager.mPid <= 0) return StackingOrder();
  Display* display = DisplayOf(mConnection);
  std::vector<long> listed = ReadProperty<long>(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", 32, 1024);
  return std::vector<uint64_t>(listed.begin(), listed.end());
}

std::vector<std::string> X11Session::AtomList(uint64_t window, const char* property) {
  Display* display = DisplayOf(mConnection);
  std::vector<std::string> names;
  // Up to 64 atoms; one that has no name on the server is skipped rather than listed empty.
  for (long atom : ReadProperty<long>(display, window, property, 32, 64)) {
    char* name = XGetAtomName(display, static_cast<Atom>(atom));
    if (name == nullptr) continue;
    names.emplace_back(name);
    XFree(name);
  }
  return names;
}

std::string X11Session::TextProperty(uint64_t window, const char* property) {
  std::vector<char> bytes = ReadProperty<char>(DisplayOf(mConnection), window, property, 8, 1024);
  return std::string(bytes.begin(), bytes.end());
}

// Reading zero words still reports the property's type; an absent property gives None and so an
// empty name.
std::string X11Session::PropertyType(uint64_t window, const char* property) {
  Display* display = DisplayOf(mConnection);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 0, False, AnyPropertyType, &type,
                     &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  if (type == None) return "";
  char* name = XGetAtomName(display, type);
  std::string typeName = name != nullptr ? name : "";
  if (name != nullptr) XFree(name);
  return typeName;
}

std::vector<long> X11Session::LongsProperty(uint64_t window, const char* property) {
  return ReadProperty<long>(DisplayOf(mConnection), window, property, 32, 64);
}

void X11Session::FocusWindow(uint64_t window) {
  // With RevertToPointerRoot, focus passes to the pointer's root if the window goes away. The sync
  // makes the change take effect before return.
  XSetInputFocus(DisplayOf(mConnection), window, RevertToPointerRoot, CurrentTime);
  XSync(DisplayOf(mConnection), False);
}

uint64_t X11Session::FocusedWindow() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(DisplayOf(mConnection), &focus, &revert);
  return focus;
}

// Walks the parent chain upward from `window`, and the window itself counts as within. The walk
// stops at the root, so a root `ancestor` never matches, and a failed tree query, as for a
// vanished window, gives false.
bool X11Session::IsWithin(uint64_t window, uint64_t ancestor) {
  Display* display = DisplayOf(mConnection);
  Window root = DefaultRootWindow(display);
  while (window != 0 && window != root) {
    if (window == ancestor) return true;
    Window treeRoot = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &treeRoot, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    window = parent;
  }
  return false;
}

namespace {

// A client message about `window` of type `type` with two data words, sent to
// `to` with the event mask, as other programs send them.
void SendClientMessage(Display* display, Window to, long mask, Window window, const char* type, long first,
                       long second) {
  // Sent to `to` with the given mask; aimed at the root with the substructure masks, it reaches
  // the window manager as EWMH requests do. The sync pushes it to the server before return.
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = XInternAtom(display, type, False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = first;
  request.xclient.data.l[1] = second;
  XSendEvent(display, to, False, mask, &request);
  XSync(display, False);
}

}  // namespace

void X11Session::ActivateWindow(uint64_t window) {
  Display* display = DisplayOf(mConnection);
  // Source 2: from a pager or task bar, never refused.
  SendClientMessage(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask, window,
                    "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

void X11Session::RaiseWindow(uint64_t window) {
  Display* display = DisplayOf(mConnection);
  XRaiseWindow(display, window);
  XSync(display, False);
}

bool X11Session::WaitForWindowManager(uint32_t limitMs, const std::function<void()>& whileWaiting) {
  // With no window manager there is nothing to wait for, so this returns true at once.
  if (mDisplay.mWindowManager.mPid <= 0) return true;
  Display* display = DisplayOf(mConnection);
  // A window manager answers a request for the frame extents of a window
  // that was never mapped by setting them on it. It handles what the server
  // hands it in order, and each event to its end, so the answer comes after
  // all that reached it before the request.
  Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  SendClientMessage(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask, probe,
                    "_NET_REQUEST_FRAME_EXTENTS", 0, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  bool answered = false;
  // Polls every 2 ms and runs whileWaiting on each pass, so the engine keeps serving events. The
  // probe is destroyed whether or not the answer came.
  while (!(answered = !LongsProperty(probe, "_NET_FRAME_EXTENTS").empty()) &&
         std::chrono::steady_clock::now() < deadline) {
    if (whileWaiting) whileWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return answered;
}

namespace {

// Keeps an input held for as long as a person does (or `ms`), running
// `whileHeld` meanwhile: kHeldPasses times at least, however long each takes.
// An engine pumped there takes the input in with one pass and samples it with
// the next; on a loaded machine one pass may outlast the whole hold.
constexpr int kHeldPasses = 3;
// Runs until the time has passed and, when there is a callback, at least kHeldPasses passes were
// made. With ms at 40 and passes of 100 ms each, the loop still makes three passes, about 300 ms.
// With no callback it only sleeps in 2 ms steps until `ms` is over.
void HoldInput(const std::function<void()>& whileHeld, uint32_t ms = X11Session::kKeyHoldMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int passes = 0;
  while (std::chrono::steady_clock::now() < end || (whileHeld && passes < kHeldPasses)) {
    if (whileHeld) {
      whileHeld();
      ++passes;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

// Remaps the key that currently types `keysym` so it types `typed`, with or without Shift; nothing
// happens when no key has `keysym`.
void X11Session::RetypeKey(unsigned long keysym, unsigned long typed) {
  Display* display = DisplayOf(mConnection);
  KeyCode key = XKeysymToKeycode(display, keysym);
  if (key == 0) return;
  KeySym symbols[2] = {typed, typed};
  XChangeKeyboardMapping(display, key, 2, symbols, 1);
  XSync(display, False);
}

// A keysym that no key types is bound to the highest keycode whose symbols are all NoSymbol and
// that no earlier call took. The binding is remembered in mBoundKeys, so the same keysym reuses
// its key. Zero when no spare key is left or the mapping cannot be read.
unsigned X11Session::KeyFor(unsigned long keysym) {
  Display* display = DisplayOf(mConnection);
  if (KeyCode key = XKeysymToKeycode(display, keysym); key != 0) return key;
  if (auto bound = mBoundKeys.find(keysym); bound != mBoundKeys.end()) return bound->second;
  int low = 0;
  int high = 0;
  XDisplayKeycodes(display, &low, &high);
  int perKey = 0;
  // The map holds perKey symbols for each keycode from low to high, so keycode k's row starts at
  // (k - low) * perKey.
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perKey);
  if (map == nullptr) return 0;
  unsigned spare = 0;
  for (int key = high; key >= low && spare == 0; --key) {
    const KeySym* symbols = map + static_cast<size_t>(key - low) * static_cast<size_t>(perKey);
    bool empty = std::all_of(symbols, symbols + perKey, [](KeySym symbol) { return symbol == NoSymbol; });
    bool taken = std::any_of(mBoundKeys.begin(), mBoundKeys.end(),
                             [&](const auto& entry) { return entry.second == static_cast<unsigned>(key); });
    if (empty && !taken) spare = static_cast<unsigned>(key);
  }
  XFree(map);
  if (spare == 0) return 0;
  // The same keysym with and without Shift.
  KeySym symbols[2] = {keysym, keysym};
  XChangeKeyboardMapping(display, static_cast<int>(spare), 2, symbols, 1);
  XSync(display, False);
  mBoundKeys[keysym] = spare;
  return spare;
}

// Presses the keys in order, calling `hold` after each press with true only for the last, then
// releases them in reverse. For {Control_L, c}: Control down, hold(false), c down, hold(true), c
// up, Control up.
void X11Session::TypeKeys(const std::vector<unsigned long>& keysyms, const std::function<void(bool last)>& hold) {
  Display* display = DisplayOf(mConnection);
  std::vector<unsigned> keys;
  for (unsigned long keysym : keysyms) keys.push_back(KeyFor(keysym));
  for (size_t index = 0; index < keys.size(); ++index) {
    XTestFakeKeyEvent(display, keys[index], True, 0);
    XSync(display, False);
    hold(index + 1 == keys.size());
  }
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) XTestFakeKeyEvent(display, *key, False, 0);
  XSync(display, False);
}

void X11Session::PressKeys(const std::vector<unsigned long>& keysyms, const std::function<void()>& whileHeld) {
  // Every key, the last included, is held for the default hold time while whileHeld runs.
  TypeKeys(keysyms, [&](bool) { HoldInput(whileHeld); });
}

bool X11Session::PressKeysUntil(const std::vector<unsigned long>& keysyms, const std::function<bool()>& done,
                                uint32_t limitMs) {
  bool taken = false;
  // Earlier keys are held for the default time without pumping. The last is held while WaitUntil
  // checks `done`, and its answer is the result.
  TypeKeys(keysyms, [&](bool last) {
    if (last) {
      taken = WaitUntil(done, limitMs);
    } else {
      HoldInput({});
    }
  });
  return taken;
}

// Press, hold while pumping, release; the pointer stays at (x, y) afterwards.
void X11Session::ClickAt(int x, int y, const std::function<void()>& whileHeld, unsigned button) {
  MovePointerTo(x, y);
  PressButton(button, true);
  HoldInput(whileHeld);
  PressButton(button, false);
}

void X11Session::PressButton(unsigned button, bool down) {
  Display* display = DisplayOf(mConnection);
  XTestFakeButtonEvent(display, button, down ? True : False, 0);
  XSync(display, False);
}

void X11Session::DragFromTo(int fromX, int fromY, int toX, int toY, const std::function<void()>& whileHeld) {
  MovePointerTo(fromX, fromY);
  PressButton(Button1, true);
  HoldInput(whileHeld);
  // A hand moves the mouse through the points between, not in one jump.
  constexpr int kSteps = 8;
  for (int step = 1; step <= kSteps; ++step) {
    // Integer steps towards the target: from (0, 0) to (80, 40) the pointer passes (10, 5), (20,
    // 10) and so on, reaching (80, 40) at the eighth step, each held 20 ms.
    MovePointerTo(fromX + (toX - fromX) * step / kSteps, fromY + (toY - fromY) * step / kSteps);
    HoldInput(whileHeld, 20);
  }
  // A final hold at the target before release, so the engine sees the end point while the button
  // is still down.
  HoldInput(whileHeld);
  PressButton(Button1, false);
}

std::string X11Session::MonitorMode() {
  Display* display = DisplayOf(mConnection);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  if (resources == nullptr) return "";
  std::string mode;
  // The first CRTC that has a mode gives its size, e.g. 1024x768. Empty when none is active or
  // RandR gives no resources.
  for (int index = 0; index < resources->ncrtc && mode.empty(); ++index) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[index]);
    if (crtc == nullptr) continue;
    if (crtc->mode != None) mode = std::to_string(crtc->width) + "x" + std::to_string(crtc->height);
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  return mode;
}

void X11Session::MovePointerTo(int x, int y) {
  Display* display = DisplayOf(mConnection);
  // Screen -1 moves the pointer on the current screen, in root coordinates.
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XSync(display, False);
}

void X11Session::Iconify(uint64_t window) {
  Display* display = DisplayOf(mConnection);
  XIconifyWindow(display, window, DefaultScreen(display));
  XSync(display, False);
}

bool X11Session::IsUrgent(uint64_t window) {
  XWMHints* hints = XGetWMHints(DisplayOf(mConnection), window);
  if (hints == nullptr) return false;
  // Also false when the window has no WM hints at all.
  bool urgent = (hints->flags & XUrgencyHint) != 0;
  XFree(hints);
  return urgent;
}

bool X11Session::IsUrgentAfterPump(uint64_t window) {
  PeekWindowMessage();
  return IsUrgent(window);
}

bool X11Session::IsMapped(uint64_t window) {
  XWindowAttributes attributes{};
  // Viewable and unviewable windows both count as mapped; a window that no longer exists gives
  // false.
  return XGetWindowAttributes(DisplayOf(mConnection), window, &attributes) != 0 &&
         attributes.map_state != IsUnmapped;
}

std::map<std::string, int> X11Session::ClientResources(uint64_t window) {
  Display* display = DisplayOf(mConnection);
  std::map<std::string, int> counts;
  int event = 0;
  int error = 0;
  int clientCount = 0;
  XResClient* clients = nullptr;
  if (!XResQueryExtension(display, &event, &error) || XResQueryClients(display, &clientCount, &clients) == 0) {
    return counts;
  }
  // The client whose range of resource ids holds the window's.
  for (int i = 0; i < clientCount; ++i) {
    // X gives each client a base and a mask for its ids. A window 0x2a00005 with mask 0x1fffff and
    // base 0x2a00000 belongs to that client, since clearing the mask bits leaves the base.
    if ((window & ~clients[i].resource_mask) != clients[i].resource_base) continue;
    int typeCount = 0;
    XResType* types = nullptr;
    if (XResQueryClientResources(display, clients[i].resource_base, &typeCount, &types) != 0) {
      for (int t = 0; t < typeCount; ++t) {
        char* name = XGetAtomName(display, types[t].resource_type);
        // Counts per resource type name, with ? for a type whose atom has no name; only the first
        // matching client is read.
        counts[name != nullptr ? name : "?"] = static_cast<int>(types[t].count);
        if (name != nullptr) XFree(name);
      }
      if (types != nullptr) XFree(types);
    }
    break;
  }
  if (clients != nullptr) XFree(clients);
  return counts;
}

uint64_t X11Session::FindMappedWindowNamed(const std::string& name) {
  std::vector<uint64_t> found = FindMappedWindowsNamed(name);
  return found.empty() ? 0 : found.front();
}

std::vector<uint64_t> X11Session::FindMappedWindowsNamed(const std::string& name) {
  Display* display = DisplayOf(mConnection);
  std::vector<uint64_t> found;
  // A stack-based walk of the whole tree from the root, root included. Matches come in walk order,
  // not stacking order, and FindMappedWindowNamed returns the first of them.
  std::vector<Window> waiting{DefaultRootWindow(display)};
  while (!waiting.empty()) {
    Window window = waiting.back();
    waiting.pop_back();
    // The name must match _NET_WM_NAME exactly; windows named only through WM_NAME are not found.
    if (IsMapped(window) && TextProperty(window, "_NET_WM_NAME") == name) found.push_back(window);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) continue;
    waiting.insert(waiting.end(), children, children + count);
    if (children != nullptr) XFree(children);
  }
  return found;
}

void X11Session::SendCloseRequest(uint64_t window) {
  Display* display = DisplayOf(mConnection);
  // An empty event mask delivers the event to the client that created the window, as a window
  // manager's close request reaches it.
  SendClientMessage(display, window, NoEventMask, window, "WM_PROTOCOLS",
                    static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)), CurrentTime);
}

void X11Session::AskWindowManagerToClose(uint64_t window) {
  Display* display = DisplayOf(mConnection);
  // Source 2: from a pager or task bar.
  SendClientMessage(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask, window,
                    "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

std::vector<int> X11Session::Geometry(uint64_t window) {
  Display* display = DisplayOf(mConnection);
  XWindowAttributes attributes{};
  Window child = 0;
  int x = 0;
  int y = 0;
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0) {
    return {};
  }
  return {x, y, attributes.width, attributes.height};
}

std::vector<std::vector<int>> X11Session::ShapeRectangles(uint64_t window) {
  std::vector<std::vector<int>> found;
  int count = 0;
  int ordering = 0;
  XRectangle* rects = XShapeGetRectangles(DisplayOf(mConnection), window, ShapeBounding, &count, &ordering);
  // Each rectangle of the bounding shape as x, y, width and height.
  for (int i = 0; i < count; ++i) found.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects != nullptr) XFree(rects);
  return found;
}

bool X11Session::PointerIn(uint64_t window, int* x, int* y) {
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  unsigned mask = 0;
  // x and y are relative to `window`; false when the pointer is on another screen's root.
  return XQueryPointer(DisplayOf(mConnection), window, &root, &child, &rootX, &rootY, x, y, &mask) != 0;
}

bool X11Session::CurrentCursor(CursorImage* image) {
  Display* display = DisplayOf(mConnection);
  int event = 0;
  int error = 0;
  if (!XFixesQueryExtension(display, &event, &error)) return false;
  XFixesCursorImage* cursor = XFixesGetCursorImage(display);
  if (cursor == nullptr) return false;
  image->mWidth = cursor->width;
  image->mHeight = cursor->height;
  image->mHotX = cursor->xhot;
  image->mHotY = cursor->yhot;
  image->mPixels.clear();
  // XFixes returns each pixel as an unsigned long holding 32-bit ARGB. Each is narrowed to 32
  // bits, row by row, width times height entries.
  for (size_t i = 0; i < static_cast<size_t>(cursor->width) * cursor->height; ++i) {
    image->mPixels.push_back(static_cast<uint32_t>(cursor->pixels[i]));
  }
  image->mName = cursor->name != nullptr ? cursor->name : "";
  XFree(cursor);
  return true;
}

bool X11Session::ThemeCursor(const char* name, CursorImage* image) {
  Display* display = DisplayOf(mConnection);
  Cursor cursor = XcursorLibraryLoadCursor(display, name);
  if (cursor == None) return false;
  Window root = DefaultRootWindow(display);
  Window rootReturn = 0;
  Window child = 0;
  int pointerX = 0;
  int pointerY = 0;
  int x = 0;
  int y = 0;
  unsigned mask = 0;
  // The pointer's position is saved so it can be put back after the cursor has been shown.
  XQueryPointer(display, root, &rootReturn, &child, &pointerX, &pointerY, &x, &y, &mask);
  // Above every other window, where no window manager moves it.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.cursor = cursor;
  // A 32x32 override-redirect window at the root's origin wears the cursor. Moving the pointer to
  // 16,16 puts it inside, so the server shows that cursor and XFixes reports it.
  Window wearer = XCreateWindow(display, root, 0, 0, 32, 32, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWCursor, &attributes);
  XMapRaised(display, wearer);
  XSync(display, False);
  MovePointerTo(16, 16);
  bool read = CurrentCursor(image);
  XDestroyWindow(display, wearer);
  XFreeCursor(display, cursor);
  MovePointerTo(pointerX, pointerY);
  return read;
}

void X11Session::SetScreenSaverTimeout(int seconds) {
  Display* display = DisplayOf(mConnection);
  // Interval 0 with the default blanking and exposures; the reset restarts the countdown from now.
  XSetScreenSaver(display, seconds, 0, DefaultBlanking, DefaultExposures);
  XResetScreenSaver(display);
  XSync(display, False);
}

bool X11Session::IsScreenSaverOn() {
  Display* display = DisplayOf(mConnection);
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return false;
  // Also false when the extension's query fails.
  bool on = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0 && info->state == ScreenSaverOn;
  XFree(info);
  return on;
}

void X11Session::WatchRootRequests() {
  Display* display = DisplayOf(mConnection);
  // Root substructure events, including client messages sent to the root with that mask, now queue
  // on the session's connection for TakeRootRequests.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
}

std::string X11Session::AtomName(long atom) {
  if (atom == 0) return "";
  char* name = XGetAtomName(DisplayOf(mConnection), static_cast<Atom>(atom));
  if (name == nullptr) return "";
  std::string text = name;
  XFree(name);
  return text;
}

std::vector<X11Session::RootRequest> X11Session::TakeRootRequests() {
  Display* display = DisplayOf(mConnection);
  // The sync first brings every event the server already has for this connection into the queue.
  XSync(display, False);
  std::vector<RootRequest> requests;
  while (XPending(display) > 0) {
    XEvent event{};
    XNextEvent(display, &event);
    // Every pending event is taken off the queue and only client messages are kept; the rest are
    // dropped.
    if (event.type != ClientMessage) continue;
    RootRequest request;
    char* name = XGetAtomName(display, event.xclient.message_type);
    if (name != nullptr) {
      request.mType = name;
      XFree(name);
    }
    request.mWindow = event.xclient.window;
    // The first three data words, as EWMH requests use them.
    for (int i = 0; i < 3; ++i) request.mData[i] = event.xclient.data.l[i];
    requests.push_back(request);
  }
  return requests;
}

uint64_t X11Session::CreatePlainWindow(int width, int height) {
  Display* display = DisplayOf(mConnection);
  // Black and borderless, requested at the root's origin; it is mapped and synced before its id is
  // returned.
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

void X11Session::DestroyPlainWindow(uint64_t window) {
  XDestroyWindow(DisplayOf(mConnection), window);
  XSync(DisplayOf(mConnection), False);
}

std::vector<uint32_t> X11Session::ReadPixels(uint64_t window, int width, int height) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(DisplayOf(mConnection), window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  for (int y = 0; y < height; ++y) {
    // Masked to the low 24 bits, so 0xff336699 reads as 0x336699; pixels come row by row, width
    // times height. Empty when the server gives no image.
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  }
  XDestroyImage(image);
  return pixels;
}

namespace {

// The server's reports of drawing into one window (Damage), on the test's
// connection, from the watch's start to its end.
class DamageWatch {
 public:
  DamageWatch(Display* display, Window window) : mDisplay(display) {
    int error = 0;
    if (!XDamageQueryExtension(display, &mEventBase, &error)) return;
    // ReportNonEmpty sends one event when the damage goes from empty to non-empty and no more
    // until it is subtracted, which is why TakeAsSeen exists. mDamage stays 0 without the
    // extension.
    mDamage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
  }
  ~DamageWatch() {
    if (mDamage == 0) return;
    XDamageDestroy(mDisplay, mDamage);
    XSync(mDisplay, False);
  }
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  // False where the server has no Damage.
  bool Watching() const { return mDamage != 0; }
  // What was drawn so far is taken as seen: a later drawing reports again.
  void TakeAsSeen() {
    XDamageSubtract(mDisplay, mDamage, None, None);
    XSync(mDisplay, False);
  }
  // Reads the events that have come; true when one reports a drawing.
  bool ReadDrawing() {
    bool drawn = false;
    while (XPending(mDisplay) > 0) {
      XEvent event{};
      XNextEvent(mDisplay, &event);
      // All pending events are read, and those other than Damage notices are dropped.
      drawn = drawn || event.type == mEventBase + XDamageNotify;
    }
    return drawn;
  }
  // Rests until the server sends something, at most `milliseconds`.
  void Rest(int64_t milliseconds) {
    pollfd waiting{ConnectionNumber(mDisplay), POLLIN, 0};
    // At least 1 ms, since a 0 timeout would make poll return at once and the caller spin.
    poll(&waiting, 1, static_cast<int>(std::max<int64_t>(milliseconds, 1)));
  }

 private:
  Display* mDisplay;
  int mEventBase = 0;
  Damage mDamage = 0;
};

}  // namespace

bool X11Session::WaitForPixels(uint64_t window, int width, int height, const std::vector<uint32_t>& expected,
                               uint32_t limitMs, std::vector<uint32_t>* shown) {
  // From here on every drawing into the window is reported.
  DamageWatch damage(DisplayOf(mConnection), window);
  if (!damage.Watching()) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    // What was drawn so far is taken as seen before the pixels are read: a
    // drawing after the read reports again.
    damage.TakeAsSeen();
    *shown = ReadPixels(window, width, height);
    if (*shown == expected) return true;
    // Waits, without reading pixels again, until a drawing report comes or the deadline passes; at
    // the deadline *shown holds the last read.
    while (!damage.ReadDrawing()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      damage.Rest(left.count());
    }
  }
}

// Needs a span of quietMs with no drawing report before limitMs ends. With quietMs 200 and limitMs
// 1000, a drawing at 150 ms restarts the span, so with nothing else it returns true at about 350
// ms.
bool X11Session::WaitUntilStill(uint64_t window, uint32_t quietMs, uint32_t limitMs) {
  DamageWatch damage(DisplayOf(mConnection), window);
  if (!damage.Watching()) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  auto quietSince = std::chrono::steady_clock::now();
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    // The quiet check comes first, so a span that ends exactly at the deadline still counts.
    if (now - quietSince >= std::chrono::milliseconds(quietMs)) return true;
    if (now >= deadline) return false;
    if (damage.ReadDrawing()) {
      damage.TakeAsSeen();
      quietSince = std::chrono::steady_clock::now();
      continue;
    }
    // Rests only until the span would end or the deadline, whichever comes first, so neither is
    // overshot.
    auto until = std::min(quietSince + std::chrono::milliseconds(quietMs), deadline);
    damage.Rest(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
  }
}

namespace {

// A connection of its own for a question that waits for the answer's
// event, so that nothing else read on the session's connection takes it.
class OwnConnection {
 public:
  // XOpenDisplay gives null when the server cannot be reached; Get then returns null, and callers
  // check for it.
  explicit OwnConnection(const std::string& name) : mDisplay(XOpenDisplay(name.c_str())) {}
  ~OwnConnection() {
    if (mDisplay != nullptr) XCloseDisplay(mDisplay);
  }
  OwnConnection(const OwnConnection&) = delete;
  OwnConnection& operator=(const OwnConnection&) = delete;
  Display* Get() const { return mDisplay; }
  // Waits for an event that `wanted` accepts; false at the limit.
  template <typename Wanted>
  bool WaitForEvent(uint32_t limitMs, XEvent* event, const Wanted& wanted) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
      while (XPending(mDisplay) > 0) {
        XNextEvent(mDisplay, event);
        if (wanted(*event)) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd waiting{ConnectionNumber(mDisplay), POLLIN, 0};
      // Waits at most 50 ms at a time, then reads again.
      poll(&waiting, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
    }
  }

 private:
  Display* mDisplay;
};

}  // namespace

bool X11Session::AnswersPing(uint64_t window, uint32_t limitMs) {
  OwnConnection connection(mDisplay.mName);
  Display* display = connection.Get();
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  // The reply goes to the root window, where the window manager (or, here,
  // anybody watching the root's children) reads it.
  XSelectInput(display, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  // A stamp of this ping's own, to tell its reply from others'.
  static long stamp = 0x5000;
  const long sent = ++stamp;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = sent;
  event.xclient.data.l[2] = static_cast<long>(window);
  // Sent to the window's creator with no mask, as a window manager pings. The client returns it to
  // the root, which is what the wait below looks for.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  // All three data words must match, so a reply to another ping or about another window is
  // ignored.
  return connection.WaitForEvent(limitMs, &event, [&](const XEvent& reply) {
    return reply.type == ClientMessage && reply.xclient.window == root && reply.xclient.message_type == protocols &&
           reply.xclient.data.l[0] == static_cast<long>(ping) && reply.xclient.data.l[1] == sent &&
           reply.xclient.data.l[2] == static_cast<long>(window);
  });
}

bool X11Session::ReadClipboard(std::string* text, uint32_t limitMs) {
  OwnConnection connection(mDisplay.mName);
  Display* display = connection.Get();
  if (display == nullptr) return false;
  Window requester = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "ORVANE_TEST_PASTE", False);
  // Asks the clipboard's owner to store the text as UTF8_STRING in a property of the throwaway
  // requester window; the owner answers with SelectionNotify on this connection.
  XConvertSelection(display, clipboard, utf8, property, requester, CurrentTime);
  XFlush(display);
  XEvent event{};
  bool answered = connection.WaitForEvent(limitMs, &event, [&](const XEvent& reply) {
    return reply.type == SelectionNotify && reply.xselection.requestor == requester;
  });
  // A property of None in the answer means the conversion was refused or no one owns the
  // clipboard.
  if (!answered || event.xselection.property == None) return false;
  // 1 << 20 words allow up to 4 MiB of text; the requester window goes when the connection closes.
  std::vector<char> bytes = ReadProperty<char>(display, requester, "ORVANE_TEST_PASTE", 8, 1 << 20);
  text->assign(bytes.begin(), bytes.end());
  return true;
}

void X11Session::MoveWindow(uint64_t window, int x, int y) {
  Display* display = DisplayOf(mConnection);
  // The sync makes the server handle the move before return.
  XMoveWindow(display, window, x, y);
  XSync(display, False);
}
