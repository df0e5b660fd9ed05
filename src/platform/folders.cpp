#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

std::atomic<SessionFolderCheckedHook> g_folderCheckedHook{nullptr};
std::atomic<void*> g_folderCheckedContext{nullptr};

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return (home != nullptr && home[0] != '\0') ? std::string(home) : std::string("/tmp");
}

std::string TrimSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Reads XDG_DOCUMENTS_DIR from the user-dirs file: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string ReadUserDirsDocuments() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file = (config != nullptr && config[0] == '/') ? std::string(config) : HomeFolder() + "/.config";
  std::ifstream in(file + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) value = HomeFolder() + value.substr(5);
    if (!value.empty() && value[0] == '/') return TrimSlash(value);
  }
  return {};
}

// A folder whose path leaves no room for a file name is not used: the paths
// of the files in it are handed to other programs too.
bool LeavesRoomForAFileName(const std::string& folder) { return folder.size() + 1 + NAME_MAX < PATH_MAX; }

// The user's own folder in the shared temporary folder: $TMPDIR where it
// names a folder with room for ours, else /tmp.
std::string PrivateTempFolderPath() {
  std::string own = "/orvane-" + std::to_string(getuid());
  const char* shared = std::getenv("TMPDIR");
  if (shared != nullptr && shared[0] == '/' && IsNativeFolder(shared)) {
    std::string path = TrimSlash(shared) + own;
    if (LeavesRoomForAFileName(path)) return path;
  }
  return "/tmp" + own;
}

// An O_PATH handle takes no fchmod; its link in /proc names the same folder
// without another lookup of the path.
bool ChangeModeThroughHandle(int handle, mode_t mode) {
  return chmod(("/proc/self/fd/" + std::to_string(handle)).c_str(), mode) == 0;
}

// Opens the folder at `path` itself (a link there is refused) and checks it
// through the handle: this user's, closed to others. With `mend`, a folder
// that lacks the owner's rights (made under a strict umask, or changed since)
// gets them back: a folder of the program's own that nobody can use would
// fail every later launch. -1 with the reason in *why.
int OpenPrivateFolder(const std::string& path, bool mend, std::string* why) {
  if (!LeavesRoomForAFileName(path)) {
    *why = "the path is too long";
    return -1;
  }
  int folder = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    // A link or a file stands there.
    *why = (errno == ENOTDIR || errno == ELOOP) ? "not a folder" : std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(folder, &info) != 0) {
    *why = std::strerror(errno);
  } else if (info.st_uid != getuid()) {
    *why = "it belongs to another user";
  } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    *why = "it is open to other users";
  } else if (mend && (info.st_mode & S_IRWXU) != S_IRWXU && !ChangeModeThroughHandle(folder, S_IRWXU)) {
    *why = std::string("its owner's rights cannot be restored: ") + std::strerror(errno);
  } else {
    return folder;
  }
  close(folder);
  return -1;
}

}  // namespace

std::string GetProgramPath() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "orvane";
  return std::string(buffer, static_cast<size_t>(length));
}

std::string GetCurrentFolder() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

std::string GetUserDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return TrimSlash(data);
  return HomeFolder() + "/.local/share";
}

std::string GetDocumentsFolder() {
  std::string documents = ReadUserDirsDocuments();
  if (!documents.empty()) return documents;
  return HomeFolder() + "/Documents";
}

int OpenSessionFile(const std::string& name, int flags, std::string* path, std::string* why) {
  std::string reasons;
  auto fail = [&](const std::string& reason) {
    reasons += (reasons.empty() ? "" : "; ") + reason;
    return -1;
  };
  auto openIn = [&](const std::string& folderPath, bool mend) {
    std::string reason;
    int folder = OpenPrivateFolder(folderPath, mend, &reason);
    if (folder < 0) return fail(folderPath + ": " + reason);
    if (SessionFolderCheckedHook hook = g_folderCheckedHook.load()) hook(g_folderCheckedContext.load(), folderPath);
    // Through the checked handle: the path may name another folder by now.
    int file = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = errno;
    close(folder);
    if (file < 0) return fail(folderPath + "/" + name + ": " + std::strerror(error));
    // A strict umask must not leave a file that the next copy cannot open.
    if ((flags & O_CREAT) != 0) fchmod(file, 0600);
    *path = folderPath + "/" + name;
    return file;
  };
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  int file = (runtime != nullptr && runtime[0] == '/') ? openIn(TrimSlash(runtime), false) : -1;
  if (file >= 0) return file;
  std::string own = PrivateTempFolderPath();
  // The program's own folder: made here, and mended where it lacks the
  // owner's rights. Another user may have made it first; the check refuses it
  // then.
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    fail(own + ": " + std::strerror(errno));
  } else {
    file = openIn(own, true);
  }
  if (file < 0 && why != nullptr) *why = reasons;
  return file;
}

void SetSessionFolderCheckedHook(SessionFolderCheckedHook hook, void* context) {
  g_folderCheckedContext.store(context);
  g_folderCheckedHook.store(hook);
}

bool IsNativeFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string NativeParentFolder(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  folder.resize(slash);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string GetCanonicalPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result = resolved;
  std::free(resolved);
  return result;
}

bool CreateNativeFolders(const std::string& path, int* error) {
  // The first level that could not be made is the cause; the levels under
  // it then fail only for want of it.
  int failure = 0;
  std::string partial;
  size_t index = 0;
  while (!path.empty() && index <= path.size()) {
    size_t slash = path.find('/', index);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty() && !IsNativeFolder(partial) && mkdir(partial.c_str(), 0755) != 0) {
      int cause = errno;
      // Made meanwhile by another process: no failure.
      if (failure == 0 && !IsNativeFolder(partial)) failure = cause;
    }
    index = slash + 1;
  }
  if (!path.empty() && IsNativeFolder(path)) return true;
  if (error != nullptr) *error = failure != 0 ? failure : ENOENT;
  return false;
}
