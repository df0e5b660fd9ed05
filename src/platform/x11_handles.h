#pragma once
// The X11 connection and window behind an SDL window, for the calls SDL has
// no counterpart of (restacking, foreign windows, dialog owners).
#include <SDL.h>
#include <X11/Xlib.h>

#include <string>

struct PlatformWindow;

// False where the window is not on X11 (another video driver).
bool GetX11Handles(SDL_Window* window, ::Display** display, ::Window* x11);
// Gives the window its title (UTF-8) where other programs read it:
// _NET_WM_NAME in UTF-8, and WM_NAME as plain text when the title is ASCII,
// else in UTF-8. SDL writes WM_NAME in the encoding of the process's locale,
// which a toolkit may have changed to one that no reader of the property
// knows.
void NameX11Window(SDL_Window* window, const std::string& title);
// The X display's name and the X window behind an engine window, as they
// were when it was made; false on another system and once the window is
// destroyed. Any thread may ask without waiting for the window thread: a
// box's owner is looked up on the thread that shows the box, which may hold
// a lock that the window thread waits for, and the window may go meanwhile.
bool FindLiveX11Window(PlatformWindow* window, std::string* displayName, ::Window* x11);

// Whether the window's _NET_WM_STATE list holds the named state (such as
// "_NET_WM_STATE_FULLSCREEN", set by a window manager, or
// "_NET_WM_STATE_ABOVE", asked for by a window to be kept above the others).
bool HasX11WindowState(::Display* display, ::Window window, const char* stateName);

// Whether the keyboard's right Alt key (the key XKB names RALT) is AltGr:
// it chooses the third character of a key (ISO_Level3_Shift, Mode_switch),
// as on most keyboards outside the US, rather than being an Alt key.
bool IsRightAltAltGr(::Display* display);

// Whether a window manager that follows the desktop conventions runs on the
// display: it announces itself on the root window with a window of its own
// that names itself the same way. The announcing window may be gone: the
// caller traps X errors around the call (and takes an error for a no).
bool HasX11WindowManager(::Display* display);

// Counts the X errors of the calls made while it lives, instead of ending
// the process: a window another client owns (a window manager's) may go at
// any moment, and the error handler SDL leaves in place ends the process.
// Window thread only; errors of other connections (a box's toolkit on
// another thread) go on to the handler that was there before.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(::Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
  // True when a call made so far failed (the requests are sent and
  // answered first).
  bool Failed();

 private:
  ::Display* mDisplay;
  XErrorHandler mPrevious = nullptr;
};
