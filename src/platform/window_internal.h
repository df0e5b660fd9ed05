#pragma once
// The record behind a PlatformWindow, shared by the files of the window
// service (window.cpp: windows, events and the surface; window_display.cpp:
// monitors and full screen). Nothing outside src/platform/window*.cpp
// includes it.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/window.h"
#include "platform/window_surface.h"
#include "platform/x11_handles.h"

struct PlatformWindow {
  SDL_Window* mSdl = nullptr;
  // The X display's name and the X window behind it, taken on the window
  // thread when it is made (empty and 0 on another system), for the threads
  // that may not wait for the window thread (FindLiveX11Window).
  std::string mX11DisplayName;
  ::Window mX11Window = 0;
  int mActivationListener = -1;
  void* mUserData = nullptr;
  bool mShown = false;
  // Minimised as far as the engine knows: asked for by the engine or
  // reported by the window manager, until a restore. A bare X server never
  // minimises, so SDL's own flag cannot tell.
  bool mIconic = false;
  bool mPaintPending = false;
  uint32_t mStyle = 0;
  // Rows at the top of the window kept for the menu bar: the client area
  // the engine sees starts below them.
  int mTopInset = 0;
  // A request for attention runs for a time on the engine's clock.
  bool mFlashing = false;
  uint32_t mFlashStart = 0;
  uint32_t mFlashDuration = 0;
  bool mTextInputDetached = false;
  // A borderless menu window: it never keeps the keyboard focus.
  bool mPopupMenu = false;
  // Where the picture is shown in the client area (no size: 1:1 at its
  // top-left).
  PlatformPicturePlace mPicture;
  // The band at the top of the window (the menu bar's rows, or the strip
  // over a full-screen picture), kept over whatever is drawn under it.
  SurfaceBand mBand;
  // In full screen the window covers its monitor; the place it had in a
  // window (its top-left corner on the desktop, its size with the menu rows
  // it had then) comes back when it leaves.
  bool mFullscreen = false;
  // Placed over the monitor by the program (no window manager did it).
  bool mPlacedOverMonitor = false;
  int mWindowedX = 0;
  int mWindowedY = 0;
  int mWindowedWidth = 0;
  int mWindowedHeight = 0;
  int mWindowedInset = 0;
  // The size limits the window had (its normal hints' minimum and maximum):
  // full screen lifts them, and they come back with the window.
  bool mWindowedHasMinimum = false;
  bool mWindowedHasMaximum = false;
  int mWindowedMinimum[2] = {};
  int mWindowedMaximum[2] = {};
};

// The X11 connection and window behind a window; false on another system.
bool GetX11Window(PlatformWindow* window, ::Display** display, ::Window* x11);
// Waits until the server has carried out what the window's X11 connection
// sent: a change has landed when the call returns, rather than at some
// later event pump (other clients, a window manager, see it from then on).
void SyncX11Requests(PlatformWindow* window);
