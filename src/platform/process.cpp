#include "platform/process.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/messages.h"
#include "platform/termination_signals.h"

extern char** environ;

namespace {

std::atomic<DetachedStartHook> g_detachedHook{nullptr};
std::atomic<void*> g_detachedHookContext{nullptr};
std::atomic<DesktopOpenHook> g_desktopOpenHook{nullptr};
std::atomic<void*> g_desktopOpenHookContext{nullptr};

// How often a wait looks at its child where the system cannot tell its end
// through a descriptor.
constexpr int kChildPollMs = 10;

std::vector<char*> MakeArgv(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Programs the desktop starts run in a session of their own, as detached
// starts do: a hang-up of the engine's terminal does not end them.
void StartOwnSession(gpointer) { setsid(); }

void NoteStartedProgram(GDesktopAppInfo*, GPid pid, gpointer started) {
  static_cast<std::vector<pid_t>*>(started)->push_back(pid);
}

// Starts the desktop's default program for the path or URI. With `wait`,
// the programs it starts stay children of ours until they have ended;
// without, GLib starts them through an intermediate child, so they are
// adopted by init and never left as zombies.
bool LaunchDesktopDefault(const std::string& path, bool wait) {
  if (path.empty()) return false;
  GFile* file = g_file_new_for_commandline_arg(path.c_str());
  GAppInfo* program = g_file_query_default_handler(file, nullptr, nullptr);
  bool launched = false;
  std::vector<pid_t> started;
  if (program != nullptr) {
    gchar* uri = g_file_get_uri(file);
    GList uris{uri, nullptr, nullptr};
    if (G_IS_DESKTOP_APP_INFO(program)) {
      auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | (wait ? G_SPAWN_DO_NOT_REAP_CHILD : 0));
      launched = g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(program), &uris, nullptr, flags,
                                                           StartOwnSession, nullptr, NoteStartedProgram, &started,
                                                           nullptr) != FALSE;
    } else {
      launched = g_app_info_launch_uris(program, &uris, nullptr, nullptr) != FALSE;
    }
    g_free(uri);
    g_object_unref(program);
  }
  g_object_unref(file);
  // Every child is collected, also when a later start of the same launch
  // failed; a program that is ending waits for none of them.
  if (wait) {
    for (pid_t pid : started) {
      ChildProcess child{pid};
      if (!WaitForChildProcessOrTermination(&child)) break;
    }
  }
  return launched;
}

bool OpenWithDesktop(const std::string& path, bool wait) {
  if (TerminationNoticed()) return false;
  if (DesktopOpenHook hook = g_desktopOpenHook.load()) return hook(g_desktopOpenHookContext.load(), path, wait);
  return LaunchDesktopDefault(path, wait);
}

}  // namespace

bool SpawnChildProcess(const std::vector<std::string>& arguments, const std::string& folder, ChildProcess* child,
                       ChildSession session) {
  if (arguments.empty() || TerminationNoticed()) return false;
  std::vector<char*> argv = MakeArgv(arguments);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (session == ChildSession::kOwn) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return false;
  child->mPid = pid;
  child->mOwnGroup = session == ChildSession::kOwn;
  return true;
}

bool HasChildProcessEnded(ChildProcess* child, int* exitCode) {
  if (child->mPid <= 0) return true;
  int status = 0;
  pid_t result = waitpid(child->mPid, &status, WNOHANG);
  if (result == 0) return false;
  if (exitCode != nullptr) *exitCode = result == child->mPid ? DecodeStatus(status) : -1;
  child->mPid = -1;
  return true;
}

int WaitForChildProcess(ChildProcess* child) {
  if (child->mPid <= 0) return -1;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(child->mPid, &status, 0);
  } while (result < 0 && errno == EINTR);
  child->mPid = -1;
  return result > 0 ? DecodeStatus(status) : -1;
}

bool WaitForChildProcessOrTermination(ChildProcess* child) {
  const int notice = TerminationNoticeDescriptor();
  // The child's end wakes the wait as the notice does; without that
  // descriptor the wait looks at the child now and then.
  const int ended = notice >= 0 && child->mPid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, child->mPid, 0)) : -1;
  // On the window thread the game's windows keep the clipboard they hold
  // served (their other events wait for the loop).
  const int events = WindowEventDescriptor();
  // What the game asked of the display before the wait (the clipboard taken
  // over, among others) reaches it now, not after the wait.
  if (events >= 0) ReadWindowEventsForLater();
  bool watching = notice >= 0;
  bool terminating = false;
  while (watching && !HasChildProcessEnded(child, nullptr)) {
    pollfd watched[3] = {{notice, POLLIN, 0}, {ended, POLLIN, 0}, {events, POLLIN, 0}};
    int result = poll(watched, 3, ended >= 0 ? -1 : kChildPollMs);
    if (result > 0 && (watched[0].revents & POLLIN) != 0) {
      terminating = true;
      break;
    }
    // (A connection that broke is found there too, and ends the game as a
    // lost display does.)
    if (result > 0 && watched[2].revents != 0) ReadWindowEventsForLater();
    // Nothing can be watched: the child's end is all there is.
    if (result < 0 && errno != EINTR) watching = false;
  }
  if (ended >= 0) close(ended);
  if (terminating) return false;
  if (!watching) WaitForChildProcess(child);
  return true;
}

void KillChildProcess(ChildProcess* child) {
  if (child->mPid <= 0) return;
  kill(child->mOwnGroup ? -child->mPid : child->mPid, SIGKILL);
  WaitForChildProcess(child);
}

bool StartDetachedProcess(const std::vector<std::string>& arguments, const std::string& folder) {
  if (TerminationNoticed()) return false;
  if (DetachedStartHook hook = g_detachedHook.load()) return hook(g_detachedHookContext.load(), arguments);
  if (arguments.empty()) return false;
  // Start through an intermediate child that ends at once, so the program is
  // adopted by init and never left as a zombie of ours. Everything the child
  // needs is prepared before fork.
  std::vector<char*> argv = MakeArgv(arguments);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t middle = fork();
  if (middle < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (middle == 0) {
    close(report[0]);
    pid_t program = fork();
    if (program == 0) {
      setsid();
      if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
      execvp(argv[0], argv.data());
      char failed = 1;
      ssize_t ignored = write(report[1], &failed, 1);
      (void)ignored;
      _exit(127);
    }
    _exit(program > 0 ? 0 : 1);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a byte when exec succeeded.
  char failed = 0;
  ssize_t got;
  do {
    got = read(report[0], &failed, 1);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool OpenWithDesktopDefault(const std::string& path) { return OpenWithDesktop(path, false); }

bool OpenWithDesktopDefaultAndWait(const std::string& path) { return OpenWithDesktop(path, true); }

void SetDetachedStartHook(DetachedStartHook hook, void* context) {
  g_detachedHookContext.store(context);
  g_detachedHook.store(hook);
}

void SetDesktopOpenHook(DesktopOpenHook hook, void* context) {
  g_desktopOpenHookContext.store(context);
  g_desktopOpenHook.store(hook);
}
