#pragma once
// Process entry, the message loop, the script thread and shutdown.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The process entry: returns the exit code.
int WinMain(int argc, char** argv);
// The program's main: WinMain, then, when a termination signal (a hang-up,
// Ctrl+C, SIGTERM) ended the run, the end that signal gives a program, so
// that a shell or a launcher tells it from a normal end. Tests call WinMain,
// which always returns.
int RunProgramMain(int argc, char** argv);
// Ends the program from any thread: quit flag, close without asking, close
// message to the main window.
void RequestClose();
int ActivateRunningInstance(const char* className);
// Ends this launch before its game runs as a failure a launcher can see: the
// reason goes to the terminal and the exit status is 1.
void ReportLaunchFailure(const std::string& why);
// Takes the game's per-program (slot 1) or per-folder (slot 2) lock. False
// ends the launch: another copy runs (it is called forward and the launch
// ends quietly), or the lock cannot be made at all (the cause is told and
// the launch ends with a failure status). Either way the locks are let go.
bool TakeGameLock(int slot, const char* name);
int StartScriptThread();
// The display's server is gone (the program ends without the rest of its
// shutdown): the quit flag is set, the window calls that threads wait for or
// make from now on are given back unserved, and the sound and script threads
// that end in time are joined.
void EndThreadsAfterDisplayLoss();
void ScriptThreadMain();
void RunFrameLoop();
void ShutdownEngine();
// Starts the program again, detached, with the game folder as its argument.
void LaunchProcess(const std::vector<std::string>& arguments);
// The command line that starts this program again for the same game.
std::vector<std::string> BuildRelaunchArguments();
// Ends the script thread, when one runs, on the quit flag and joins it.
void EndScriptThread();
// The script thread ended and the state of the entry back to that of a new
// process (shell/engine_reset.h brings back all of it).
void ResetEntryState();
// Runs the message loop until the quit message; returns its exit code.
int RunMessageLoop();
// Waits, polling under g_GlobalLock, until a thread state leaves `running`
// values; false when the time ran out.
bool WaitForThreadState(const std::atomic<uint8_t>& state, uint8_t endState, uint32_t timeoutMs);
