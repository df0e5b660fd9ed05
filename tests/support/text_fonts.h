#pragma once
// A fontconfig configuration of the fonts the project installs (IPA Gothic,
// IPA P Gothic, IPA Mincho, IPA P Mincho and the DejaVu core faces), or of
// some of them, with sans-serif bound to IPA Gothic, so that the font list
// and every glyph are the same on every machine. The system's configuration
// comes back when it ends.
#include <string>
#include <vector>

#include "support/temp_folder.h"

// Whether the configuration carries fontconfig's stock rule for a bold
// request of a font without a bold face: it reports the match as bold and
// asks for synthetic emboldening.
enum class SyntheticBoldRule { kStock, kNone };

// Every font file of the configuration.
std::vector<std::string> ProjectFontFiles();

class ProjectFonts {
 public:
  explicit ProjectFonts(SyntheticBoldRule rule = SyntheticBoldRule::kStock,
                        const std::vector<std::string>& files = ProjectFontFiles());
  ~ProjectFonts();
  ProjectFonts(const ProjectFonts&) = delete;
  ProjectFonts& operator=(const ProjectFonts&) = delete;
  bool Loaded() const { return mLoaded; }

 private:
  TempFolder mFolder{false};
  bool mLoaded = false;
};
