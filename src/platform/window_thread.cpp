#include "platform/window_thread.h"

#include <X11/Xlib.h>
#include <execinfo.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

#include "platform/clock.h"
#include "platform/messages.h"

namespace {

enum class CallState { kWaiting, kRunning, kDone, kRefused };

// A call lives on its caller's stack until its state is kDone or kRefused.
struct PendingCall {
  void (*mRoutine)(void*) = nullptr;
  void* mContext = nullptr;
  CallState mState = CallState::kWaiting;
};

// kNone: no window thread (before the video starts, after it ends); kServing:
// calls are handed over; kAbandoned: calls of other threads are refused.
enum class Service : uint8_t { kNone, kServing, kAbandoned };

// Any thread may call until the process ends, exit() included: never
// destroyed.
std::mutex& g_callMutex = *new std::mutex;
// The window thread waits on it for calls (and wakes).
std::condition_variable& g_callPosted = *new std::condition_variable;
// Callers wait on it for their call to be done.
std::condition_variable& g_callFinished = *new std::condition_variable;
std::deque<PendingCall*>& g_pending = *new std::deque<PendingCall*>;
bool g_wakeRequested = false;  // under g_callMutex

std::atomic<Service> g_service{Service::kNone};
std::atomic<std::thread::id> g_windowThread{};

// How often the window thread tries a lock that another thread holds and
// that nobody wakes it for.
constexpr std::chrono::microseconds kLockRetry{200};
// How often the window thread, waiting for a PlainLock, serves the windows
// of a dialog that is up.
constexpr std::chrono::milliseconds kDialogServeInterval{5};

// How many holds of PlainLocks the thread has.
thread_local int t_plainLockHolds = 0;

// A hand-over asked for by a thread that holds a PlainLock: it would wait
// for a window thread that may be waiting for the lock.
void RefuseHandOverUnderPlainLock() {
  static constexpr char kReport[] =
      "orvane: a window call was handed to the window thread by a thread that holds the process-wide lock; "
      "it is refused (the two threads would wait for each other)\n";
#ifdef ORVANE_CHECK_LOCK_RULES
  // The test build: the path that broke the rule is named where it broke it.
  (void)!write(STDERR_FILENO, kReport, sizeof kReport - 1);
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  std::abort();
#else
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) (void)!write(STDERR_FILENO, kReport, sizeof kReport - 1);
#endif
}

// Waits until a call or a wake comes, or `limit` is over; serves the calls,
// and the windows while a dialog of the program is up.
void WaitAndServe(std::chrono::microseconds limit) {
  {
    std::unique_lock<std::mutex> lock(g_callMutex);
    g_callPosted.wait_for(lock, limit, [] { return !g_pending.empty() || g_wakeRequested; });
    g_wakeRequested = false;
  }
  ServeWindowCalls();
  ServeWindowsUnderDialog();
}

bool IsServingWindowThread() {
  return g_service.load() == Service::kServing && g_windowThread.load() == std::this_thread::get_id();
}

// The moment `interval` from now on the clock that a timed wait for a mutex
// takes.
timespec RealtimeIn(std::chrono::milliseconds interval) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  auto nanoseconds = std::chrono::nanoseconds(now.tv_nsec) + interval;
  now.tv_sec += static_cast<time_t>(nanoseconds.count() / 1000000000);
  now.tv_nsec = static_cast<long>(nanoseconds.count() % 1000000000);
  return now;
}

}  // namespace

void PrepareWindowSystemForThreads() {
  static const bool prepared = XInitThreads() != 0;
  (void)prepared;
}

void BeginWindowThread() {
  if (g_service.load() == Service::kServing && g_windowThread.load() == std::this_thread::get_id()) return;
  std::lock_guard<std::mutex> lock(g_callMutex);
  g_windowThread.store(std::this_thread::get_id());
  g_service.store(Service::kServing);
  g_wakeRequested = false;
}

namespace {

void StopServing(Service after) {
  std::lock_guard<std::mutex> lock(g_callMutex);
  g_service.store(after);
  for (PendingCall* call : g_pending) call->mState = CallState::kRefused;
  g_pending.clear();
  g_callFinished.notify_all();
}

}  // namespace

void EndWindowThread() { StopServing(Service::kNone); }

void AbandonWindowCalls() { StopServing(Service::kAbandoned); }

bool IsOnWindowThread() {
  return g_service.load() == Service::kNone || g_windowThread.load() == std::this_thread::get_id();
}

bool RunOnWindowThread(void (*routine)(void* context), void* context) {
  if (IsOnWindowThread()) {
    routine(context);
    return true;
  }
  if (t_plainLockHolds > 0) {
    RefuseHandOverUnderPlainLock();
    return false;
  }
  PendingCall call;
  call.mRoutine = routine;
  call.mContext = context;
  std::unique_lock<std::mutex> lock(g_callMutex);
  if (g_service.load() != Service::kServing) return false;
  g_pending.push_back(&call);
  g_callPosted.notify_one();
  g_callFinished.wait(lock, [&] { return call.mState == CallState::kDone || call.mState == CallState::kRefused; });
  return call.mState == CallState::kDone;
}

int CountWaitingWindowCalls() {
  std::lock_guard<std::mutex> lock(g_callMutex);
  return static_cast<int>(g_pending.size());
}

void ServeWindowCalls() {
  if (!IsServingWindowThread()) return;
  for (;;) {
    PendingCall* call = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_callMutex);
      if (g_pending.empty()) return;
      call = g_pending.front();
      g_pending.pop_front();
      call->mState = CallState::kRunning;
    }
    call->mRoutine(call->mContext);
    std::lock_guard<std::mutex> lock(g_callMutex);
    call->mState = CallState::kDone;
    g_callFinished.notify_all();
  }
}

void ServeWindowCallsFor(uint32_t milliseconds) {
  if (!IsServingWindowThread()) {
    SleepMs(milliseconds);
    return;
  }
  WaitAndServe(std::chrono::milliseconds(milliseconds));
}

void WakeWindowThread() {
  std::lock_guard<std::mutex> lock(g_callMutex);
  g_wakeRequested = true;
  g_callPosted.notify_one();
}

void LockServingWindowCalls(std::recursive_mutex& lock) {
  while (!lock.try_lock()) {
    if (!IsServingWindowThread()) {
      lock.lock();
      return;
    }
    WaitAndServe(kLockRetry);
  }
}

PlainLock::~PlainLock() { pthread_mutex_destroy(&mMutex); }

void PlainLock::lock() {
  if (pthread_mutex_trylock(&mMutex) != 0) {
    if (IsServingWindowThread()) {
      // The holder may be showing a dialog (an error box under the lock):
      // the windows it owns stay served meanwhile. The wait is a timed one
      // that the lock's release still ends at once.
      for (;;) {
        const timespec deadline = RealtimeIn(kDialogServeInterval);
        int waited = pthread_mutex_timedlock(&mMutex, &deadline);
        if (waited == 0) break;
        if (waited != ETIMEDOUT) {
          pthread_mutex_lock(&mMutex);
          break;
        }
        ServeWindowsUnderDialog();
      }
    } else {
      pthread_mutex_lock(&mMutex);
    }
  }
  ++t_plainLockHolds;
}

bool PlainLock::try_lock() {
  if (pthread_mutex_trylock(&mMutex) != 0) return false;
  ++t_plainLockHolds;
  return true;
}

void PlainLock::unlock() {
  --t_plainLockHolds;
  pthread_mutex_unlock(&mMutex);
}

bool HoldsPlainLock() { return t_plainLockHolds > 0; }
