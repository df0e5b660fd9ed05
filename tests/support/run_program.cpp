/*
 * Runs and watches outside programs for the tests. Each program is forked and executed with an
 * environment merged over the test's own, its output captured in a temporary file, and then it is
 * polled, killed or collected. The file also starts private X servers (Xvfb, or Xorg with the
 * dummy driver), can put openbox over them, and finds a program's window by its _NET_WM_PID
 * property. Process facts are read from /proc. FinishProgram sets a program's pid to -1 once
 * collected, and StopVirtualDisplay ends the window manager before the server.
 */
#include "support/run_program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Root passes every file mode through two capabilities; taken out of the
// bounding set before the program starts, the program never has them.
bool GiveUpPassingFileModes() {
  // A process that is not root holds neither capability, so it counts as already done.
  if (geteuid() != 0) return true;
  return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

// Starts the program; `keepFile` (when not -1) stays open in it under the
// same number.
BackgroundProgram StartProgramKeeping(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& environment, int keepFile,
                                      bool boundByFileModes = false) {
  BackgroundProgram program;
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-output-XXXXXX").string();
  // mkstemp replaces the six X's in place, so pattern then holds the real path of the opened file.
  int output = mkstemp(pattern.data());
  // When no temporary file can be made, the program is returned without starting any process.
  if (output < 0) return program;
  program.mOutputPath = pattern;

  std::vector<std::string> variables;
  // Merging: each added "NAME=value" removes any inherited entry of the same name and is then
  // appended. For example, "DISPLAY=:5" replaces an inherited "DISPLAY=:0".
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  for (const std::string& added : environment) {
    std::string name = added.substr(0, added.find('='));
    // The comparison includes the '=', so adding DISPLAY does not remove an inherited DISPLAY2.
    std::erase_if(variables, [&](const std::string& old) { return old.compare(0, name.size() + 1, name + "=") == 0; });
    variables.push_back(added);
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers point into the strings held by variables, which is not changed again before
  // execve.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // The program starts as from a terminal, however the tests were started
    // (nohup, a background job of a script): the signals that end a program
    // take their default action and none of them is blocked.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
      std::signal(signal, SIG_DFL);
      sigaddset(&ending, signal);
    }
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    // Standard output and standard error both go to the one temporary file.
    dup2(output, 1);
    dup2(output, 2);
    close(output);
    // Clearing FD_CLOEXEC lets this one descriptor survive execve under the same number; the pipe
    // it comes from was opened close-on-exec.
    if (keepFile >= 0) fcntl(keepFile, F_SETFD, 0);
    // Exit 126 means the capabilities could not be dropped; 127 means execve failed, as shells use
    // these codes.
    if (boundByFileModes && !GiveUpPassingFileModes()) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent's copy is closed; the output is read later by path, in FinishProgram.
  close(output);
  program.mPid = pid;
  return program;
}

// True once a window manager frames a window mapped now. Its announcement on
// the root comes before it handles requests (openbox drops a map request
// made while it starts), so a probe window is mapped again until it is
// framed.
bool IsWindowManagerFraming(const std::string& displayName, uint32_t timeoutMs) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (display == nullptr) return false;
  Window root = DefaultRootWindow(display);
  // Creates an unmapped 1x1 window at the root's corner, used only as the probe.
  Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  bool framed = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!framed && std::chrono::steady_clock::now() < deadline) {
    // Each round maps the probe and syncs, then looks up to ten times, 20 ms apart (about 200 ms),
    // before unmapping it and trying again.
    XMapWindow(display, probe);
    XSync(display, False);
    for (int look = 0; look < 10 && !framed; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Window treeRoot = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      // A window manager frames a window by reparenting it, so any parent other than the root
      // counts as framed.
      if (XQueryTree(display, probe, &treeRoot, &parent, &children, &count) != 0) framed = parent != root;
      if (children != nullptr) XFree(children);
    }
    if (!framed) XUnmapWindow(display, probe);
  }
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
  return framed;
}

}  // namespace

CompilerLinkTurn::CompilerLinkTurn() {
  const std::string path = (std::filesystem::temp_directory_path() / "orvane-tests-compiler-link.lock").string();
  mFile = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (mFile < 0) return;
  // Blocks until this test holds the lock, retrying when a signal interrupts the wait. The lock
  // lasts as long as mFile is open.
  while (flock(mFile, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Once the turn is held, any shared memory blocks a previous holder left in /dev/shm are
  // removed, so the next compiler link starts from nothing.
  for (const char* block : {"/dev/shm/ORVANECompilerFileMapObject", "/dev/shm/ORVANECompilerFileMapObject2"}) {
    std::error_code ignored;
    std::filesystem::remove(block, ignored);
  }
}

CompilerLinkTurn::~CompilerLinkTurn() {
  // Closing the file releases the lock, so the next waiting test takes its turn.
  if (mFile >= 0) close(mFile);
}

BackgroundProgram StartProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  return StartProgramKeeping(arguments, environment, -1);
}

BackgroundProgram StartProgramBoundByFileModes(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment) {
  return StartProgramKeeping(arguments, environment, -1, true);
}

bool IsProgramRunning(const BackgroundProgram& program) {
  if (program.mPid <= 0) return false;
  // Looks without collecting, so FinishProgram still gets the status.
  siginfo_t info{};
  // WNOWAIT leaves the child waitable. si_pid stays 0 while it has not exited, and a failed call
  // (no such child) counts as not running.
  if (waitid(P_PID, static_cast<id_t>(program.mPid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

bool WaitUntil(const std::function<bool()>& done, uint32_t limitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // Polls every 5 ms. done is checked before the deadline, so a condition that already holds
  // returns true even with a limit of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

namespace {

// The fields of /proc/PID/stat after the name (which is in brackets and may
// hold blanks) that the tests read. False without the process.
struct ProcessStat {
  char mState = 0;
  int mParent = 0;
  int mGroup = 0;
  int mSession = 0;
};
bool ReadProcessStat(int pid, ProcessStat* facts) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // Cuts at the last ')', since the name may itself hold brackets or blanks. The fields after it
  // are the state, the parent, the process group and the session.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  return static_cast<bool>(fields >> facts->mState >> facts->mParent >> facts->mGroup >> facts->mSession);
}

}  // namespace

char ProcessState(int pid) {
  ProcessStat facts;
  return ReadProcessStat(pid, &facts) ? facts.mState : 0;
}

int ProcessSession(int pid) {
  ProcessStat facts;
  return ReadProcessStat(pid, &facts) ? facts.mSession : 0;
}

SignalHandling HandlingOfSignal(int pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  SignalHandling handling = SignalHandling::kDefault;
  // The sets of ignored and of caught signals, as hexadecimal masks.
  while (std::getline(status, line)) {
    // rfind with position 0 is a prefix test. Both prefixes are 7 characters long, so substr(7)
    // leaves only the hex mask.
    const bool ignored = line.rfind("SigIgn:", 0) == 0;
    if (!ignored && line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    // Signal n is bit n-1 of the mask; for example, SIGTERM (15) is bit 14. A signal found in
    // neither set keeps kDefault.
    if ((mask >> (signal - 1) & 1) != 0) handling = ignored ? SignalHandling::kIgnored : SignalHandling::kCaught;
  }
  return handling;
}

std::vector<int> EndedChildrenOf(int pid) {
  std::vector<int> ended;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries of /proc are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessStat facts;
    // State 'Z' is a child that has ended but that its parent has not yet collected.
    if (ReadProcessStat(std::stoi(name), &facts) && facts.mParent == pid && facts.mState == 'Z') {
      ended.push_back(std::stoi(name));
    }
  }
  return ended;
}

ProgramResult FinishProgram(BackgroundProgram* program, uint32_t timeoutMs) {
  ProgramResult result;
  if (program->mPid <= 0) return result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // Polls every 5 ms. At the deadline the program is killed with SIGKILL and collected with a
    // blocking wait, so no process is left behind.
    pid_t done = waitpid(program->mPid, &status, WNOHANG);
    if (done == program->mPid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.mTimedOut = true;
      kill(program->mPid, SIGKILL);
      waitpid(program->mPid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The pid is cleared so later calls, such as StopVirtualDisplay, skip a program that is already
  // collected.
  program->mPid = -1;
  if (WIFEXITED(status)) result.mExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    result.mSignal = WTERMSIG(status);
    // Death by signal is given the exit code a shell would report, 128 plus the signal; for
    // example, SIGKILL (9) gives 137.
    result.mExitCode = 128 + result.mSignal;
  }
  std::ifstream in(program->mOutputPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  result.mOutput = text.str();
  // The output file is deleted once it has been read.
  std::filesystem::remove(program->mOutputPath);
  return result;
}

std::vector<std::string> ToolkitMessages(const std::string& output) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    // Picks out GLib's log lines for warnings and criticals, whose level follows the log domain,
    // as in "Gtk-WARNING **".
    if (line.find("-WARNING **") != std::string::npos || line.find("-CRITICAL **") != std::string::npos) {
      found.push_back(line);
    }
    start = end + 1;
  }
  return found;
}

std::vector<std::string> UnattendedProgramEnvironment(const std::string& runtimeFolder) {
  // SDL is told to draw offscreen and use its dummy audio; the caller supplies the runtime folder.
  return {"ORVANE_UNATTENDED=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
          "XDG_RUNTIME_DIR=" + runtimeFolder};
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                         uint32_t timeoutMs) {
  BackgroundProgram program = StartProgram(arguments, environment);
  return FinishProgram(&program, timeoutMs);
}

std::string FindProgramInPath(const char* name) {
  const char* path = std::getenv("PATH");
  // This fallback list is searched when PATH is not set.
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets the last folder, after the final ':', be tried. The end > start test skips empty
  // entries; for example, "/a::/b" tries /a and then /b.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // An empty string means no executable of that name was found.
  return "";
}

std::string FindVirtualDisplayServer() { return FindProgramInPath("Xvfb"); }

namespace {

// Starts an X server whose arguments come before "-displayfd N" and waits
// for the display number it chose. Its keys never repeat: a key a test
// holds down is one press however long a loaded machine keeps it down (a
// server repeats a key held past its delay, as a desktop's does, and a
// stalled test would type it many times).
bool StartDisplayServer(VirtualDisplay* display, std::vector<std::string> arguments, uint32_t timeoutMs) {
  arguments.push_back("-r");
  // The server picks a free display number and writes it here once it
  // accepts connections.
  int ready[2];
  // Both ends are close-on-exec; only the write end, kept through keepFile, reaches the server.
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  arguments.push_back("-displayfd");
  arguments.push_back(std::to_string(ready[1]));
  display->mServer = StartProgramKeeping(arguments, {}, ready[1]);
  // The parent closes its write end, so a server that ends gives end-of-file on the read end and
  // the loop stops.
  close(ready[1]);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{ready[0], POLLIN, 0};
    // Each poll waits only for the time left; a timeout or an error ends the wait with whatever
    // arrived.
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[16];
    ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<size_t>(got));
    // The server ends its display number with a newline.
    if (number.find('\n') != std::string::npos) break;
  }
  close(ready[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  // For example, "3\n" becomes ":3". An empty or non-numeric answer stops the server and fails.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    StopVirtualDisplay(display);
    return false;
  }
  display->mName = ":" + number;
  return true;
}

// The dummy driver's monitor: the desktop's mode and smaller ones, two of
// them of the desktop's aspect (16:9), one of 4:3.
constexpr const char* kDummyServerConfig = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
  Modeline "864x486" 32.50 864 888 968 1072 486 489 494 506 -hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080" "1280x720" "864x486" "1024x768"
    Virtual 1920 1080
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
)";

}  // namespace

bool StartVirtualDisplay(VirtualDisplay* display, uint32_t timeoutMs, const char* screen) {
  std::string server = FindVirtualDisplayServer();
  if (server.empty()) return false;
  // screen is the size argument for Xvfb's screen 0, exactly as the caller gives it.
  return StartDisplayServer(display, {server, "-nolisten", "tcp", "-screen", "0", screen}, timeoutMs);
}

bool StartModeSettingDisplay(VirtualDisplay* display, uint32_t timeoutMs, std::string* why) {
  std::string server = FindProgramInPath("Xorg");
  if (server.empty() || access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0) {
    *why = "Xorg with its dummy driver is not installed";
    return false;
  }
  if (geteuid() != 0) {
    *why = "Xorg with a configuration of the test's own runs only as root";
    return false;
  }
  // mkdtemp fills in the X's in place.
  char folder[] = "/tmp/orvane-xorg-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    *why = "no folder for the server's configuration";
    return false;
  }
  // The folder is recorded before the start. If the server fails, StartDisplayServer calls
  // StopVirtualDisplay, which removes the folder.
  display->mFolder = folder;
  std::ofstream(display->mFolder + "/dummy.conf") << kDummyServerConfig;
  if (!StartDisplayServer(display,
                          {server, "-noreset", "-nolisten", "tcp", "-sharevts", "-novtswitch", "-config",
                           display->mFolder + "/dummy.conf",
                           "-logfile", display->mFolder + "/server.log"},
                          timeoutMs)) {
    *why = "Xorg with the dummy driver did not start";
    return false;
  }
  return true;
}

bool StartWindowManager(VirtualDisplay* display, uint32_t timeoutMs, std::string* why) {
  std::string manager = FindProgramInPath("openbox");
  if (manager.empty()) {
    *why = "openbox is not installed";
    return false;
  }
  // The window manager is not under test: the tests' own GLib debugging
  // (fatal criticals) is not passed on to it.
  display->mWindowManager = StartProgram({manager, "--sm-disable"}, {"DISPLAY=" + display->mName, "G_DEBUG="});
  // The manager must both still run and be framing windows. Otherwise it is sent SIGTERM and
  // collected, so no manager is left on the display.
  if (IsProgramRunning(display->mWindowManager) && IsWindowManagerFraming(display->mName, timeoutMs)) return true;
  *why = "openbox did not start managing the screen";
  kill(display->mWindowManager.mPid, SIGTERM);
  FinishProgram(&display->mWindowManager, 10000);
  return false;
}

void StopVirtualDisplay(VirtualDisplay* display) {
  // The window manager is stopped before the server it is connected to.
  if (display->mWindowManager.mPid > 0) {
    kill(display->mWindowManager.mPid, SIGTERM);
    FinishProgram(&display->mWindowManager, 10000);
  }
  if (display->mServer.mPid > 0) {
    kill(display->mServer.mPid, SIGTERM);
    FinishProgram(&display->mServer, 10000);
  }
  if (!display->mFolder.empty()) std::filesystem::remove_all(display->mFolder);
  // The folder is cleared so a second stop does not remove anything again.
  display->mFolder.clear();
}

namespace {

// The shown top-level window of the program with the process id; 0 for none.
Window FindProgramWindow(Display* connection, int pid) {
  Atom pidAtom = XInternAtom(connection, "_NET_WM_PID", False);
  Window root = DefaultRootWindow(connection);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  // Only the root's direct children are checked, stopping at the first match.
  if (XQueryTree(connection, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned index = 0; index < count && found == 0; ++index) {
    XWindowAttributes attributes{};
    // A child that is unmapped, or whose attributes cannot be read, is skipped.
    if (XGetWindowAttributes(connection, children[index], &attributes) == 0 || attributes.map_state != IsViewable) {
      continue;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads at most one CARDINAL item and leaves the property in place.
    if (XGetWindowProperty(connection, children[index], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      // Xlib hands 32-bit items over as longs.
      if (format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
        found = children[index];
      }
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Waits for the program's shown top-level window and, when `focus`, gives
// it the keyboard; false when none shows within the time limit.
bool WaitForProgramWindowOn(const VirtualDisplay& display, int pid, uint32_t timeoutMs, bool focus) {
  Display* connection = XOpenDisplay(display.mName.c_str());
  if (connection == nullptr) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Window window = 0;
  // Looks again every 10 ms until a window is found or the deadline passes.
  while ((window = FindProgramWindow(connection, pid)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (window != 0 && focus) {
    XSetInputFocus(connection, window, RevertToParent, CurrentTime);
    // The sync makes sure the focus request has reached the server before the connection closes.
    XSync(connection, False);
  }
  XCloseDisplay(connection);
  return window != 0;
}

}  // namespace

bool WaitForProgramWindow(const VirtualDisplay& display, int pid, uint32_t timeoutMs) {
  return WaitForProgramWindowOn(display, pid, timeoutMs, false);
}

bool FocusProgramWindow(const VirtualDisplay& display, int pid, uint32_t timeoutMs) {
  return WaitForProgramWindowOn(display, pid, timeoutMs, true);
}
