#include "platform/system_queries.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>

namespace {

// The folder that holds `path`: its last name taken off ("/" above an
// absolute path's first name, "." above a relative one's).
std::string ParentFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  path.resize(slash);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

uint64_t GetDiskFreeBytes(const std::string& nativePath) {
  // A folder that is not made yet (a save folder a game asks about before
  // it makes it) is asked of the nearest folder above it: its file system
  // is the one that would hold it.
  std::string path = nativePath.empty() ? std::string(".") : nativePath;
  struct statvfs facts {};
  while (statvfs(path.c_str(), &facts) != 0) {
    std::string parent = ParentFolder(path);
    if (parent == path) return 0;
    path = std::move(parent);
  }
  return static_cast<uint64_t>(facts.f_bavail) * static_cast<uint64_t>(facts.f_frsize);
}

bool IsProcessAdministrator() { return geteuid() == 0; }
