/*
 * Keeps the program's clipboard text, converting its CP932 strings to and from UTF-8: with SDL's
 * video running the text goes through SDL's clipboard, otherwise into a locked process-local copy.
 * Each call first moves itself onto the window thread.
 */
#include "platform/clipboard.h"

#include <SDL.h>

#include <mutex>

#include "platform/text_codec.h"
#include "platform/window_thread.h"

namespace {

std::mutex g_clipboardLock;
std::string g_processClipboard;  // UTF-8
// Tells a set empty text from none, so Get fails only before any Set or after Reset.
bool g_processClipboardSet = false;

}  // namespace

bool SetPlatformClipboardText(const std::string& text) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return SetPlatformClipboardText(text); });
  std::string utf8 = ConvertCp932ToUtf8(text);
  // With video running only SDL takes the text; the process copy keeps its old value.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return SDL_SetClipboardText(utf8.c_str()) == 0;
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  g_processClipboard = std::move(utf8);
  g_processClipboardSet = true;
  return true;
}

bool GetPlatformClipboardText(std::string* text) {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return GetPlatformClipboardText(text); });
  std::string utf8;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    // On false, *text is left unchanged.
    if (SDL_HasClipboardText() != SDL_TRUE) return false;
    char* system = SDL_GetClipboardText();
    if (system == nullptr) return false;
    utf8 = system;
    SDL_free(system);
  } else {
    std::lock_guard<std::mutex> lock(g_clipboardLock);
    if (!g_processClipboardSet) return false;
    utf8 = g_processClipboard;
  }
  *text = ConvertUtf8ToCp932(utf8);
  return true;
}

void ResetPlatformClipboard() {
  if (!IsOnWindowThread()) return CallOnWindowThread([&] { return ResetPlatformClipboard(); });
  // Clears both stores: SDL's while video runs, and the process copy always.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_SetClipboardText("");
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  g_processClipboard.clear();
  g_processClipboardSet = false;
}
