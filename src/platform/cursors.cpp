#include "platform/cursors.h"

#include <SDL.h>
#include <X11/Xcursor/Xcursor.h>

#include <cstdint>

#include "platform/window.h"
#include "platform/window_thread.h"
#include "platform/x11_handles.h"

struct PlatformCursor {
  SDL_Cursor* mSdl = nullptr;
};

namespace {

SystemCursor g_shape = SystemCursor::kArrow;
PlatformCursor* g_pixelCursor = nullptr;
// The system shapes made so far; SDL keeps a set cursor alive until it is
// freed, so each is made once and kept.
SDL_Cursor* g_systemCursors[static_cast<int>(SystemCursor::kHelp) + 1];

SDL_SystemCursor SdlShape(SystemCursor shape) {
  switch (shape) {
    case SystemCursor::kIBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case SystemCursor::kWait: return SDL_SYSTEM_CURSOR_WAIT;
    case SystemCursor::kCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case SystemCursor::kSizeNwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case SystemCursor::kSizeNesw: return SDL_SYSTEM_CURSOR_SIZENESW;
    case SystemCursor::kSizeWe: return SDL_SYSTEM_CURSOR_SIZEWE;
    case SystemCursor::kSizeNs: return SDL_SYSTEM_CURSOR_SIZENS;
    case SystemCursor::kSizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case SystemCursor::kNo: return SDL_SYSTEM_CURSOR_NO;
    case SystemCursor::kHand: return SDL_SYSTEM_CURSOR_HAND;
    // SDL has no starting shape of its own: the arrow with the watch.
    case SystemCursor::kAppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// The shapes SDL has none of, by the names cursor themes give them; X's
// core cursor font has both too, and the theme library falls back to it.
const char* ThemeCursorName(SystemCursor shape) {
  switch (shape) {
    case SystemCursor::kUpArrow: return "sb_up_arrow";
    case SystemCursor::kHelp: return "question_arrow";
    default: return nullptr;
  }
}

// SDL makes cursors only of pixels or of its own shapes, and keeps showing
// the one set over every window it makes (on focus changes, after hiding).
// A cursor of the theme is handed to SDL inside a cursor SDL made: on X11
// its record holds the X cursor after the link to the next record, as in
// every SDL 2 release. The value found there must be a cursor the server
// knows (it is freed, to be replaced); anything else means another record
// layout, and no theme cursor is made.
struct SdlCursorRecord {
  void* mNext;
  void* mDriverData;
};

SDL_Cursor* MakeThemeCursor(const char* name) {
  ::Display* display = nullptr;
  ::Window x11 = 0;
  if (!GetX11Handles(GetSdlWindow(GetFirstPlatformWindow()), &display, &x11)) return nullptr;
  ::Cursor themed = XcursorLibraryLoadCursor(display, name);
  if (themed == None) return nullptr;
  SDL_Surface* blank = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_BGRA32);
  SDL_Cursor* carrier = blank != nullptr ? SDL_CreateColorCursor(blank, 0, 0) : nullptr;
  SDL_FreeSurface(blank);
  if (carrier == nullptr) {
    XFreeCursor(display, themed);
    return nullptr;
  }
  auto* record = reinterpret_cast<SdlCursorRecord*>(carrier);
  auto own = static_cast<::Cursor>(reinterpret_cast<uintptr_t>(record->mDriverData));
  bool freed = false;
  if (own != None) {
    X11ErrorTrap trap(display);
    XFreeCursor(display, own);
    freed = !trap.Failed();
  }
  if (!freed) {
    XFreeCursor(display, themed);
    SDL_FreeCursor(carrier);
    return nullptr;
  }
  // SDL frees the theme's cursor with its carrier.
  record->mDriverData = reinterpret_cast<void*>(static_cast<uintptr_t>(themed));
  return carrier;
}

bool HaveVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The cursor of a system shape; the arrow for a shape that cannot be made.
SDL_Cursor* SystemShapeCursor(SystemCursor shape) {
  int index = static_cast<int>(shape);
  if (g_systemCursors[index] == nullptr) {
    const char* themeName = ThemeCursorName(shape);
    g_systemCursors[index] =
        themeName != nullptr ? MakeThemeCursor(themeName) : SDL_CreateSystemCursor(SdlShape(shape));
  }
  if (g_systemCursors[index] == nullptr && shape != SystemCursor::kArrow) {
    return SystemShapeCursor(SystemCursor::kArrow);
  }
  return g_systemCursors[index];
}

void ShowSystemShape(SystemCursor shape) {
  if (!HaveVideo()) return;
  if (SDL_Cursor* cursor = SystemShapeCursor(shape)) SDL_SetCursor(cursor);
}

}  // namespace

void ShowCursorShapeOnNewVideo() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return ShowCursorShapeOnNewVideo(); });
  // The cursors made went with the video system that made them.
  for (SDL_Cursor*& cursor : g_systemCursors) cursor = nullptr;
  g_pixelCursor = nullptr;
  // SDL's own cursor until one is set is no cursor at all: the windows show
  // whatever lies below them (an X on a bare X server).
  ShowSystemShape(g_shape);
}

void SetSystemCursorShape(SystemCursor shape) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetSystemCursorShape(shape); });
  int index = static_cast<int>(shape);
  if (index < 0 || index > static_cast<int>(SystemCursor::kHelp)) shape = SystemCursor::kArrow;
  g_shape = shape;
  g_pixelCursor = nullptr;
  ShowSystemShape(shape);
}

PlatformCursor* CreatePixelCursor(const uint8_t* pixels, int width, int height, int hotX, int hotY) {
  if (!IsOnWindowThread()) {
    return CallOnWindowThread([&] { return CreatePixelCursor(pixels, width, height, hotX, hotY); });
  }
  if (pixels == nullptr || width < 1 || height < 1 || !HaveVideo()) return nullptr;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_BGRA32);
  if (surface == nullptr) return nullptr;
  for (int row = 0; row < height; ++row) {
    SDL_memcpy(static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(row) * static_cast<size_t>(surface->pitch),
               pixels + static_cast<size_t>(row) * static_cast<size_t>(width) * 4, static_cast<size_t>(width) * 4);
  }
  hotX = hotX < 0 ? 0 : (hotX >= width ? width - 1 : hotX);
  hotY = hotY < 0 ? 0 : (hotY >= height ? height - 1 : hotY);
  SDL_Cursor* sdl = SDL_CreateColorCursor(surface, hotX, hotY);
  SDL_FreeSurface(surface);
  if (sdl == nullptr) return nullptr;
  return new PlatformCursor{sdl};
}

void SetPixelCursor(PlatformCursor* cursor) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPixelCursor(cursor); });
  if (cursor == nullptr) {
    SetSystemCursorShape(SystemCursor::kArrow);
    return;
  }
  g_shape = SystemCursor::kArrow;
  g_pixelCursor = cursor;
  if (HaveVideo()) SDL_SetCursor(cursor->mSdl);
}

void DestroyPixelCursor(PlatformCursor* cursor) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return DestroyPixelCursor(cursor); });
  if (cursor == nullptr) return;
  if (g_pixelCursor == cursor) SetSystemCursorShape(SystemCursor::kArrow);
  if (cursor->mSdl != nullptr && HaveVideo()) SDL_FreeCursor(cursor->mSdl);
  delete cursor;
}

SystemCursor GetCurrentCursorShape() { return g_shape; }
PlatformCursor* GetCurrentPixelCursor() { return g_pixelCursor; }

void ResetCursorShapes() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return ResetCursorShapes(); });
  g_shape = SystemCursor::kArrow;
  g_pixelCursor = nullptr;
  // The system shapes go with the video system: they are made anew after it
  // starts again.
  for (SDL_Cursor*& cursor : g_systemCursors) {
    if (cursor != nullptr && HaveVideo()) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
}
