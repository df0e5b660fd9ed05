#include "support/x11_request_threads.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/window.h"

// The connection's record: its lock routines (XInitThreads installs them).
// Last, as it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

std::atomic<std::thread::id> g_watchingThread{};
std::atomic<int> g_strayCalls{0};
std::mutex g_nameLock;
std::string g_firstStrayThread;
// Xlib's own routine, which the watch calls on.
void (*g_lockDisplay)(Display*) = nullptr;

void NoteThreadAndLock(Display* display) {
  if (std::this_thread::get_id() != g_watchingThread.load() && g_strayCalls.fetch_add(1) == 0) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard<std::mutex> guard(g_nameLock);
    g_firstStrayThread = name;
  }
  g_lockDisplay(display);
}

// The connection of the engine's video: read off a window of its own, which
// goes again at once.
Display* EngineConnection() {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* display = nullptr;
  if (SDL_GetWindowWMInfo(probe, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    display = info.info.x11.display;
  }
  SDL_DestroyWindow(probe);
  return display;
}

}  // namespace

bool WatchEngineConnectionThreads(std::string* why) {
  if (!InitPlatformVideo()) {
    *why = "the video does not start";
    return false;
  }
  Display* display = EngineConnection();
  if (display == nullptr) {
    *why = "the video is not on X11";
    return false;
  }
  if (display->lock_fns == nullptr || display->lock_fns->lock_display == nullptr) {
    *why = "Xlib does not lock the connection (no XInitThreads)";
    return false;
  }
  g_watchingThread.store(std::this_thread::get_id());
  g_strayCalls.store(0);
  {
    std::lock_guard<std::mutex> guard(g_nameLock);
    g_firstStrayThread.clear();
  }
  // Before any other thread can use the connection: the engine's threads
  // start with the game.
  if (display->lock_fns->lock_display != NoteThreadAndLock) {
    g_lockDisplay = display->lock_fns->lock_display;
    display->lock_fns->lock_display = NoteThreadAndLock;
  }
  return true;
}

StrayConnectionCalls GetStrayConnectionCalls() {
  StrayConnectionCalls calls;
  calls.mCount = g_strayCalls.load();
  std::lock_guard<std::mutex> guard(g_nameLock);
  calls.mFirstThread = g_firstStrayThread;
  return calls;
}
