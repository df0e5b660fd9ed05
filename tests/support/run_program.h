#pragma once
// Runs a program to its end (or a time limit) and keeps what it printed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
  int mExitCode = -1;     // 128 + signal when killed by one (StatusOfSignal)
  int mSignal = 0;         // the signal that killed it; 0 when it exited
  bool mTimedOut = false;  // killed at the time limit
  std::string mOutput;     // standard output and standard error together
};

// The exit status a shell sees for a program that the signal ended (130 for
// Ctrl+C, 143 for SIGTERM, 129 for a hang-up).
constexpr int StatusOfSignal(int signal) { return 128 + signal; }

// A time limit for a run of the engine program, scaled for a sanitizer
// build: the program runs some times slower there, most of all under
// ThreadSanitizer (every memory access goes through it), also in the
// libraries it calls (their allocations go through the sanitizer). A
// machine loaded past its cores, the tests at the lowest priority, slows
// every build many times more: the limits scaled here are far above what
// a run takes unloaded.
constexpr uint32_t ScaleLimitForSanitizers(uint32_t milliseconds) {
#if defined(__SANITIZE_THREAD__)
  return milliseconds * 10;
#elif defined(__SANITIZE_ADDRESS__)
  return milliseconds * 3;
#else
  return milliseconds;
#endif
}

// The limit of a test's wait for something a program does in answer (a
// window that comes up, a key or a click taken in, a paste, a box, a thread
// that ends): far more than it takes even on a loaded machine, so that only
// a program that never does it reaches the limit.
constexpr uint32_t kWaitLimitMs = ScaleLimitForSanitizers(20000);

// The environment entries of the engine program run with nobody at it: no
// screen, no sound device, nobody at a box (its text goes to standard error,
// its default button answers), the session's files in `runtimeFolder`.
std::vector<std::string> UnattendedProgramEnvironment(const std::string& runtimeFolder);

// `environment` entries ("NAME=value") are added to this process's own.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         uint32_t timeoutMs);

// Starts a program in the background; Finish collects it like RunProgram.
struct BackgroundProgram {
  int mPid = -1;
  std::string mOutputPath;
};
BackgroundProgram StartProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
// The same for a program that reads files as a player does, refused the
// ones whose modes close them to it: run as root (whose reads pass every
// mode) the program gives up that power before it starts. A program that
// cannot give it up ends at once with status 126.
BackgroundProgram StartProgramBoundByFileModes(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment);
ProgramResult FinishProgram(BackgroundProgram* program, uint32_t timeoutMs);
// The messages GLib and GTK print (warnings and criticals) in a program's
// output, one a line.
std::vector<std::string> ToolkitMessages(const std::string& output);
// True while the program runs.
bool IsProgramRunning(const BackgroundProgram& program);
// The engine program names the blocks of its link to the script compiler
// (a game without a pack starts it) the same in every run on the machine:
// a test that runs it so holds a turn while it does, and no two runs meet.
// Blocks an earlier run left (one that was killed) are removed as the turn
// begins.
class CompilerLinkTurn {
 public:
  CompilerLinkTurn();
  ~CompilerLinkTurn();
  CompilerLinkTurn(const CompilerLinkTurn&) = delete;
  CompilerLinkTurn& operator=(const CompilerLinkTurn&) = delete;

 private:
  int mFile = -1;
};

// Polls `done` every few milliseconds until it holds; false at the limit.
bool WaitUntil(const std::function<bool()>& done, uint32_t limitMs);

// The state letter of any process as the system shows it (R, S, Z, ...); 0
// when there is no such process.
char ProcessState(int pid);
// The session a process is in (the id of its leader); 0 when there is no
// such process.
int ProcessSession(int pid);
// What a process does with a signal, as the system shows it.
enum class SignalHandling {
  kDefault,  // the signal's own action (most end the process at once)
  kIgnored,
  kCaught,   // a handler of the process's own
};
SignalHandling HandlingOfSignal(int pid, int signal);
// The children of a process that have ended and were never collected.
std::vector<int> EndedChildrenOf(int pid);

// A private X server (Xvfb, or Xorg with its dummy driver) on a display
// number it chose itself.
struct VirtualDisplay {
  BackgroundProgram mServer;
  BackgroundProgram mWindowManager;  // running only after StartWindowManager
  std::string mName;                 // ":N", for DISPLAY
  std::string mFolder;               // the dummy server's configuration and log
};
// The path of a program found in PATH; empty when it is not installed.
std::string FindProgramInPath(const char* name);
// The path of Xvfb found in PATH; empty when it is not installed.
std::string FindVirtualDisplayServer();
// Starts Xvfb with one screen of `screen` (WIDTHxHEIGHTxDEPTH) and waits until
// it accepts connections; false when it cannot be started or does not get
// ready within the time limit.
bool StartVirtualDisplay(VirtualDisplay* display, uint32_t timeoutMs, const char* screen = "800x600x24");
// Starts Xorg with its dummy video driver: one 1920x1080 monitor whose
// display modes can be changed (RandR), among them 1280x720 and 864x486 of
// the same aspect. False with the reason when the driver is not installed
// or the server does not get ready (it must run as root here).
bool StartModeSettingDisplay(VirtualDisplay* display, uint32_t timeoutMs, std::string* why);
// Starts openbox on the display and waits until it manages the screen (it
// has announced itself on the root window); false with the reason when it is
// not installed or does not get there within the time limit.
bool StartWindowManager(VirtualDisplay* display, uint32_t timeoutMs, std::string* why);
// Ends the window manager and the server (as a session ending kills them)
// and collects them.
void StopVirtualDisplay(VirtualDisplay* display);
// Waits until a program (by its process id) shows a top-level window on the
// display (a game shows its window with its first frame); false when none
// shows within the time limit.
bool WaitForProgramWindow(const VirtualDisplay& display, int pid, uint32_t timeoutMs);
// The same, and then gives that window the keyboard, as a window manager
// does when it activates it.
bool FocusProgramWindow(const VirtualDisplay& display, int pid, uint32_t timeoutMs);
