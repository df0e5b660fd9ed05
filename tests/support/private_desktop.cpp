/*
 * Builds a private XDG desktop in a temporary folder. It holds a viewer script and a desktop entry
 * for it. A mimeapps.list makes that entry the default for text/plain. It also has empty config
 * folders and a data folder that holds nothing but a link to the system's MIME database.
 * Environment gives the variables that point a program at these folders. The two free functions
 * write a game folder's document, tool program and pack.
 */
#include "support/private_desktop.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/command_table.h"
#include "support/fixture_game.h"
#include "support/run_program.h"

PrivateDesktop::PrivateDesktop(const std::string& viewerScript) {
  namespace fs = std::filesystem;
  const std::string viewer = mFolders.Path() + "/viewer.sh";
  mFolders.WriteFile("viewer.sh", viewerScript);
  // The viewer is made executable, or the desktop entry's Exec could not run it.
  chmod(viewer.c_str(), 0755);
  mFolders.WriteFile("data/applications/orvane-test-viewer.desktop",
                     "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=\"" + viewer +
                         "\" %f\nMimeType=text/plain;\n");
  mFolders.WriteFile("config/mimeapps.list", "[Default Applications]\ntext/plain=orvane-test-viewer.desktop\n");
  fs::create_directories(mFolders.Path() + "/config-dirs");
  fs::create_directories(mFolders.Path() + "/data-dirs");
  // Only the MIME database is linked into XDG_DATA_DIRS, so no application of the system is
  // listed. When the system folder is absent, no link is made.
  if (fs::is_directory("/usr/share/mime")) {
    fs::create_directory_symlink("/usr/share/mime", mFolders.Path() + "/data-dirs/mime");
  }
}

std::vector<std::string> PrivateDesktop::Environment() const {
  return {"XDG_DATA_HOME=" + mFolders.Path() + "/data", "XDG_DATA_DIRS=" + mFolders.Path() + "/data-dirs",
          "XDG_CONFIG_HOME=" + mFolders.Path() + "/config", "XDG_CONFIG_DIRS=" + mFolders.Path() + "/config-dirs"};
}

std::vector<std::string> PrivateDesktop::GameEnvironment(const std::string& runtimeFolder) const {
  std::vector<std::string> environment = Environment();
  // The desktop's own variables come first, then the unattended program's variables are appended.
  for (const std::string& variable : UnattendedProgramEnvironment(runtimeFolder)) environment.push_back(variable);
  return environment;
}

void WriteDocumentAndProgram(const TempFolder& game, const std::string& program) {
  game.WriteFile("doc.txt", "a document\n");
  game.WriteFile("tool.sh", program);
  chmod((game.Path() + "/tool.sh").c_str(), 0755);
}

bool WriteGameRunningFileCommands(const std::string& folder, ScriptData data,
                                  const std::vector<std::vector<Arg>>& fileCommands) {
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  for (const std::vector<Arg>& args : fileCommands) main.Op("file", args);
  // After the file commands, the script waits one frame at a time in a loop with no count, so the
  // game stays up until it is ended.
  main.Loop(Num(-1));
  main.Op("wait", {{"frames", Num(1)}});
  main.EndLoop();
  AddScript(data, main, "main.txt");
  return WriteGamePack(folder + "/data.qpf", BuildScriptDataFiles(data));
}
