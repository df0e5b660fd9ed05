#pragma once
// A window call made on a thread of its own, as the script or the sound
// thread makes one, which the test never waits on for ever: a call that is
// never given back fails the test and leaves its thread behind (the window
// thread's end lets it go). The call records whether and where it ran.
#include <chrono>
#include <memory>
#include <thread>

class WindowCallFromThread {
 public:
  // Starts the thread, which makes the call at once.
  WindowCallFromThread();
  // True once the call has returned; waits up to `limit` for it.
  bool Returned(std::chrono::milliseconds limit) const;
  // What the hand-over answered: true when the window thread ran the call.
  bool Served() const;
  bool Ran() const;
  std::thread::id RanOn() const;

 private:
  struct State;
  std::shared_ptr<State> mState;
};
