// Monitors, display modes and full screen, and where a window shows its
// picture.
//
// Full screen is asked of the window manager through SDL, as desktops
// expect; what the screen then shows is checked on the server. Where no
// window manager runs, or the one that runs keeps this kind of window out of
// full screen (a utility window, for one), the window is moved and sized over
// its monitor here. Leaving puts the window back where it was, at its size,
// whoever had placed it. Both wait (briefly) until the server has the window
// where it belongs, so that the engine's size handling never sees a size in
// between.
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>

#include "platform/display_mode_guard.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "platform/window_thread.h"

namespace {
const PlatformDisplayHooks* g_displayHooks = nullptr;

// How long a window manager gets to put a window into or out of full
// screen, and how long one that has not taken the request at all (it did
// not mark the window full screen) is waited for.
constexpr uint32_t kManagerLimitMs = 1500;
constexpr uint32_t kManagerDeclineMs = 250;
// How long the server gets to carry out a placement of the program's own.
constexpr uint32_t kPlacementLimitMs = 1500;

// A client area on the desktop.
struct Place {
  int mX = 0;
  int mY = 0;
  int mWidth = 0;
  int mHeight = 0;
  bool operator==(const Place&) const = default;
};

// The window's client area as the server has it now.
bool ReadPlace(::Display* display, ::Window x11, Place* place) {
  XWindowAttributes attributes{};
  ::Window child = 0;
  if (XGetWindowAttributes(display, x11, &attributes) == 0) return false;
  if (XTranslateCoordinates(display, x11, DefaultRootWindow(display), 0, 0, &place->mX, &place->mY, &child) == 0) {
    return false;
  }
  place->mWidth = attributes.width;
  place->mHeight = attributes.height;
  return true;
}

// Waits until the server has the window's client area at `place`, or the
// time is over (a limit of 0 looks once). With `declineMs`, a window the window manager has not
// marked full screen by then is given up on. SDL takes in what the server
// reported meanwhile, so its sizes are the server's when this returns.
bool WaitForPlace(PlatformWindow* window, const Place& place, uint32_t limitMs, uint32_t declineMs = 0) {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) return false;
  uint64_t start = SDL_GetTicks64();
  bool reached = false;
  for (;;) {
    XSync(display, False);
    Place now;
    if (ReadPlace(display, x11, &now) && now == place) {
      reached = true;
      break;
    }
    uint64_t waited = SDL_GetTicks64() - start;
    if (waited >= limitMs) break;
    if (declineMs != 0 && waited >= declineMs && !HasX11WindowState(display, x11, "_NET_WM_STATE_FULLSCREEN")) break;
    SDL_Delay(5);
  }
  SDL_PumpEvents();
  return reached;
}

// The window's size limits as its normal hints give them to a window
// manager. Over the monitor they are lifted; back in a window they are
// those it had, a size that was pinned (a window that may not be resized)
// pinned at the size it comes back with.
enum class Limits { kLifted, kWindowed };

void SetSizeLimits(PlatformWindow* window, ::Display* display, ::Window x11, Limits limits, const Place& place) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  XGetWMNormalHints(display, x11, hints, &supplied);
  hints->flags &= ~(PMinSize | PMaxSize);
  if (limits == Limits::kWindowed) {
    bool pinned = window->mWindowedHasMinimum && window->mWindowedHasMaximum &&
                  window->mWindowedMinimum[0] == window->mWindowedMaximum[0] &&
                  window->mWindowedMinimum[1] == window->mWindowedMaximum[1];
    if (window->mWindowedHasMinimum) {
      hints->flags |= PMinSize;
      hints->min_width = pinned ? place.mWidth : window->mWindowedMinimum[0];
      hints->min_height = pinned ? place.mHeight : window->mWindowedMinimum[1];
    }
    if (window->mWindowedHasMaximum) {
      hints->flags |= PMaxSize;
      hints->max_width = pinned ? place.mWidth : window->mWindowedMaximum[0];
      hints->max_height = pinned ? place.mHeight : window->mWindowedMaximum[1];
    }
  }
  XSetWMNormalHints(display, x11, hints);
  XFree(hints);
}

void RememberSizeLimits(PlatformWindow* window, ::Display* display, ::Window x11) {
  window->mWindowedHasMinimum = window->mWindowedHasMaximum = false;
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (XGetWMNormalHints(display, x11, hints, &supplied) != 0) {
    window->mWindowedHasMinimum = (hints->flags & PMinSize) != 0;
    window->mWindowedHasMaximum = (hints->flags & PMaxSize) != 0;
    window->mWindowedMinimum[0] = hints->min_width;
    window->mWindowedMinimum[1] = hints->min_height;
    window->mWindowedMaximum[0] = hints->max_width;
    window->mWindowedMaximum[1] = hints->max_height;
  }
  XFree(hints);
}

// Moves and sizes the window so that its client area lies at `place`, and
// raises it. A window manager, where one runs, places the frame's corner
// where it is asked: the frame's own size is taken off.
void PlaceWindow(PlatformWindow* window, const Place& place, Limits limits) {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) return;
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (SDL_GetWindowBordersSize(window->mSdl, &top, &left, &bottom, &right) != 0) top = left = 0;
  SetSizeLimits(window, display, x11, limits, place);
  XMoveResizeWindow(display, x11, place.mX - left, place.mY - top, static_cast<unsigned>(std::max(1, place.mWidth)),
                    static_cast<unsigned>(std::max(1, place.mHeight)));
  XRaiseWindow(display, x11);
  XSync(display, False);
}

bool HasWindowManagerFor(PlatformWindow* window) {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) return false;
  X11ErrorTrap trap(display);
  bool managed = HasX11WindowManager(display);
  return managed && !trap.Failed();
}

// The monitor that holds the window's centre, by the system's word (tests'
// monitors do not place real windows): its index and its bounds.
bool WindowMonitor(PlatformWindow* window, int* index, SDL_Rect* bounds) {
  if (window == nullptr || !InitPlatformVideo()) return false;
  *index = SDL_GetWindowDisplayIndex(window->mSdl);
  return *index >= 0 && SDL_GetDisplayBounds(*index, bounds) == 0;
}

// The monitor the window is on, as a place.
bool MonitorPlace(PlatformWindow* window, Place* place) {
  int index = 0;
  SDL_Rect bounds;
  if (!WindowMonitor(window, &index, &bounds)) return false;
  *place = {bounds.x, bounds.y, bounds.w, bounds.h};
  return true;
}

// The window covers its monitor: the window manager did it, or it is done
// here.
bool CoverMonitor(PlatformWindow* window) {
  Place monitor;
  if (!MonitorPlace(window, &monitor)) return false;
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) return true;  // another system places it itself
  if (HasWindowManagerFor(window) && WaitForPlace(window, monitor, kManagerLimitMs, kManagerDeclineMs)) return true;
  window->mPlacedOverMonitor = true;
  PlaceWindow(window, monitor, Limits::kLifted);
  return WaitForPlace(window, monitor, kPlacementLimitMs);
}

// The window back where it was before full screen, at its size then, with
// the menu rows it has now. A window manager that took the window into full
// screen puts it back as it was; what it leaves undone is done here.
void ReturnToWindowedPlace(PlatformWindow* window) {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) return;
  Place before{window->mWindowedX, window->mWindowedY, window->mWindowedWidth, window->mWindowedHeight};
  Place wanted = before;
  wanted.mHeight = std::max(1, before.mHeight - window->mWindowedInset + window->mTopInset);
  if (!window->mPlacedOverMonitor && HasWindowManagerFor(window)) WaitForPlace(window, before, kManagerLimitMs);
  if (!WaitForPlace(window, wanted, 0)) {
    PlaceWindow(window, wanted, Limits::kWindowed);
    WaitForPlace(window, wanted, kPlacementLimitMs);
  } else {
    SetSizeLimits(window, display, x11, Limits::kWindowed, wanted);
  }
}

void RememberWindowedPlace(PlatformWindow* window) {
  window->mWindowedInset = window->mTopInset;
  window->mPlacedOverMonitor = false;
  SDL_GetWindowPosition(window->mSdl, &window->mWindowedX, &window->mWindowedY);
  SDL_GetWindowSize(window->mSdl, &window->mWindowedWidth, &window->mWindowedHeight);
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Window(window, &display, &x11)) return;
  // The server's word, which SDL may not have taken in yet.
  XSync(display, False);
  Place now;
  if (ReadPlace(display, x11, &now)) {
    window->mWindowedX = now.mX;
    window->mWindowedY = now.mY;
    window->mWindowedWidth = now.mWidth;
    window->mWindowedHeight = now.mHeight;
  }
  RememberSizeLimits(window, display, x11);
}

}  // namespace

void SetPlatformDisplayHooks(const PlatformDisplayHooks* hooks) { g_displayHooks = hooks; }

bool FindPlatformWindowMonitor(PlatformWindow* window, int* monitor, int rect[4]) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return FindPlatformWindowMonitor(window, monitor, rect); });
  if (g_displayHooks != nullptr && g_displayHooks->mFindMonitor != nullptr) {
    return g_displayHooks->mFindMonitor(window, monitor, rect);
  }
  int index = 0;
  SDL_Rect bounds;
  if (!WindowMonitor(window, &index, &bounds)) return false;
  *monitor = index;
  rect[0] = bounds.x;
  rect[1] = bounds.y;
  rect[2] = bounds.w;
  rect[3] = bounds.h;
  return true;
}

bool FindPlatformMonitorAt(int x, int y, int rect[4]) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return FindPlatformMonitorAt(x, y, rect); });
  if (!InitPlatformVideo()) return false;
  // The distance from the point to a monitor's rectangle, along the two axes
  // added up: 0 inside it.
  auto distance = [x, y](const SDL_Rect& bounds) {
    auto axis = [](int value, int low, int size) {
      return value < low ? low - value : value >= low + size ? value - (low + size - 1) : 0;
    };
    return static_cast<int64_t>(axis(x, bounds.x, bounds.w)) + axis(y, bounds.y, bounds.h);
  };
  bool found = false;
  int64_t nearest = 0;
  for (int index = 0; index < SDL_GetNumVideoDisplays(); ++index) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) continue;
    if (found && distance(bounds) >= nearest) continue;
    found = true;
    nearest = distance(bounds);
    rect[0] = bounds.x;
    rect[1] = bounds.y;
    rect[2] = bounds.w;
    rect[3] = bounds.h;
  }
  return found;
}

bool GetPlatformMonitorWorkArea(int monitor, int rect[4]) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetPlatformMonitorWorkArea(monitor, rect); });
  if (!InitPlatformVideo()) return false;
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(monitor, &bounds) != 0) return false;
  rect[0] = bounds.x;
  rect[1] = bounds.y;
  rect[2] = bounds.x + bounds.w;
  rect[3] = bounds.y + bounds.h;
  return true;
}

bool GetPlatformDisplayMode(int monitor, int index, PlatformDisplayMode* mode) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetPlatformDisplayMode(monitor, index, mode); });
  if (g_displayHooks != nullptr && g_displayHooks->mGetMode != nullptr) {
    return g_displayHooks->mGetMode(monitor, index, mode);
  }
  if (!InitPlatformVideo() || index < 0 || index >= SDL_GetNumDisplayModes(monitor)) return false;
  SDL_DisplayMode sdl{};
  if (SDL_GetDisplayMode(monitor, index, &sdl) != 0) return false;
  mode->mWidth = sdl.w;
  mode->mHeight = sdl.h;
  mode->mBitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(sdl.format));
  if (mode->mBitsPerPixel == 24 && SDL_BYTESPERPIXEL(sdl.format) == 4) mode->mBitsPerPixel = 32;
  mode->mRefreshRate = sdl.refresh_rate;
  return true;
}

bool EnterPlatformFullscreen(PlatformWindow* window, const PlatformDisplayMode* mode) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return EnterPlatformFullscreen(window, mode); });
  if (g_displayHooks != nullptr && g_displayHooks->mEnterFullscreen != nullptr) {
    return g_displayHooks->mEnterFullscreen(window, mode);
  }
  if (window == nullptr) return false;
  if (!window->mFullscreen) RememberWindowedPlace(window);
  bool asked = false;
  if (mode == nullptr) {
    asked = SDL_SetWindowFullscreen(window->mSdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
  } else {
    SDL_DisplayMode wanted{};
    wanted.w = mode->mWidth;
    wanted.h = mode->mHeight;
    wanted.refresh_rate = mode->mRefreshRate;
    GuardDisplayModes();
    asked = SDL_SetWindowDisplayMode(window->mSdl, &wanted) == 0 &&
            SDL_SetWindowFullscreen(window->mSdl, SDL_WINDOW_FULLSCREEN) == 0;
  }
  window->mFullscreen = true;
  if (asked && CoverMonitor(window)) return true;
  // Refused, or the screen does not show it: the window goes back.
  LeavePlatformFullscreen(window);
  return false;
}

void LeavePlatformFullscreen(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return LeavePlatformFullscreen(window); });
  if (window == nullptr) return;
  // Leaving full screen also gives the monitor its stored mode back.
  SDL_SetWindowFullscreen(window->mSdl, 0);
  ReleaseDisplayModeGuard();
  if (!window->mFullscreen) return;
  window->mFullscreen = false;
  ReturnToWindowedPlace(window);
}

void SetPlatformWindowPicturePlace(PlatformWindow* window, const PlatformPicturePlace& place) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformWindowPicturePlace(window, place); });
  if (window != nullptr) window->mPicture = place;
}

PlatformPicturePlace GetPlatformWindowPicturePlace(PlatformWindow* window) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetPlatformWindowPicturePlace(window); });
  return window != nullptr ? window->mPicture : PlatformPicturePlace();
}
