#include "platform/display_mode_guard.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// What one monitor's controller shows: its mode, place, rotation and the
// outputs it drives.
struct CrtcSetting {
  RRCrtc mCrtc = 0;
  RRMode mMode = 0;
  int mX = 0;
  int mY = 0;
  Rotation mRotation = 0;
  std::vector<RROutput> mOutputs;
};

// RandR's requests: the screen's size (20 bytes, no answer unless it
// fails), then each controller's setting (28 bytes and 4 per output,
// answered with one 32-byte reply, or a 32-byte error). A mode change may
// have made the screen as small as the mode: it grows back first.
constexpr uint8_t kSetScreenSize = 7;
constexpr size_t kSetScreenSizeBytes = 20;
constexpr uint8_t kSetCrtcConfig = 21;
constexpr size_t kSetCrtcConfigBytes = 28;
constexpr size_t kReplyBytes = 32;
constexpr uint8_t kReplyType = 1;
constexpr size_t kMaxOutputs = 16;
constexpr size_t kMaxRequests = 16;
constexpr int kReplyWaitMs = 2000;

// The signals whose default action ends the process; SIGKILL and SIGSTOP
// cannot be caught, and SIGHUP, SIGINT and SIGTERM close the game in order.
constexpr int kFatalSignals[] = {SIGSEGV,   SIGABRT, SIGBUS,  SIGFPE,  SIGILL,   SIGTRAP, SIGSYS,
                                 SIGQUIT,   SIGXCPU, SIGXFSZ, SIGPIPE, SIGALRM,  SIGUSR1, SIGUSR2,
                                 SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

Display* g_connection = nullptr;
int g_randrOpcode = 0;

// Read by the handler: written only while it is disarmed.
unsigned char g_requests[kSetScreenSizeBytes + kMaxRequests * (kSetCrtcConfigBytes + 4 * kMaxOutputs)];
size_t g_requestBytes = 0;
size_t g_requestCount = 0;
int g_socket = -1;
// Lock-free, so safe in a signal handler; the first handler (of any
// thread) to take it sends the requests.
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

struct sigaction g_previous[std::size(kFatalSignals)];
bool g_handlersInstalled = false;
bool g_atExitRegistered = false;
alignas(16) unsigned char g_signalStack[64 * 1024];

std::vector<CrtcSetting> ReadCrtcSettings(Display* display) {
  std::vector<CrtcSetting> settings;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  if (resources == nullptr) return settings;
  for (int index = 0; index < resources->ncrtc; ++index) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[index]);
    if (info == nullptr) continue;
    CrtcSetting setting;
    setting.mCrtc = resources->crtcs[index];
    setting.mMode = info->mode;
    setting.mX = info->x;
    setting.mY = info->y;
    setting.mRotation = info->rotation;
    setting.mOutputs.assign(info->outputs, info->outputs + info->noutput);
    settings.push_back(std::move(setting));
    XRRFreeCrtcInfo(info);
  }
  XRRFreeScreenResources(resources);
  return settings;
}

Time CurrentConfigTimestamp(Display* display) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  if (resources == nullptr) return CurrentTime;
  Time stamp = resources->configTimestamp;
  XRRFreeScreenResources(resources);
  return stamp;
}

// The connection's byte order is the machine's own (Xlib announced it so).
void Put16(unsigned char* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }
void Put32(unsigned char* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

// The request that gives the screen its size (in pixels and millimetres)
// back; it comes first.
void AddScreenSizeRequest(Display* display) {
  unsigned char* at = g_requests;
  std::memset(at, 0, kSetScreenSizeBytes);
  at[0] = static_cast<unsigned char>(g_randrOpcode);
  at[1] = kSetScreenSize;
  Put16(at + 2, kSetScreenSizeBytes / 4);
  int screen = DefaultScreen(display);
  Put32(at + 4, static_cast<uint32_t>(RootWindow(display, screen)));
  Put16(at + 8, static_cast<uint16_t>(DisplayWidth(display, screen)));
  Put16(at + 10, static_cast<uint16_t>(DisplayHeight(display, screen)));
  Put32(at + 12, static_cast<uint32_t>(DisplayWidthMM(display, screen)));
  Put32(at + 16, static_cast<uint32_t>(DisplayHeightMM(display, screen)));
  g_requestBytes = kSetScreenSizeBytes;
}

// Appends the request that puts `setting` back; false when it does not fit.
bool AddRestoreRequest(const CrtcSetting& setting, Time configTimestamp) {
  size_t outputs = setting.mOutputs.size();
  size_t bytes = kSetCrtcConfigBytes + 4 * outputs;
  if (outputs > kMaxOutputs || g_requestCount >= kMaxRequests || g_requestBytes + bytes > sizeof g_requests) {
    return false;
  }
  unsigned char* at = g_requests + g_requestBytes;
  std::memset(at, 0, bytes);
  at[0] = static_cast<unsigned char>(g_randrOpcode);
  at[1] = kSetCrtcConfig;
  Put16(at + 2, static_cast<uint16_t>(bytes / 4));
  Put32(at + 4, static_cast<uint32_t>(setting.mCrtc));
  Put32(at + 8, CurrentTime);
  Put32(at + 12, static_cast<uint32_t>(configTimestamp));
  Put16(at + 16, static_cast<uint16_t>(static_cast<int16_t>(setting.mX)));
  Put16(at + 18, static_cast<uint16_t>(static_cast<int16_t>(setting.mY)));
  Put32(at + 20, static_cast<uint32_t>(setting.mMode));
  Put16(at + 24, static_cast<uint16_t>(setting.mRotation));
  for (size_t index = 0; index < outputs; ++index) {
    Put32(at + kSetCrtcConfigBytes + 4 * index, static_cast<uint32_t>(setting.mOutputs[index]));
  }
  g_requestBytes += bytes;
  g_requestCount += 1;
  return true;
}

// Sends the prepared requests and waits for the controllers' answers, so
// that the server has carried them out before the process goes. Only calls
// that are safe in a signal handler.
void GiveModesBack() {
  if (!g_armed.exchange(false)) return;
  int savedErrno = errno;
  size_t sent = 0;
  while (sent < g_requestBytes) {
    ssize_t wrote = send(g_socket, g_requests + sent, g_requestBytes - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    sent += static_cast<size_t>(wrote);
  }
  // Every controller's request is answered (a reply, or an error naming it);
  // the screen's size may add an error of its own. Each answer is 32 bytes.
  unsigned char answer[kReplyBytes];
  size_t filled = 0;
  size_t answered = sent == g_requestBytes ? 0 : g_requestCount;
  while (answered < g_requestCount) {
    pollfd waiting{g_socket, POLLIN, 0};
    int ready = poll(&waiting, 1, kReplyWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t got = read(g_socket, answer + filled, sizeof answer - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
    if (filled < sizeof answer) continue;
    filled = 0;
    if (answer[0] == kReplyType || answer[8] == kSetCrtcConfig) answered += 1;
  }
  errno = savedErrno;
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  GiveModesBack();
  size_t index = 0;
  while (index < std::size(kFatalSignals) && kFatalSignals[index] != signal) ++index;
  if (index == std::size(kFatalSignals)) return;
  const struct sigaction& previous = g_previous[index];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler == SIG_DFL) {
    // The process ends as it would have: the signal comes again, with its
    // default action, once this handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
  } else if (previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  }
}

void GiveModesBackAtExit() { GiveModesBack(); }

void InstallHandlers() {
  if (!g_atExitRegistered) {
    std::atexit(GiveModesBackAtExit);
    g_atExitRegistered = true;
  }
  if (g_handlersInstalled) return;
  // A crash from an overflowing stack still finds a stack to run on.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t own{};
    own.ss_sp = g_signalStack;
    own.ss_size = sizeof g_signalStack;
    sigaltstack(&own, nullptr);
  }
  for (size_t index = 0; index < std::size(kFatalSignals); ++index) {
    struct sigaction previous {};
    if (sigaction(kFatalSignals[index], nullptr, &previous) != 0) continue;
    // A signal the program ignores ends nothing.
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    if (sigaction(kFatalSignals[index], &action, &g_previous[index]) != 0) {
      g_previous[index] = previous;
    }
  }
  g_handlersInstalled = true;
}

}  // namespace

bool GuardDisplayModes() {
  ReleaseDisplayModeGuard();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XQueryExtension(display, "RANDR", &g_randrOpcode, &event, &error) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 2)) {
    XCloseDisplay(display);
    return false;
  }
  g_connection = display;
  AddScreenSizeRequest(display);
  Time configTimestamp = CurrentConfigTimestamp(display);
  for (const CrtcSetting& setting : ReadCrtcSettings(display)) {
    if (setting.mMode != None) AddRestoreRequest(setting, configTimestamp);
  }
  // Nothing of the connection's own waits to be sent: the prepared requests
  // are the next the server reads from it.
  XSync(display, False);
  if (g_requestCount == 0) {
    ReleaseDisplayModeGuard();
    return false;
  }
  g_socket = ConnectionNumber(display);
  InstallHandlers();
  g_armed.store(true);
  return true;
}

void ReleaseDisplayModeGuard() {
  g_armed.store(false);
  g_requestBytes = 0;
  g_requestCount = 0;
  if (g_connection != nullptr) XCloseDisplay(g_connection);
  g_connection = nullptr;
  g_socket = -1;
}
