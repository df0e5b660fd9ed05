#pragma once
// A desktop of the test's own for programs that open documents with the
// desktop's default program: XDG folders in which the only program is a
// viewer (a shell script the test gives), the default for text files. The
// system's MIME database names the types of files; no program of the
// system is seen.
#include <string>
#include <vector>

#include "support/script_assembler.h"
#include "support/script_data_builder.h"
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
  // Those of the engine program run unattended on this desktop
  // (UnattendedProgramEnvironment), its session's files in `runtimeFolder`.
  std::vector<std::string> GameEnvironment(const std::string& runtimeFolder) const;

 private:
  TempFolder mFolders{false};
};

// Beside a game: doc.txt, a text document (the desktop's viewer opens it),
// and tool.sh, a program of the game folder with the text `program`.
void WriteDocumentAndProgram(const TempFolder& game, const std::string& program);
// Writes the pack of a game (`data` holds no script yet) whose script runs
// the file commands (each the `file` command's arguments) and then runs
// frames until it is ended; false when it cannot be written.
bool WriteGameRunningFileCommands(const std::string& folder, ScriptData data,
                                  const std::vector<std::vector<Arg>>& fileCommands);
