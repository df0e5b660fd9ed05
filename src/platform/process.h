#pragma once
// Starting other programs with an argument vector (never through a shell),
// and opening files with the desktop's default program for them. Once the
// program has been told to end (termination_signals.h) nothing more is
// started: every start then fails.
#include <string>
#include <vector>

struct ChildProcess {
  int mPid = -1;
  // Started in a session of its own, whose process group it leads.
  bool mOwnGroup = false;
};

// Whether a started program shares this program's session and process
// group, so that the hang-up or Ctrl+C of its terminal ends both, or runs in
// a session of its own, which stays when this program ends.
enum class ChildSession { kShared, kOwn };

// Starts a program (looked up in PATH when it has no '/') in `folder` (empty:
// the current folder). False when it cannot be started.
bool SpawnChildProcess(const std::vector<std::string>& arguments, const std::string& folder, ChildProcess* child,
                       ChildSession session = ChildSession::kShared);
// True when the child has ended; its exit code (or 128 + signal) is stored.
bool HasChildProcessEnded(ChildProcess* child, int* exitCode);
// Waits for the end of the child; returns its exit code.
int WaitForChildProcess(ChildProcess* child);
// Waits for the end of a child the player uses: a request to end this
// program (termination_signals.h) ends the wait, and the child is left
// running. True when the child has ended (it is collected).
bool WaitForChildProcessOrTermination(ChildProcess* child);
// Stops a child that is still running and collects it; one in a session of
// its own is stopped with its process group (what it started goes too).
void KillChildProcess(ChildProcess* child);

// Starts a program that outlives this one and is never waited for.
bool StartDetachedProcess(const std::vector<std::string>& arguments, const std::string& folder);
// Opens a file, folder or address (a native path or a URI) with the
// desktop's default program for it (the user's choice in mimeapps.list,
// else a program that declares its type). False when no program opens it or
// the program cannot be started.
bool OpenWithDesktopDefault(const std::string& path);
// The same, then waits for the end of the program it started. Where the
// desktop hands the file to a program that is already running (a D-Bus
// activated application), the wait ends with the hand-over; a request to
// end this program ends it too, the program left running.
bool OpenWithDesktopDefaultAndWait(const std::string& path);

// Tests record detached starts instead of running them.
using DetachedStartHook = bool (*)(void* context, const std::vector<std::string>& arguments);
void SetDetachedStartHook(DetachedStartHook hook, void* context);
// Tests record desktop opens (the path and whether it waits) instead of
// starting a program.
using DesktopOpenHook = bool (*)(void* context, const std::string& path, bool wait);
void SetDesktopOpenHook(DesktopOpenHook hook, void* context);
