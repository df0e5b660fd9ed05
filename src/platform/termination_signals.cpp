#include "platform/termination_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// The signals, and whether one that was ignored when the program started
// stays ignored: a hang-up or Ctrl+C that whoever started the program had it
// ignore (nohup, a background job of a script) is not meant for it; SIGTERM
// always is.
struct WatchedSignal {
  int mSignal;
  bool mKeepIgnored;
};
constexpr WatchedSignal kSignals[] = {{SIGHUP, true}, {SIGINT, true}, {SIGTERM, false}};

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// The first signal noted since the handlers were installed; 0 before one.
// Never used up: everything that acts on the program's end reads it.
std::atomic<int> g_noticed{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// The notice pipe: the handler writes a byte, nobody reads it until the
// handlers are installed again, so its read end stays readable. Made once
// and kept open: a loop may still watch it when the handlers go.
int g_notice[2] = {-1, -1};
// The read end from the first installation on; the write end while the
// handlers are in place, -1 otherwise.
std::atomic<int> g_noticeReader{-1};
std::atomic<int> g_noticeWriter{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

struct sigaction g_kept[std::size(kSignals)];
bool g_replaced[std::size(kSignals)] = {};
bool g_watching = false;

void NoteTermination(int signal) {
  int saved = errno;
  // Before the notice: whatever the notice wakes finds the signal noted.
  int none = 0;
  g_noticed.compare_exchange_strong(none, signal);
  g_requested.store(true);
  if (int writer = g_noticeWriter.load(); writer >= 0) {
    // A full pipe is readable already: a failed write loses nothing.
    ssize_t written = write(writer, "x", 1);
    static_cast<void>(written);
  }
  errno = saved;
}

void DrainNotice() {
  char bytes[64];
  if (g_notice[0] < 0) return;
  while (read(g_notice[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void WatchTerminationSignals() {
  if (g_watching) return;
  if (g_notice[0] < 0 && pipe2(g_notice, O_CLOEXEC | O_NONBLOCK) != 0) g_notice[0] = g_notice[1] = -1;
  // The notice of an earlier run (tests run the engine more than once) is
  // not this run's.
  DrainNotice();
  g_noticed.store(0);
  g_noticeReader.store(g_notice[0]);
  g_noticeWriter.store(g_notice[1]);
  struct sigaction action {};
  action.sa_handler = NoteTermination;
  sigemptyset(&action.sa_mask);
  // Interrupted waits and reads go on; the loop sees the request.
  action.sa_flags = SA_RESTART;
  for (size_t index = 0; index < std::size(kSignals); ++index) {
    g_replaced[index] = false;
    struct sigaction current {};
    const WatchedSignal& watched = kSignals[index];
    if (sigaction(watched.mSignal, nullptr, &current) != 0) continue;
    bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
    if (ignored && watched.mKeepIgnored) continue;
    g_replaced[index] = sigaction(watched.mSignal, &action, &g_kept[index]) == 0;
  }
  g_watching = true;
}

void StopWatchingTerminationSignals() {
  if (!g_watching) return;
  for (size_t index = 0; index < std::size(kSignals); ++index) {
    if (g_replaced[index]) sigaction(kSignals[index].mSignal, &g_kept[index], nullptr);
  }
  g_watching = false;
  // The notice stays readable: a box that comes while the program ends
  // after a request (one that a thread still finishing its work shows) ends
  // at once, as a box that came before the handlers went does.
  g_noticeWriter.store(-1);
}

bool TakeTerminationRequest() { return g_requested.exchange(false); }

bool TerminationNoticed() { return g_noticed.load() != 0; }

void EndAsTheNoticedSignalEnds(SignalEnd end) {
  const int signal = g_noticed.load();
  if (signal == 0) return;
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A build that checks for leaks (of memory, of threads) checks at the
  // exit, after the destructors and the libraries' own clean-up: it ends
  // through the exit, with the status a shell gives a program that the
  // signal ended.
  if (end == SignalEnd::kAfterTheCleanUp) std::exit(128 + signal);
#else
  static_cast<void>(end);
#endif
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

int TerminationNoticeDescriptor() { return g_noticeReader.load(); }
