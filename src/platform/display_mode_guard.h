#pragma once
// A display mode the program sets for full screen is given back however the
// program ends. The normal ends (leaving full screen, a close, the
// termination signals) restore it through the video system; this guard
// covers the others: a crash (SIGSEGV, SIGABRT, SIGBUS and the other signals
// that end a process), and an exit that skips the normal path. Its handler
// does nothing but send the X server, on a connection of its own, the
// requests that put the screen and each monitor back as they were, written
// out in advance, and wait for their answers: both are safe inside a signal
// handler. Only SIGKILL cannot be caught.

// Called before the program changes a monitor's mode: from then on until
// ReleaseDisplayModeGuard, every monitor is put back as it is now on a
// crash or an exit. False when nothing could be prepared (not on X11, no
// RandR).
bool GuardDisplayModes();
// The modes were given back by the normal path: the guard stands down.
void ReleaseDisplayModeGuard();
