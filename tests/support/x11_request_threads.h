#pragma once
// Which threads use the engine's own X connection (the one SDL's video
// opened). Xlib locks a connection around every call made on it once its
// locking is on (XInitThreads); the watch puts itself into that lock and
// counts the calls that come from a thread other than the one that started
// the watch (the thread that runs the engine's message loop). It lasts as
// long as the connection: the video's end closes it.
#include <string>

// Starts the engine's video where it is not running yet (SDL's X11 driver
// on the test's server) and watches its connection from now on. False, with
// the reason, where the video is not on X11 or Xlib does not lock.
bool WatchEngineConnectionThreads(std::string* why);

struct StrayConnectionCalls {
  int mCount = 0;
  // The name of the first thread that made one (as system tools show it).
  std::string mFirstThread;
};
// The calls made on other threads since the watch started.
StrayConnectionCalls GetStrayConnectionCalls();
