#include "platform/x11_handles.h"

#include <SDL_syswm.h>

bool GetX11Handles(SDL_Window* window, ::Display** display, ::Window* x11) {
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *x11 = info.info.x11.window;
  return true;
}

namespace {
int g_trappedErrors = 0;

int CountTrappedError(::Display*, XErrorEvent*) {
  g_trappedErrors += 1;
  return 0;
}
}  // namespace

X11ErrorTrap::X11ErrorTrap(::Display* display) : mDisplay(display) {
  XSync(mDisplay, False);
  g_trappedErrors = 0;
  mPrevious = XSetErrorHandler(CountTrappedError);
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(mDisplay, False);
  XSetErrorHandler(mPrevious);
}

bool X11ErrorTrap::Failed() {
  XSync(mDisplay, False);
  return g_trappedErrors != 0;
}
