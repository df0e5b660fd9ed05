#include "platform/window.h"

#include <SDL.h>
#include <X11/extensions/scrnsaver.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/cursors.h"
#include "platform/edit_field.h"
#include "platform/gtk_session.h"
#include "platform/input_devices.h"
#include "platform/instance_lock.h"
#include "platform/messages.h"
#include "platform/owned_dialogs.h"
#include "platform/text_codec.h"
#include "platform/window_internal.h"
#include "platform/window_surface.h"
#include "platform/window_thread.h"
#include "platform/x11_handles.h"


namespace {
// Windows are created and used on the window thread only; the list changes
// under g_windowListLock, so that another thread can tell whether a window
// is still there (FindLiveX11Window).
std::vector<PlatformWindow*> g_windows;
std::mutex g_windowListLock;
std::atomic<DisplayLostRoutine> g_displayLostRoutine{nullptr};
// The screen saver as last asked for, told to SDL again at the video's start.
std::atomic<bool> g_screenSaverAllowed{true};
// Whether the keyboard's right Alt is AltGr, read from the keyboard the
// first time a key needs it and again after the keyboard's layout changed
// (or the video started again, perhaps on another server).
std::optional<bool> g_rightAltIsAltGr;

// The X library calls its connection-error handler from inside whatever call
// found the server gone; by default the handler ends the process with exit().
// No call on a broken connection can go on usefully (a call that waits for an
// answer, such as hiding a window, would wait for ever), so the handler hands
// the end of the program to the routine the program registered. The library
// is SDL's own copy of libX11, already loaded by SDL's X11 backend: it is
// found without linking it.
using XIoErrorHandler = int (*)(struct _XDisplay*);
using SetIoErrorHandlerRoutine = XIoErrorHandler (*)(XIoErrorHandler);

SetIoErrorHandlerRoutine g_setIoErrorHandler = nullptr;
XIoErrorHandler g_previousIoErrorHandler = nullptr;

// A write to a server that has just gone raises SIGPIPE, which by default
// ends the process before the library can report the broken connection.
// While the connection is watched the signal is caught and let go, so the
// write fails and the report comes. A handler, not SIG_IGN: programs the game
// starts get the default back.
struct sigaction g_brokenPipeKept {};

void LetBrokenPipeGo(int) {}

int OnDisplayConnectionBroken(struct _XDisplay*) {
  if (DisplayLostRoutine routine = g_displayLostRoutine.load()) routine();
  // Only without a routine: the library goes on to end the process.
  return 0;
}

void WatchDisplayConnection() {
  if (g_setIoErrorHandler != nullptr) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || SDL_strcmp(driver, "x11") != 0) return;
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return;
  auto setHandler = reinterpret_cast<SetIoErrorHandlerRoutine>(dlsym(library, "XSetIOErrorHandler"));
  // SDL keeps the library loaded while its video runs; this reference is not
  // needed.
  dlclose(library);
  if (setHandler == nullptr) return;
  g_previousIoErrorHandler = setHandler(OnDisplayConnectionBroken);
  g_setIoErrorHandler = setHandler;
  struct sigaction letGo {};
  letGo.sa_handler = LetBrokenPipeGo;
  sigemptyset(&letGo.sa_mask);
  letGo.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &letGo, &g_brokenPipeKept);
}

void UnwatchDisplayConnection() {
  if (g_setIoErrorHandler == nullptr) return;
  g_setIoErrorHandler(g_previousIoErrorHandler);
  sigaction(SIGPIPE, &g_brokenPipeKept, nullptr);
  g_setIoErrorHandler = nullptr;
  g_previousIoErrorHandler = nullptr;
}

// SDL's switch holds the X screen saver off (on its own connection) where
// the desktop's inhibit service does not answer, but does not let it go
// again: asked to, it finds no inhibition of the service to end and takes
// that for done. The suspension is ended here; the server counts a
// connection's suspensions, and one that was never made is no suspension
// to end.
void ResumeX11ScreenSaver() {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(GetFirstPlatformWindow(), &display, &x11)) return;
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  // Suspension came with version 1.1 of the extension.
  if (!XScreenSaverQueryExtension(display, &event, &error) || !XScreenSaverQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 1)) {
    return;
  }
  XScreenSaverSuspend(display, False);
  XFlush(display);
}

// Tells SDL what was asked last; the video's start tells it again.
void ApplyScreenSaverRequest() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  bool allowed = g_screenSaverAllowed.load();
  if ((SDL_IsScreenSaverEnabled() == SDL_TRUE) == allowed) return;
  if (allowed) {
    SDL_EnableScreenSaver();
    ResumeX11ScreenSaver();
  } else {
    SDL_DisableScreenSaver();
  }
}

}  // namespace

bool InitPlatformVideo() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return InitPlatformVideo(); });
  // The video serves this thread: the window calls of the others come here.
  PrepareWindowSystemForThreads();
  BeginWindowThread();
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // SDL would hold the screen saver off for every program that starts its
  // video; whether it may start is the game's to say (its block), asked
  // for through SetPlatformScreenSaverAllowed.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Closing the last window is the game's own decision (it may ask first):
  // the quit event then comes only from a termination signal.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A full-screen window stays on the screen when another window takes the
  // keyboard (one of the game's own boxes, a program the player switches
  // to): SDL would minimise it, and a window manager minimises the box,
  // which belongs to it, along with it, where nothing brings either back.
  // Only the player minimises the game.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  StartJoystickSystem();
  WatchDisplayConnection();
  ApplyScreenSaverRequest();
  ShowCursorShapeOnNewVideo();
  return true;
}

void QuitPlatformVideo() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return QuitPlatformVideo(); });
  // The dialogs' connection goes with the video, while its server is known
  // to be there.
  ReleaseGtkDisplay();
  for (PlatformWindow* window : std::vector<PlatformWindow*>(g_windows)) DestroyPlatformWindow(window);
  QuitJoystickSystem();
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  UnwatchDisplayConnection();
  g_screenSaverAllowed.store(true);
  g_rightAltIsAltGr.reset();
  // A call handed over meanwhile waited for windows that are gone.
  EndWindowThread();
}

void SetPlatformScreenSaverAllowed(bool allowed) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformScreenSaverAllowed(allowed); });
  g_screenSaverAllowed.store(allowed);
  ApplyScreenSaverRequest();
}

void SetDisplayLostRoutine(DisplayLostRoutine routine) { g_displayLostRoutine.store(routine); }

PlatformWindow* CreatePlatformWindow(const PlatformWindowDesc& desc) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return CreatePlatformWindow(desc); });
  if (!InitPlatformVideo()) return nullptr;
  std::string title = ConvertCp932ToUtf8(desc.mTitle);
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (desc.mResizable) flags |= SDL_WINDOW_RESIZABLE;
  if (desc.mPopupMenu) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
  // On X11: the utility window type and the skip-taskbar state.
  if (desc.mToolWindow) flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
  // On X11: the "above" state.
  if (desc.mTopmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  int x = desc.mX == INT_MIN ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.mX;
  int y = desc.mY == INT_MIN ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.mY;
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(1, desc.mWidth), std::max(1, desc.mHeight), flags);
  if (sdl == nullptr) return nullptr;
  NameX11Window(sdl, title);
  auto* window = new PlatformWindow;
  window->mSdl = sdl;
  ::Display* display = nullptr;
  if (GetX11Handles(sdl, &display, &window->mX11Window)) {
    window->mX11DisplayName = DisplayString(display);
  } else {
    window->mX11Window = 0;
  }
  window->mPopupMenu = desc.mPopupMenu;
  window->mActivationListener = desc.mClassName.empty() ? -1 : OpenActivationListener(desc.mClassName);
  SDL_SetWindowData(sdl, "orvane", window);
  {
    std::lock_guard<std::mutex> list(g_windowListLock);
    g_windows.push_back(window);
  }
  if (desc.mVisible) ShowPlatformWindow(window, true);
  return window;
}

void DestroyPlatformWindow(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return DestroyPlatformWindow(window); });
  if (window == nullptr) return;
  {
    std::lock_guard<std::mutex> list(g_windowListLock);
    std::erase(g_windows, window);
  }
  DropWindowMessages(window);
  DetachEditFieldsFrom(window);
  CloseActivationListener(window->mActivationListener);
  DestroySdlWindow(window->mSdl);
  delete window;
}

namespace {

// A menu window takes no keyboard focus: its keys come through the window
// that has it. SDL's own showing gives a window the X input focus where no
// window manager runs, reverting to nothing once the menu goes, and the
// game would take no key again; so on X11 the menu window is mapped here.
// It is an override-redirect window, which no window manager intercepts.
void ShowMenuWindow(PlatformWindow* window) {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) {
    SDL_ShowWindow(window->mSdl);
    return;
  }
  XMapRaised(display, x11);
  // Mapped on the server before anything is drawn into it.
  XSync(display, False);
}

}  // namespace

void ShowPlatformWindow(PlatformWindow* window, bool shown) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return ShowPlatformWindow(window, shown); });
  if (window == nullptr) return;
  if (shown && window->mPopupMenu) {
    ShowMenuWindow(window);
  } else if (shown) {
    SDL_ShowWindow(window->mSdl);
  } else {
    SDL_HideWindow(window->mSdl);
  }
  window->mShown = shown;
}

bool IsPlatformWindowShown(PlatformWindow* window) { return window != nullptr && window->mShown; }

void BringPlatformWindowForward(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return BringPlatformWindowForward(window); });
  if (window == nullptr) return;
  if ((SDL_GetWindowFlags(window->mSdl) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window->mSdl);
  SDL_RaiseWindow(window->mSdl);
}

void TakePlatformKeyboardFocus(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return TakePlatformKeyboardFocus(window); });
  if (window == nullptr || !window->mShown) return;
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) {
    SDL_RaiseWindow(window->mSdl);
    return;
  }
  // A window manager maps the window in its own time (inside its frame);
  // the focus can only go to a window the screen shows.
  constexpr uint64_t kShowLimitMs = 1500;
  uint64_t start = SDL_GetTicks64();
  XWindowAttributes attributes{};
  while (XGetWindowAttributes(display, x11, &attributes) != 0 && attributes.map_state != IsViewable &&
         SDL_GetTicks64() - start < kShowLimitMs) {
    SDL_Delay(5);
  }
  if (attributes.map_state != IsViewable) return;
  XRaiseWindow(display, x11);
  X11ErrorTrap trap(display);
  XSetInputFocus(display, x11, RevertToParent, CurrentTime);
}

void SetPlatformWindowTitle(PlatformWindow* window, const char* title) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformWindowTitle(window, title); });
  if (window == nullptr) return;
  const std::string text = ConvertCp932ToUtf8(title != nullptr ? title : "");
  SDL_SetWindowTitle(window->mSdl, text.c_str());
  NameX11Window(window->mSdl, text);
}

void SetPlatformWindowUserData(PlatformWindow* window, void* data) {
  if (window != nullptr) window->mUserData = data;
}

void* GetPlatformWindowUserData(PlatformWindow* window) { return window != nullptr ? window->mUserData : nullptr; }

int CountPlatformWindows() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return CountPlatformWindows(); });
  return static_cast<int>(g_windows.size());
}

PlatformWindow* GetFirstPlatformWindow() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetFirstPlatformWindow(); });
  return g_windows.empty() ? nullptr : g_windows.front();
}

SDL_Window* GetSdlWindow(PlatformWindow* window) { return window != nullptr ? window->mSdl : nullptr; }

PlatformWindow* FindPlatformWindowBySdlId(unsigned id) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return FindPlatformWindowBySdlId(id); });
  SDL_Window* sdl = SDL_GetWindowFromID(id);
  if (sdl == nullptr) return nullptr;
  return static_cast<PlatformWindow*>(SDL_GetWindowData(sdl, "orvane"));
}

void ServeActivationRequests() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return ServeActivationRequests(); });
  for (PlatformWindow* window : g_windows) {
    if (TakeActivationRequest(window->mActivationListener)) BringPlatformWindowForward(window);
  }
}

// --- Window geometry, style and monitors ------------------------------------

// The X11 connection and window behind a window; false on another system.
bool GetX11Window(PlatformWindow* window, ::Display** display, ::Window* x11) {
  return window != nullptr && GetX11Handles(window->mSdl, display, x11);
}

bool FindLiveX11Window(PlatformWindow* window, std::string* displayName, ::Window* x11) {
  std::lock_guard<std::mutex> list(g_windowListLock);
  if (window == nullptr || std::find(g_windows.begin(), g_windows.end(), window) == g_windows.end() ||
      window->mX11Window == 0) {
    return false;
  }
  *displayName = window->mX11DisplayName;
  *x11 = window->mX11Window;
  return true;
}

void SyncX11Requests(PlatformWindow* window) {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (GetX11Window(window, &display, &x11)) XSync(display, False);
}

void SetPlatformWindowStyle(PlatformWindow* window, uint32_t style) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformWindowStyle(window, style); });
  if (window == nullptr) return;
  window->mStyle = style;
  bool framed = (style & kWindowStylePopup) == 0 && (style & kWindowStyleCaption) == kWindowStyleCaption;
  SDL_SetWindowBordered(window->mSdl, framed ? SDL_TRUE : SDL_FALSE);
  bool thick = framed && (style & kWindowStyleThickFrame) != 0;
  SDL_SetWindowResizable(window->mSdl, thick ? SDL_TRUE : SDL_FALSE);
}

uint32_t GetPlatformWindowStyle(PlatformWindow* window) { return window != nullptr ? window->mStyle : 0; }

bool GetPlatformWindowPosition(PlatformWindow* window, int* x, int* y) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetPlatformWindowPosition(window, x, y); });
  if (window == nullptr) return false;
  SDL_GetWindowPosition(window->mSdl, x, y);
  return true;
}

void SetPlatformWindowPosition(PlatformWindow* window, int x, int y) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformWindowPosition(window, x, y); });
  if (window != nullptr) SDL_SetWindowPosition(window->mSdl, x, y);
}

bool GetPlatformWindowClientSize(PlatformWindow* window, int* width, int* height) {
  if (!IsOnWindowThread()) {
    return CallOnWindowThread([&] { return GetPlatformWindowClientSize(window, width, height); });
  }
  if (window == nullptr) return false;
  SDL_GetWindowSize(window->mSdl, width, height);
  *height = std::max(0, *height - window->mTopInset);
  return true;
}

void SetPlatformWindowClientSize(PlatformWindow* window, int width, int height) {
  if (!IsOnWindowThread()) {
    return CallOnWindowThread([&] { return SetPlatformWindowClientSize(window, width, height); });
  }
  if (window != nullptr) SDL_SetWindowSize(window->mSdl, std::max(1, width), std::max(1, height) + window->mTopInset);
}

void SetPlatformWindowTopInset(PlatformWindow* window, int inset) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformWindowTopInset(window, inset); });
  if (window == nullptr || inset < 0 || inset == window->mTopInset) return;
  if (window->mFullscreen) {
    // The window keeps its monitor's size; it takes its rows back with the
    // size it had when it leaves full screen.
    window->mTopInset = inset;
    return;
  }
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window->mSdl, &width, &height);
  int client = std::max(1, height - window->mTopInset);
  window->mTopInset = inset;
  SDL_SetWindowSize(window->mSdl, width, client + inset);
}

int GetPlatformWindowTopInset(PlatformWindow* window) { return window != nullptr ? window->mTopInset : 0; }

void GetPlatformWindowFrameExtra(PlatformWindow* window, int* width, int* height) {
  if (!IsOnWindowThread()) {
    return CallOnWindowThread([&] { return GetPlatformWindowFrameExtra(window, width, height); });
  }
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (window == nullptr || SDL_GetWindowBordersSize(window->mSdl, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  *width = left + right;
  *height = top + bottom;
}

void SetPlatformWindowSizeLimits(PlatformWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight) {
  if (!IsOnWindowThread()) {
    return CallOnWindowThread(
        [&] { return SetPlatformWindowSizeLimits(window, minWidth, minHeight, maxWidth, maxHeight); });
  }
  if (window == nullptr) return;
  SDL_SetWindowMinimumSize(window->mSdl, std::max(1, minWidth), std::max(1, minHeight));
  SDL_SetWindowMaximumSize(window->mSdl, std::max(1, maxWidth), std::max(1, maxHeight));
}

bool IsPlatformWindowMinimized(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return IsPlatformWindowMinimized(window); });
  return window != nullptr && (SDL_GetWindowFlags(window->mSdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool IsPlatformWindowMaximized(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return IsPlatformWindowMaximized(window); });
  return window != nullptr && (SDL_GetWindowFlags(window->mSdl) & SDL_WINDOW_MAXIMIZED) != 0;
}

void RestorePlatformWindow(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return RestorePlatformWindow(window); });
  if (window == nullptr) return;
  // A window hidden while minimised stays minimised underneath; restoring
  // it shows it again where it was, at its size. A window hidden while not
  // minimised stays hidden.
  if (!window->mShown && (window->mIconic || IsPlatformWindowMinimized(window))) ShowPlatformWindow(window, true);
  window->mIconic = false;
  SDL_RestoreWindow(window->mSdl);
  SyncX11Requests(window);
}

void RaisePlatformWindow(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return RaisePlatformWindow(window); });
  if (window != nullptr) SDL_RaiseWindow(window->mSdl);
}

void MinimizePlatformWindow(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return MinimizePlatformWindow(window); });
  if (window == nullptr) return;
  window->mIconic = true;
  SDL_MinimizeWindow(window->mSdl);
}

bool SetPlatformWindowOpacity(PlatformWindow* window, uint8_t alpha) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformWindowOpacity(window, alpha); });
  return window != nullptr && SDL_SetWindowOpacity(window->mSdl, static_cast<float>(alpha) / 255.0f) == 0;
}

void SetPlatformWindowTopmost(PlatformWindow* window, bool topmost) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformWindowTopmost(window, topmost); });
  if (window != nullptr) SDL_SetWindowAlwaysOnTop(window->mSdl, topmost ? SDL_TRUE : SDL_FALSE);
}

bool RestackPlatformWindow(PlatformWindow* window, PlatformStackPlace place, PlatformWindow* sibling) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return RestackPlatformWindow(window, place, sibling); });
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) return false;
  switch (place) {
    case PlatformStackPlace::kTop:
      // Unlike SDL_RaiseWindow, this does not ask for the input focus.
      XRaiseWindow(display, x11);
      break;
    case PlatformStackPlace::kBottom:
      XLowerWindow(display, x11);
      break;
    case PlatformStackPlace::kBelow: {
      ::Display* siblingDisplay = nullptr;
      XWindowChanges changes{};
      if (sibling == window || !GetX11Window(sibling, &siblingDisplay, &changes.sibling)) return false;
      changes.stack_mode = Below;
      // A window manager that reparented the windows gets the request as a
      // synthetic configure request; without one the server restacks.
      if (XReconfigureWMWindow(display, x11, XDefaultScreen(display), CWSibling | CWStackMode, &changes) == 0) {
        return false;
      }
      break;
    }
  }
  XSync(display, False);
  return true;
}

bool FlashPlatformWindow(PlatformWindow* window, uint32_t durationMs) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return FlashPlatformWindow(window, durationMs); });
  if (window == nullptr) return false;
  if (durationMs == 0) {
    window->mFlashing = false;
    bool stopped = SDL_FlashWindow(window->mSdl, SDL_FLASH_CANCEL) == 0;
    SyncX11Requests(window);
    return stopped;
  }
  // SDL keeps asking until the window gets the focus (a focused window is
  // not flashed); the end of the time asked for is ours to keep.
  if (SDL_FlashWindow(window->mSdl, SDL_FLASH_UNTIL_FOCUSED) != 0) return false;
  SyncX11Requests(window);
  window->mFlashing = true;
  window->mFlashStart = GetTimeMs();
  window->mFlashDuration = durationMs;
  return true;
}

void EndExpiredWindowFlashes() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return EndExpiredWindowFlashes(); });
  // The pump runs every frame: the clock is read only while a window flashes.
  std::optional<uint32_t> now;
  for (PlatformWindow* window : g_windows) {
    if (!window->mFlashing) continue;
    if (!now) now = GetTimeMs();
    // The tick wraps: the time gone is a 32-bit difference.
    if (*now - window->mFlashStart < window->mFlashDuration) continue;
    window->mFlashing = false;
    SDL_FlashWindow(window->mSdl, SDL_FLASH_CANCEL);
    SyncX11Requests(window);
  }
}

void DetachPlatformWindowTextInput(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return DetachPlatformWindowTextInput(window); });
  if (window == nullptr) return;
  window->mTextInputDetached = true;
  // The engine starts text input only for a focused edit field of a window
  // that still takes text; SDL starts it with the video system.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_StopTextInput();
}

bool IsPlatformWindowTextInputDetached(PlatformWindow* window) {
  return window != nullptr && window->mTextInputDetached;
}

void SetGlobalCursorPosition(int x, int y) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetGlobalCursorPosition(x, y); });
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_WarpMouseGlobal(x, y);
}

namespace {

// The X shape extension of the display's own libXext, bound on first use.
struct XRectangleShape {
  short x;
  short y;
  unsigned short width;
  unsigned short height;
};
using ShapeRectanglesRoutine = void (*)(::Display*, ::Window, int, int, int, XRectangleShape*, int, int, int);
using ShapeMaskRoutine = void (*)(::Display*, ::Window, int, int, int, unsigned long, int);
constexpr int kShapeBounding = 0;
constexpr int kShapeSet = 0;
constexpr int kShapeUnsorted = 0;

bool BindShapeExtension(ShapeRectanglesRoutine* rectangles, ShapeMaskRoutine* mask) {
  static void* library = dlopen("libXext.so.6", RTLD_LAZY);
  if (library == nullptr) return false;
  *rectangles = reinterpret_cast<ShapeRectanglesRoutine>(dlsym(library, "XShapeCombineRectangles"));
  *mask = reinterpret_cast<ShapeMaskRoutine>(dlsym(library, "XShapeCombineMask"));
  return *rectangles != nullptr && *mask != nullptr;
}

}  // namespace

bool SetPlatformWindowShape(PlatformWindow* window, const PlatformRect* rects, int count) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformWindowShape(window, rects, count); });
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (count < 0 || !GetX11Window(window, &display, &x11)) return false;
  ShapeRectanglesRoutine combineRectangles = nullptr;
  ShapeMaskRoutine combineMask = nullptr;
  if (!BindShapeExtension(&combineRectangles, &combineMask)) return false;
  if (count == 0) {
    combineMask(display, x11, kShapeBounding, 0, 0, 0, kShapeSet);
    XSync(display, False);
    return true;
  }
  std::vector<XRectangleShape> shapes(static_cast<size_t>(count));
  for (int index = 0; index < count; ++index) {
    const PlatformRect& rect = rects[index];
    shapes[static_cast<size_t>(index)] = {static_cast<short>(rect.mLeft), static_cast<short>(rect.mTop),
                                          static_cast<unsigned short>(std::max(0, rect.mRight - rect.mLeft)),
                                          static_cast<unsigned short>(std::max(0, rect.mBottom - rect.mTop))};
  }
  combineRectangles(display, x11, kShapeBounding, 0, 0, shapes.data(), count, kShapeSet, kShapeUnsorted);
  XSync(display, False);
  return true;
}

// --- Dropped files ----------------------------------------------------------

struct PlatformDrop {
  std::vector<std::string> mPaths;
};

PlatformDrop* CreatePlatformDrop(const std::vector<std::string>& paths) { return new PlatformDrop{paths}; }

size_t CountDroppedFiles(const PlatformDrop* drop) { return drop != nullptr ? drop->mPaths.size() : 0; }

const std::string& GetDroppedFile(const PlatformDrop* drop, size_t index) { return drop->mPaths.at(index); }

bool IsDroppedFileFolder(const PlatformDrop* drop, size_t index) {
  struct stat info{};
  return stat(GetDroppedFile(drop, index).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void FinishPlatformDrop(PlatformDrop* drop) { delete drop; }

// --- Events ------------------------------------------------------------------

namespace {

// A key message names Shift, Control and Alt without their side.
int GenericVirtualKey(int key) {
  switch (key) {
    case 0xA0:
    case 0xA1:
      return 0x10;
    case 0xA2:
    case 0xA3:
      return 0x11;
    case 0xA4:
    case 0xA5:
      return 0x12;
    default:
      return key;
  }
}

// The drop that is being gathered, and its window.
PlatformDrop* g_openDrop = nullptr;
unsigned g_openDropWindow = 0;

void PostDrop() {
  if (g_openDrop == nullptr) return;
  PlatformWindow* window = FindPlatformWindowBySdlId(g_openDropWindow);
  if (window != nullptr) {
    PostWindowMessage(window, kMsgDropFiles, reinterpret_cast<uint64_t>(g_openDrop), 0);
  } else {
    FinishPlatformDrop(g_openDrop);
  }
  g_openDrop = nullptr;
}

void TranslateDropEvent(const SDL_DropEvent& event) {
  if (event.type == SDL_DROPBEGIN) {
    PostDrop();
    g_openDrop = new PlatformDrop;
    g_openDropWindow = event.windowID;
  } else if (event.type == SDL_DROPFILE) {
    if (g_openDrop == nullptr) {
      g_openDrop = new PlatformDrop;
      g_openDropWindow = event.windowID;
    }
    if (event.file != nullptr) g_openDrop->mPaths.emplace_back(event.file);
  } else if (event.type == SDL_DROPCOMPLETE) {
    PostDrop();
  }
  if (event.file != nullptr) SDL_free(event.file);
}

void TranslateWindowStateEvent(PlatformWindow* window, const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      // The close box arrives as the system close command, as Alt+F4 does.
      PostWindowMessage(window, kMsgSysCommand, kSysCommandClose, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      PostWindowMessage(window, kMsgMove, 0, MakePointParam(event.data1, event.data2));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      PostWindowMessage(window, kMsgSize, 0, MakePointParam(event.data1, event.data2));
      PostWindowMessage(window, kMsgWindowPosChanged, 0, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      InvalidatePlatformWindow(window);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      PostWindowMessage(window, kMsgActivate, 1, 0);
      PostWindowMessage(window, kMsgActivateApp, 1, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      PostWindowMessage(window, kMsgActivate, 0, 0);
      break;
    // The system changed the state already; the command tells the window
    // procedure, which undoes a change it refuses.
    case SDL_WINDOWEVENT_MINIMIZED:
      window->mIconic = true;
      PostWindowMessage(window, kMsgSysCommand, kSysCommandMinimize, 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      window->mIconic = false;
      PostWindowMessage(window, kMsgSysCommand, kSysCommandMaximize, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      window->mIconic = false;
      PostWindowMessage(window, kMsgSysCommand, kSysCommandRestore, 0);
      break;
    default:
      break;
  }
}

// Shows the window's last picture again, as it stands on its surface.
void ShowSurfaceAgain(PlatformWindow* window) {
  SDL_Surface* surface = GetPresentSurface(window->mSdl);
  if (surface == nullptr) return;
  const SDL_Rect whole{0, 0, surface->w, surface->h};
  ShowSurfaceRects(window->mSdl, window->mBand, &whole, 1);
}

// What a game window takes while a dialog of the program is up: it is the
// dialog's disabled owner. Input (keys, typed and composed text, the
// pointer, the wheel, dropped files) and its close box do nothing and are
// never seen later; a part uncovered shows the last picture again at once,
// the loop that would paint it being held by the dialog. True for an event
// taken here; the rest are translated as ever (and wait in the queue).
bool TakeEventUnderDialog(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MULTIGESTURE:
      return true;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
      if (event.drop.file != nullptr) SDL_free(event.drop.file);
      return true;
    case SDL_WINDOWEVENT: {
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
      if (event.window.event != SDL_WINDOWEVENT_EXPOSED) return false;
      if (PlatformWindow* window = FindPlatformWindowBySdlId(event.window.windowID)) ShowSurfaceAgain(window);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

namespace {

bool RightAltIsAltGr() {
  if (!g_rightAltIsAltGr) {
    ::Display* display = nullptr;
    ::Window x11 = 0;
    if (!GetX11Window(GetFirstPlatformWindow(), &display, &x11)) return false;
    g_rightAltIsAltGr = IsRightAltAltGr(display);
  }
  return *g_rightAltIsAltGr;
}

}  // namespace

bool IsSystemKey(const SDL_Keysym& key) {
  constexpr int kKeyF10 = 0x79;
  if (VirtualKeyOfScancode(key.scancode) == kKeyF10) return true;
  // AltGr is no Alt: the system the program was made for takes it for
  // Control with Alt, and the key it is held with types its character.
  const uint16_t alt = RightAltIsAltGr() ? KMOD_LALT : KMOD_ALT;
  return (key.mod & alt) != 0;
}

bool TranslatePlatformWindowEvent(const SDL_Event& event) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return TranslatePlatformWindowEvent(event); });
  if (IsOwnedDialogUp() && TakeEventUnderDialog(event)) return true;
  // A focused edit field takes typed text and the keys first: the game's
  // window gets only the system keys while a field has the keyboard.
  if (DeliverEditFieldEvent(event)) return true;
  switch (event.type) {
    case SDL_WINDOWEVENT: {
      PlatformWindow* window = FindPlatformWindowBySdlId(event.window.windowID);
      if (window != nullptr) TranslateWindowStateEvent(window, event.window);
      return true;
    }
    case SDL_KEYDOWN: {
      PlatformWindow* window = FindPlatformWindowBySdlId(event.key.windowID);
      int key = GenericVirtualKey(VirtualKeyOfScancode(event.key.keysym.scancode));
      if (window == nullptr || key == 0) return true;
      PostWindowMessage(window, IsSystemKey(event.key.keysym) ? kMsgSysKeyDown : kMsgKeyDown,
                        static_cast<uint64_t>(key), 0);
      return true;
    }
    case SDL_MOUSEMOTION: {
      PlatformWindow* window = FindPlatformWindowBySdlId(event.motion.windowID);
      if (window != nullptr) {
        PostWindowMessage(window, kMsgMouseMove, 0, MakePointParam(event.motion.x, event.motion.y - window->mTopInset));
      }
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      PlatformWindow* window = FindPlatformWindowBySdlId(event.button.windowID);
      if (window == nullptr) return true;
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      uint32_t message = 0;
      if (event.button.button == SDL_BUTTON_LEFT) message = down ? kMsgLeftButtonDown : kMsgLeftButtonUp;
      if (down && event.button.button == SDL_BUTTON_RIGHT) message = kMsgRightButtonDown;
      if (down && event.button.button == SDL_BUTTON_MIDDLE) message = kMsgMiddleButtonDown;
      if (message != 0) {
        PostWindowMessage(window, message, 0, MakePointParam(event.button.x, event.button.y - window->mTopInset));
      }
      return true;
    }
    case SDL_MOUSEWHEEL: {
      PlatformWindow* window = FindPlatformWindowBySdlId(event.wheel.windowID);
      if (window == nullptr) return true;
      int steps = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      // One notch is 120, in the high word as the system sends it.
      int delta = std::clamp(steps * 120, -32768, 32767);
      PostWindowMessage(window, kMsgMouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16, 0);
      return true;
    }
    case SDL_KEYMAPCHANGED:
      g_rightAltIsAltGr.reset();
      return true;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
      if (event.type == SDL_DROPTEXT) {
        SDL_free(event.drop.file);
      } else {
        TranslateDropEvent(event.drop);
      }
      return true;
    default:
      return false;
  }
}

namespace {

bool g_watchOutsideClicks = false;
// The buttons held at the last look: only a button that goes down is a click.
unsigned g_outsideButtonsHeld = 0;

// The program's window under the pointer, or null: the deepest window there
// (a window manager's frame and another program's windows are not ours).
PlatformWindow* ProgramWindowUnderPointer(::Display* display, ::Window root) {
  ::Window deepest = 0;
  for (::Window at = root;;) {
    ::Window rootReturn = 0;
    ::Window child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, at, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask) || child == 0) break;
    deepest = at = child;
  }
  if (deepest == 0) return nullptr;
  for (PlatformWindow* window : g_windows) {
    ::Display* ignored = nullptr;
    ::Window x11 = 0;
    if (GetX11Window(window, &ignored, &x11) && x11 == deepest) return window;
  }
  return nullptr;
}

}  // namespace

void WatchOutsideClicks(bool watch) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return WatchOutsideClicks(watch); });
  g_watchOutsideClicks = watch;
  g_outsideButtonsHeld = ~0u;  // buttons held now are no clicks
}

bool IsWatchingOutsideClicks() { return g_watchOutsideClicks; }

void PostOutsideClicks() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return PostOutsideClicks(); });
  PlatformWindow* first = GetFirstPlatformWindow();
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!g_watchOutsideClicks || !GetX11Window(first, &display, &x11)) return;
  ::Window root = XDefaultRootWindow(display);
  ::Window rootReturn = 0;
  ::Window child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  if (!XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask)) return;
  unsigned held = mask & (Button1Mask | Button2Mask | Button3Mask);
  unsigned pressed = held & ~g_outsideButtonsHeld;
  g_outsideButtonsHeld = held;
  // A press on a window of the program comes as its own event.
  if (pressed == 0 || ProgramWindowUnderPointer(display, root) != nullptr) return;
  int originX = 0;
  int originY = 0;
  SDL_GetWindowPosition(first->mSdl, &originX, &originY);
  int64_t point = MakePointParam(rootX - originX, rootY - originY - first->mTopInset);
  if ((pressed & Button1Mask) != 0) PostWindowMessage(first, kMsgLeftButtonDown, 0, point);
  if ((pressed & Button3Mask) != 0) PostWindowMessage(first, kMsgRightButtonDown, 0, point);
  if ((pressed & Button2Mask) != 0) PostWindowMessage(first, kMsgMiddleButtonDown, 0, point);
}

int WindowEventDescriptor() {
  if (!IsOnWindowThread() || SDL_WasInit(SDL_INIT_VIDEO) == 0) return -1;
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(GetFirstPlatformWindow(), &display, &x11)) return -1;
  return ConnectionNumber(display);
}

void ReadWindowEventsForLater() {
  if (IsOnWindowThread() && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_PumpEvents();
}

void InvalidatePlatformWindow(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return InvalidatePlatformWindow(window); });
  if (window != nullptr) window->mPaintPending = true;
}

void PostPendingPaintMessages() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return PostPendingPaintMessages(); });
  for (PlatformWindow* window : g_windows) {
    if (!window->mPaintPending) continue;
    window->mPaintPending = false;
    PostWindowMessage(window, kMsgPaint, 0, 0);
  }
}

bool GetDesktopFacts(DesktopFacts* facts) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetDesktopFacts(facts); });
  if (!InitPlatformVideo()) return false;
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  facts->mWidth = mode.w;
  facts->mHeight = mode.h;
  facts->mBitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  if (facts->mBitsPerPixel == 24 && SDL_BYTESPERPIXEL(mode.format) == 4) facts->mBitsPerPixel = 32;
  facts->mRefreshRate = mode.refresh_rate;
  return true;
}

bool GetGlobalCursorPosition(int* x, int* y) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetGlobalCursorPosition(x, y); });
  if (!InitPlatformVideo()) return false;
  SDL_GetGlobalMouseState(x, y);
  return true;
}

void SetSystemCursorVisible(bool visible) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetSystemCursorVisible(visible); });
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// --- Frame presentation on the window surface ---
namespace {

// Surfaces whose 32-bit pixels are B, G, R and a fourth byte in memory take
// frame rows as they are.
bool IsBgrxSurface(const SDL_Surface* surface) {
  if (SDL_BYTEORDER != SDL_LIL_ENDIAN) return false;
  uint32_t format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

uint32_t MapFramePixel(const SDL_Surface* surface, const unsigned char* bgra) {
  return SDL_MapRGB(surface->format, bgra[2], bgra[1], bgra[0]);
}

void StorePixel(SDL_Surface* surface, int x, int y, uint32_t value) {
  auto* row = static_cast<unsigned char*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
  int bytes = surface->format->BytesPerPixel;
  unsigned char* at = row + static_cast<size_t>(x) * bytes;
  switch (bytes) {
    case 4: {
      uint32_t v = value;
      SDL_memcpy(at, &v, 4);
      break;
    }
    case 3:
      at[0] = static_cast<unsigned char>(value);
      at[1] = static_cast<unsigned char>(value >> 8);
      at[2] = static_cast<unsigned char>(value >> 16);
      break;
    case 2: {
      auto v = static_cast<uint16_t>(value);
      SDL_memcpy(at, &v, 2);
      break;
    }
    default:
      *at = static_cast<unsigned char>(value);
      break;
  }
}

uint32_t LoadPixel(const SDL_Surface* surface, int x, int y) {
  const auto* row = static_cast<const unsigned char*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
  int bytes = surface->format->BytesPerPixel;
  const unsigned char* at = row + static_cast<size_t>(x) * bytes;
  uint32_t value = 0;
  switch (bytes) {
    case 4: SDL_memcpy(&value, at, 4); break;
    case 3: value = at[0] | (at[1] << 8) | (static_cast<uint32_t>(at[2]) << 16); break;
    case 2: {
      uint16_t v = 0;
      SDL_memcpy(&v, at, 2);
      value = v;
      break;
    }
    default: value = *at; break;
  }
  return value;
}

// The surface of a window, locked while a SurfaceAccess lives.
class SurfaceAccess {
 public:
  explicit SurfaceAccess(PlatformWindow* window) {
    if (window == nullptr) return;
    mSurface = GetPresentSurface(window->mSdl);
    if (mSurface == nullptr) return;
    if (SDL_MUSTLOCK(mSurface) && SDL_LockSurface(mSurface) != 0) {
      mSurface = nullptr;
      return;
    }
    mLocked = SDL_MUSTLOCK(mSurface);
  }
  ~SurfaceAccess() {
    if (mLocked) SDL_UnlockSurface(mSurface);
  }
  SurfaceAccess(const SurfaceAccess&) = delete;
  SurfaceAccess& operator=(const SurfaceAccess&) = delete;
  SDL_Surface* Get() const { return mSurface; }

 private:
  SDL_Surface* mSurface = nullptr;
  bool mLocked = false;
};

// Clips [*start, *start + *length) to [0, limit), moving *other (the
// matching edge of the other rectangle) along; false when nothing is left.
bool ClipSpan(int64_t* start, int64_t* length, int64_t* other, int64_t limit) {
  if (*start < 0) {
    *length += *start;
    *other -= *start;
    *start = 0;
  }
  if (*start + *length > limit) *length = limit - *start;
  return *length > 0;
}

}  // namespace

namespace {
bool BlitIntoSurface(PlatformWindow* window, const PlatformBlit& blit);
}  // namespace

bool BlitToPlatformWindow(PlatformWindow* window, const PlatformBlit& blit) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return BlitToPlatformWindow(window, blit); });
  if (window == nullptr) return false;
  PlatformBlit below = blit;
  below.mDstY += window->mTopInset;
  return BlitIntoSurface(window, below);
}

bool DrawPlatformWindowBand(PlatformWindow* window, const unsigned char* pixels, int width, int height) {
  if (!IsOnWindowThread()) {
    return CallOnWindowThread([&] { return DrawPlatformWindowBand(window, pixels, width, height); });
  }
  if (window == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
  if (GetPresentSurface(window->mSdl) == nullptr) return false;
  window->mBand.mPixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  window->mBand.mWidth = width;
  window->mBand.mHeight = height;
  const SDL_Rect rows{0, 0, width, height};
  ShowSurfaceRects(window->mSdl, window->mBand, &rows, 1);
  return true;
}

void DropPlatformWindowBand(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return DropPlatformWindowBand(window); });
  if (window != nullptr) window->mBand = SurfaceBand();
}

namespace {
bool BlitIntoSurface(PlatformWindow* window, const PlatformBlit& blit) {
  if (blit.mPixels == nullptr || blit.mImageWidth <= 0 || blit.mImageHeight <= 0 || blit.mSrcWidth <= 0 ||
      blit.mSrcHeight <= 0 || blit.mDstWidth <= 0 || blit.mDstHeight <= 0) {
    return false;
  }
  SDL_Rect drawn{};
  {
    SurfaceAccess access(window);
    SDL_Surface* surface = access.Get();
    if (surface == nullptr) return false;
    size_t imagePitch = static_cast<size_t>(blit.mImageWidth) * 4;
    if (blit.mSrcWidth == blit.mDstWidth && blit.mSrcHeight == blit.mDstHeight) {
      // 1:1: both rectangles clipped together, to the image and the surface.
      int64_t sx = blit.mSrcX, sy = blit.mSrcY, dx = blit.mDstX, dy = blit.mDstY;
      int64_t w = blit.mSrcWidth, h = blit.mSrcHeight;
      if (!ClipSpan(&sx, &w, &dx, blit.mImageWidth) || !ClipSpan(&sy, &h, &dy, blit.mImageHeight) ||
          !ClipSpan(&dx, &w, &sx, surface->w) || !ClipSpan(&dy, &h, &sy, surface->h)) {
        return false;
      }
      for (int64_t row = 0; row < h; ++row) {
        const unsigned char* from = blit.mPixels + static_cast<size_t>(sy + row) * imagePitch + sx * 4;
        if (IsBgrxSurface(surface)) {
          auto* to = static_cast<unsigned char*>(surface->pixels) + static_cast<size_t>(dy + row) * surface->pitch;
          SDL_memcpy(to + dx * 4, from, static_cast<size_t>(w) * 4);
        } else {
          for (int64_t col = 0; col < w; ++col) {
            StorePixel(surface, static_cast<int>(dx + col), static_cast<int>(dy + row),
                       MapFramePixel(surface, from + col * 4));
          }
        }
      }
      drawn = {static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h)};
    } else {
      // Stretched: each destination pixel takes the source pixel its
      // position falls on; source pixels outside the image are not drawn.
      int64_t x0 = std::max<int64_t>(blit.mDstX, 0);
      int64_t y0 = std::max<int64_t>(blit.mDstY, 0);
      int64_t x1 = std::min<int64_t>(int64_t{blit.mDstX} + blit.mDstWidth, surface->w);
      int64_t y1 = std::min<int64_t>(int64_t{blit.mDstY} + blit.mDstHeight, surface->h);
      if (x0 >= x1 || y0 >= y1) return false;
      for (int64_t y = y0; y < y1; ++y) {
        int64_t sy = blit.mSrcY + (y - blit.mDstY) * blit.mSrcHeight / blit.mDstHeight;
        if (sy < 0 || sy >= blit.mImageHeight) continue;
        const unsigned char* from = blit.mPixels + static_cast<size_t>(sy) * imagePitch;
        for (int64_t x = x0; x < x1; ++x) {
          int64_t sx = blit.mSrcX + (x - blit.mDstX) * blit.mSrcWidth / blit.mDstWidth;
          if (sx < 0 || sx >= blit.mImageWidth) continue;
          StorePixel(surface, static_cast<int>(x), static_cast<int>(y), MapFramePixel(surface, from + sx * 4));
        }
      }
      drawn = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    }
    // Edit fields lie over the picture.
    if (DrawEditFields(window, surface)) drawn = {0, 0, surface->w, surface->h};
  }
  ShowSurfaceRects(window->mSdl, window->mBand, &drawn, 1);
  return true;
}
}  // namespace

bool FillPlatformWindow(PlatformWindow* window, unsigned colour) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return FillPlatformWindow(window, colour); });
  if (window == nullptr) return false;
  SDL_Surface* surface = GetPresentSurface(window->mSdl);
  if (surface == nullptr) return false;
  uint32_t value = SDL_MapRGB(surface->format, static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                              static_cast<Uint8>(colour));
  SDL_Rect below{0, window->mTopInset, surface->w, std::max(0, surface->h - window->mTopInset)};
  SDL_FillRect(surface, &below, value);
  const SDL_Rect whole{0, 0, surface->w, surface->h};
  ShowSurfaceRects(window->mSdl, window->mBand, &whole, 1);
  return true;
}

bool FillPlatformWindowAround(PlatformWindow* window, const PlatformRect& keep, unsigned colour) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return FillPlatformWindowAround(window, keep, colour); });
  if (window == nullptr) return false;
  SDL_Surface* surface = GetPresentSurface(window->mSdl);
  if (surface == nullptr) return false;
  // In the surface's rows: the client area starts below the menu rows.
  const int top = window->mTopInset;
  const int left = std::clamp(keep.mLeft, 0, surface->w);
  const int right = std::clamp(keep.mRight, left, surface->w);
  const int keepTop = std::clamp(keep.mTop + top, top, surface->h);
  const int keepBottom = std::clamp(keep.mBottom + top, keepTop, surface->h);
  SDL_Rect bars[4] = {
      {0, top, surface->w, keepTop - top},                        // above
      {0, keepBottom, surface->w, surface->h - keepBottom},       // below
      {0, keepTop, left, keepBottom - keepTop},                   // left
      {right, keepTop, surface->w - right, keepBottom - keepTop}, // right
  };
  SDL_Rect filled[4];
  int count = 0;
  uint32_t value = SDL_MapRGB(surface->format, static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                              static_cast<Uint8>(colour));
  for (const SDL_Rect& bar : bars) {
    if (bar.w <= 0 || bar.h <= 0) continue;
    SDL_FillRect(surface, &bar, value);
    filled[count++] = bar;
  }
  if (count == 0) return false;
  ShowSurfaceRects(window->mSdl, window->mBand, filled, count);
  return true;
}

bool ReadPlatformWindowPixels(PlatformWindow* window, int x, int y, int width, int height, unsigned char* out) {
  if (!IsOnWindowThread()) {
    return CallOnWindowThread([&] { return ReadPlatformWindowPixels(window, x, y, width, height, out); });
  }
  if (out == nullptr || width <= 0 || height <= 0) return false;
  SurfaceAccess access(window);
  SDL_Surface* surface = access.Get();
  if (surface == nullptr) return false;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      unsigned char* to = out + (static_cast<size_t>(row) * width + col) * 4;
      int sx = x + col;
      int sy = y + row + window->mTopInset;
      if (sx < 0 || sy < 0 || sx >= surface->w || sy >= surface->h) {
        SDL_memset(to, 0, 4);
        continue;
      }
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(LoadPixel(surface, sx, sy), surface->format, &r, &g, &b);
      to[0] = b;
      to[1] = g;
      to[2] = r;
      to[3] = 0;
    }
  }
  return true;
}
