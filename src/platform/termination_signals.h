#pragma once
// The signals by which the system or the user asks the program to end: the
// hang-up of its terminal or session (SIGHUP), Ctrl+C (SIGINT) and SIGTERM.
// Each only notes a request; the program then closes as a close request
// does, so work in hand (a save being written) finishes first, and at last
// ends as that signal ends a program that does not catch it.

// Installs the handlers (the actions they replace are kept). A hang-up or
// Ctrl+C ignored when the program started stays ignored.
void WatchTerminationSignals();
// Puts the kept actions back.
void StopWatchingTerminationSignals();
// True once for the requests noted since the last call.
bool TakeTerminationRequest();
// True from the first request since the handlers were installed on, also
// after they are put back: the program was told to end. Reading it uses
// nothing up (the message loop takes its request as before).
bool TerminationNoticed();
// Ends the process as the first signal noted since the handlers were
// installed ends a program that does not catch it (a shell then sees 128 +
// the signal's number): its default action is put back and it is raised
// again. Returns when no signal was noted. Only the program's own end calls
// it: never a process that runs the engine as a part (the tests).
enum class SignalEnd {
  // After the whole clean-up. A build that checks for leaks exits instead,
  // with the same status (128 + the signal's number), so that its check at
  // the exit still runs.
  kAfterTheCleanUp,
  // In the middle of work that cannot go on (the display went): nothing is
  // checked, as nothing is at such an end without a signal.
  kAtOnce,
};
void EndAsTheNoticedSignalEnds(SignalEnd end);
// A box waits in a loop of its own, where the program's loop cannot act on
// a request: this descriptor is readable from the first request on, also
// after the handlers are put back (a box that comes while the program ends
// ends at once), until they are installed again; a box watches it and ends.
// -1 before the handlers were ever installed.
int TerminationNoticeDescriptor();
