#pragma once
// A desktop of the test's own for programs that open documents with the
// desktop's default program: XDG folders in which the only program is a
// viewer (a shell script the test gives), the default for text files. The
// system's MIME database names the types of files; no program of the
// system is seen.
#include <string>
#include <vector>

#include "support/temp_folder.h"

class PrivateDesktop {
 public:
  // `viewerScript` is the viewer's whole text; it is run with the document's
  // path as its only argument.
  explicit PrivateDesktop(const std::string& viewerScript);
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  // The XDG variables ("NAME=value") that put a program on this desktop.
  std::vector<std::string> Environment() const;

 private:
  TempFolder mFolders{false};
};
