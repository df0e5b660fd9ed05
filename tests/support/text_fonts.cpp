/*
 * Builds a private fontconfig setup inside a temporary folder: each chosen font file is linked
 * into a fonts folder, then a configuration naming that folder, a cache folder and the sans-serif
 * and serif preferences is written and handed to UseFontConfiguration. The destructor undoes the
 * switch, so one object covers one test's font world.
 */
#include "support/text_fonts.h"

#include <filesystem>
#include <string>

#include "platform/font_faces.h"

namespace {

// fontconfig's own rule, as its stock configuration ships it.
constexpr const char* kSyntheticBold =
    "  <match target=\"font\">\n"
    "    <test name=\"weight\" compare=\"less_eq\"><const>medium</const></test>\n"
    "    <test target=\"pattern\" name=\"weight\" compare=\"more_eq\"><const>bold</const></test>\n"
    "    <edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>\n"
    "    <edit name=\"weight\" mode=\"assign\"><const>bold</const></edit>\n"
    "  </match>\n";

}  // namespace

std::vector<std::string> ProjectFontFiles() {
  return {
      "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",  "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
      "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",  "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
  };
}

ProjectFonts::ProjectFonts(SyntheticBoldRule rule, const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  fs::path fonts = fs::path(mFolder.Path()) / "fonts";
  fs::create_directories(fonts);
  for (const std::string& file : files) {
    std::error_code error;
    // The error code keeps a failed link, such as a missing file or a second file of the same
    // name, from throwing: that font is simply absent and construction goes on.
    fs::create_symlink(file, fonts / fs::path(file).filename(), error);
  }
  // The stock bold rule is appended only for kStock; kNone writes no rule at all.
  std::string config = "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + fonts.string() +
                       "</dir>\n  <cachedir>" + (fs::path(mFolder.Path()) / "cache").string() +
                       "</cachedir>\n  <alias><family>sans-serif</family><prefer><family>IPAGothic</family>"
                       "</prefer></alias>\n  <alias><family>serif</family><prefer><family>IPAMincho</family>"
                       "</prefer></alias>\n" +
                       (rule == SyntheticBoldRule::kStock ? kSyntheticBold : "") + "</fontconfig>\n";
  mFolder.WriteFile("fonts.conf", config);
  // Loaded() reports this result.
  mLoaded = UseFontConfiguration((fs::path(mFolder.Path()) / "fonts.conf").string());
}

// An empty path brings the system's configuration back.
ProjectFonts::~ProjectFonts() { UseFontConfiguration(""); }
