#pragma once
// The signals by which the system or the user asks the program to end: the
// hang-up of its terminal or session (SIGHUP), Ctrl+C (SIGINT) and SIGTERM.
// Each only notes a request; the program then closes as a close request
// does, so work in hand (a save being written) finishes first.

// Installs the handlers (the actions they replace are kept). A hang-up or
// Ctrl+C ignored when the program started stays ignored.
void WatchTerminationSignals();
// Puts the kept actions back.
void StopWatchingTerminationSignals();
// True once for the requests noted since the last call.
bool TakeTerminationRequest();
// A box waits in a loop of its own, where the program's loop cannot act on
// a request: this descriptor is readable from the first request on, also
// after the handlers are put back (a box that comes while the program ends
// ends at once), until they are installed again; a box watches it and ends.
// -1 before the handlers were ever installed.
int TerminationNoticeDescriptor();
