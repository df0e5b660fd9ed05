#pragma once
// The surface a window's pictures are drawn into, for the engine's windows
// and the preview inside a foreign window alike.
#include <SDL.h>

#include <vector>

// Pictures are made on the processor, so the surface stays plain memory that
// the display's own framebuffer shows (on X11 a shared-memory image, whose
// changed rectangles alone are sent). SDL's default would put a GPU renderer
// behind it, which uploads the whole surface on every update and, without a
// GPU, starts a software rasteriser with a thread per processor.
SDL_Surface* GetPresentSurface(SDL_Window* window);

// A band of B, G, R, A pixels (top-down, pitch width * 4) that lies over
// the top rows of a surface, whatever else is drawn there: a menu strip over
// a picture. Empty while there is none.
struct SurfaceBand {
  std::vector<unsigned char> mPixels;
  int mWidth = 0;
  int mHeight = 0;
};

// Brings rectangles of the window's surface to the screen. Where they reach
// the band's rows the band is drawn over them first and shown with them, so
// the screen never shows what was drawn under it.
void ShowSurfaceRects(SDL_Window* window, const SurfaceBand& band, const SDL_Rect* rects, int count);
