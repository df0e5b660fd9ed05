#pragma once
// The window thread. SDL's video and the X connection it opens serve one
// thread: the one that started the video (the program's main thread, which
// pumps the events). A window call made on another thread (the script thread
// steps the frames in threaded-stepping mode; the sound thread shows its
// error box) is handed to the window thread, which runs it while the caller
// waits, as a window call is handed to the window's own thread on the system
// the engine was made for.
//
// Every entry point of the platform layer that uses SDL's video or Xlib
// begins with
//   if (!IsOnWindowThread()) return CallOnWindowThread([&] { return Entry(...); });
// The window thread serves wherever it waits: the message pump
// (PeekWindowMessage), its idle sleeps (ServeWindowCallsFor) and the locks it
// takes while another thread may hold them and wait for a call
// (ServingLockGuard). A lock that it takes plainly, the process-wide lock
// among them, is never held by a thread while it waits for a window call
// (PlainLock below checks it). While a dialog of the program is up, those
// waits and the waits for a PlainLock also serve the game's windows, which
// own the dialog (ServeWindowsUnderDialog, messages.h). A call that no
// window thread can serve any more (its video has ended, or its display is
// gone) is not made: it returns as a failed call (false, null, 0).
#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <type_traits>

// Xlib serialises the calls made on a connection, and guards its state of
// the whole process, only after XInitThreads, which must come before any
// other call of it. Besides the window thread's calls on the video's
// connection, the dialogs and the tray call GTK (on a connection of its own)
// on the thread that shows them. libX11 calls it itself from version 1.8 on;
// the program's entry and the video's start call it for older ones (later
// calls do nothing).
void PrepareWindowSystemForThreads();

// Makes the calling thread the window thread and starts serving; the video's
// start does it.
void BeginWindowThread();
// No window thread any more (the video has ended): the calls that wait are
// given back unserved; later calls run on the thread that makes them, as
// before the video started. A call the window thread is running is left to
// finish.
void EndWindowThread();
// The window thread can serve no more (its display is gone): the calls that
// wait are given back unserved, and so is every later call of another
// thread, until the next BeginWindowThread.
void AbandonWindowCalls();

// True on the window thread, and on any thread while there is none (nothing
// else uses the video then; the thread that starts it becomes the window
// thread).
bool IsOnWindowThread();

// Runs `routine` on the window thread and waits until it has run; on the
// window thread itself it runs at once. False when it could not be served.
bool RunOnWindowThread(void (*routine)(void* context), void* context);

template <typename Call>
auto CallOnWindowThread(Call&& call) -> std::invoke_result_t<Call&> {
  using Result = std::invoke_result_t<Call&>;
  if constexpr (std::is_void_v<Result>) {
    RunOnWindowThread([](void* context) { (*static_cast<std::remove_reference_t<Call>*>(context))(); }, &call);
  } else {
    struct Job {
      std::remove_reference_t<Call>* mCall;
      Result mResult{};
    } job{&call};
    RunOnWindowThread([](void* context) {
      auto* running = static_cast<Job*>(context);
      running->mResult = (*running->mCall)();
    }, &job);
    return job.mResult;
  }
}

// How many calls wait for the window thread to take them.
int CountWaitingWindowCalls();

// On the window thread: runs the calls that wait. Elsewhere nothing.
void ServeWindowCalls();
// On the window thread: waits up to `milliseconds` for calls and serves them;
// returns once it has served one, was woken or the time is over. Elsewhere a
// plain sleep.
void ServeWindowCallsFor(uint32_t milliseconds);
// Ends a wait of the window thread early: a lock it may be waiting for was
// released.
void WakeWindowThread();

// Takes `lock`. On the window thread the calls of other threads are served
// while it waits: the thread that holds the lock may be waiting for one.
void LockServingWindowCalls(std::recursive_mutex& lock);

// A re-entrant lock that the window thread takes plainly, without serving
// the calls of others while it waits (the process-wide lock is one). A
// thread that holds one must never wait for a window call: the window thread
// may be waiting for the lock, and the two would wait for each other for
// ever. Each thread counts the holds it has, and a hand-over asked for with
// one is refused. In the test build the refusal ends the program with a
// report, so that a path that breaks the rule fails its tests at once rather
// than hanging now and then; otherwise the call fails, as a call that no
// window thread can serve does, and a line goes to standard error.
// While a dialog of the program is up, the window thread that waits for
// one serves the dialog's owner (owned_dialogs.h): the holder may be the
// thread that shows the dialog.
class PlainLock {
 public:
  PlainLock() = default;
  ~PlainLock();
  PlainLock(const PlainLock&) = delete;
  PlainLock& operator=(const PlainLock&) = delete;
  void lock();
  bool try_lock();
  void unlock();

 private:
  // A POSIX mutex rather than a standard one: its timed wait is one that
  // ThreadSanitizer sees.
  pthread_mutex_t mMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// True while the calling thread holds a PlainLock.
bool HoldsPlainLock();

// std::lock_guard with LockServingWindowCalls.
class ServingLockGuard {
 public:
  explicit ServingLockGuard(std::recursive_mutex& lock) : mLock(lock) { LockServingWindowCalls(lock); }
  ~ServingLockGuard() { mLock.unlock(); }
  ServingLockGuard(const ServingLockGuard&) = delete;
  ServingLockGuard& operator=(const ServingLockGuard&) = delete;

 private:
  std::recursive_mutex& mLock;
};
