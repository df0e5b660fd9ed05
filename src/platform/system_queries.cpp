#include "platform/system_queries.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>

#include "platform/folders.h"

uint64_t GetDiskFreeBytes(const std::string& nativePath) {
  // A folder that is not made yet (a save folder a game asks about before
  // it makes it) is asked of the nearest folder above it: its file system
  // is the one that would hold it.
  std::string path = nativePath.empty() ? std::string(".") : nativePath;
  struct statvfs facts {};
  while (statvfs(path.c_str(), &facts) != 0) {
    std::string parent = NativeParentFolder(path);
    if (parent == path) return 0;
    path = std::move(parent);
  }
  return static_cast<uint64_t>(facts.f_bavail) * static_cast<uint64_t>(facts.f_frsize);
}

bool IsProcessAdministrator() { return geteuid() == 0; }
