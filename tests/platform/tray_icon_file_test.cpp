// The tray icon's file, which the desktop loads by its path.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tray.h"
#include "support/environment_guard.h"
#include "support/temp_folder.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

uint32_t LoadBe32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The icon goes to the session's runtime folder or, where that takes no
// file, to the user's private folder in the temporary folder: a 16 x 16 PNG
// that only its owner can read.
TEST(TrayIconFileTest, TheIconIsWrittenWhereTheSessionsFilesGo) {
  TempFolder runtime(false);
  TempFolder shared(false);
  EnvironmentGuard environment;
  environment.Set("TMPDIR", shared.Path());
  struct Case {
    const char* mName;
    std::string mRuntime;
    std::string mFolder;  // where the icon is expected
  };
  const Case cases[] = {
      {"a runtime folder of the user's", runtime.Path(), runtime.Path()},
      // /proc is root's, open to all, and takes no file even from root.
      {"a runtime folder that takes no file", "/proc", shared.Path() + "/orvane-" + std::to_string(getuid())},
  };
  const std::vector<uint8_t> pixels(kTrayIconSide * kTrayIconSide * 4, 0x80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    environment.Set("XDG_RUNTIME_DIR", c.mRuntime);
    std::string path = WriteTrayIconFile(pixels.data());
    ASSERT_EQ(path.rfind(c.mFolder + "/", 0), 0u) << path;
    std::string png = ReadWhole(path);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(LoadBe32(png, 16), static_cast<uint32_t>(kTrayIconSide)) << "width";
    EXPECT_EQ(LoadBe32(png, 20), static_cast<uint32_t>(kTrayIconSide)) << "height";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::remove(path.c_str());
  }
}

}  // namespace
