#include "support/private_desktop.h"

#include <sys/stat.h>

#include <filesystem>

PrivateDesktop::PrivateDesktop(const std::string& viewerScript) {
  namespace fs = std::filesystem;
  const std::string viewer = mFolders.Path() + "/viewer.sh";
  mFolders.WriteFile("viewer.sh", viewerScript);
  chmod(viewer.c_str(), 0755);
  mFolders.WriteFile("data/applications/orvane-test-viewer.desktop",
                     "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=\"" + viewer +
                         "\" %f\nMimeType=text/plain;\n");
  mFolders.WriteFile("config/mimeapps.list", "[Default Applications]\ntext/plain=orvane-test-viewer.desktop\n");
  fs::create_directories(mFolders.Path() + "/config-dirs");
  fs::create_directories(mFolders.Path() + "/data-dirs");
  if (fs::is_directory("/usr/share/mime")) {
    fs::create_directory_symlink("/usr/share/mime", mFolders.Path() + "/data-dirs/mime");
  }
}

std::vector<std::string> PrivateDesktop::Environment() const {
  return {"XDG_DATA_HOME=" + mFolders.Path() + "/data", "XDG_DATA_DIRS=" + mFolders.Path() + "/data-dirs",
          "XDG_CONFIG_HOME=" + mFolders.Path() + "/config", "XDG_CONFIG_DIRS=" + mFolders.Path() + "/config-dirs"};
}
