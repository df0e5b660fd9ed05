/*
 * Brings changed rectangles of a window's software surface to the screen, first drawing the menu
 * band over the top rows when any rectangle reaches them, so the band's rows reach the screen
 * together with those rectangles.
 */
#include "platform/window_surface.h"

SDL_Surface* GetPresentSurface(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_GetWindowSurface(window);
}

namespace {

// Draws the band at the top-left of the surface; false when nothing of it
// could be drawn.
bool DrawBand(SDL_Surface* surface, const SurfaceBand& band, SDL_Rect* drawn) {
  // The surface borrows the band's bytes without copying them, and it is freed before this
  // returns.
  auto* pixels = const_cast<unsigned char*>(band.mPixels.data());
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels, band.mWidth, band.mHeight, 32, band.mWidth * 4,
                                                           SDL_PIXELFORMAT_BGRA32);
  if (source == nullptr) return false;
  // The band's fourth byte is not shown: it is copied, never blended.
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  *drawn = {0, 0, band.mWidth, band.mHeight};
  // The blit clips `drawn` to what landed: an 800x20 band on a 640-wide surface leaves 640x20.
  bool copied = SDL_BlitSurface(source, nullptr, surface, drawn) == 0;
  SDL_FreeSurface(source);
  return copied && drawn->w > 0 && drawn->h > 0;
}

}  // namespace

void ShowSurfaceRects(SDL_Window* window, const SurfaceBand& band, const SDL_Rect* rects, int count) {
  if (window == nullptr || rects == nullptr || count <= 0) return;
  SDL_Surface* surface = GetPresentSurface(window);
  if (surface == nullptr) return;
  bool reached = false;
  // The pixel buffer must hold a whole band: 640x20 needs 51200 bytes.
  if (!band.mPixels.empty() && band.mWidth > 0 && band.mHeight > 0 &&
      band.mPixels.size() >= static_cast<size_t>(band.mWidth) * static_cast<size_t>(band.mHeight) * 4) {
    const SDL_Rect area{0, 0, band.mWidth, band.mHeight};
    for (int index = 0; index < count && !reached; ++index) reached = SDL_HasIntersection(&rects[index], &area);
  }
  SDL_Rect drawn{};
  // With no band reached, or nothing drawn, the rectangles are shown as given.
  if (!reached || !DrawBand(surface, band, &drawn)) {
    SDL_UpdateWindowSurfaceRects(window, rects, count);
    return;
  }
  // The drawn band is shown whole, even where it spills past the asked rectangles.
  std::vector<SDL_Rect> shown(rects, rects + count);
  shown.push_back(drawn);
  SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size()));
}
