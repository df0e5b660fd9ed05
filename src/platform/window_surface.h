#pragma once
// The surface a window's pictures are drawn into, for the engine's windows
// and the preview inside a foreign window alike.
#include <SDL.h>

// Pictures are made on the processor, so the surface stays plain memory that
// the display's own framebuffer shows (on X11 a shared-memory image, whose
// changed rectangles alone are sent). SDL's default would put a GPU renderer
// behind it, which uploads the whole surface on every update and, without a
// GPU, starts a software rasteriser with a thread per processor.
SDL_Surface* GetPresentSurface(SDL_Window* window);
