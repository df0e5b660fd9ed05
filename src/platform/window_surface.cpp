#include "platform/window_surface.h"

SDL_Surface* GetPresentSurface(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_GetWindowSurface(window);
}
