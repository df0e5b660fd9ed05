#pragma once
// The program's termination signal handlers (platform/termination_signals.h)
// in place in the test's process while an object lives, so that a test can
// send a hang-up, Ctrl+C or SIGTERM to the engine it runs. What they noted is
// forgotten afterwards, as a later run's installation forgets it: no later
// test's run takes it for its own.
#include "platform/termination_signals.h"

class TerminationHandlers {
 public:
  TerminationHandlers() { WatchTerminationSignals(); }
  ~TerminationHandlers() {
    StopWatchingTerminationSignals();
    TakeTerminationRequest();
    WatchTerminationSignals();
    StopWatchingTerminationSignals();
  }
  TerminationHandlers(const TerminationHandlers&) = delete;
  TerminationHandlers& operator=(const TerminationHandlers&) = delete;
};
