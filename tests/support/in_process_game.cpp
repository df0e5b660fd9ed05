/*
 * Runs the game inside the test process. StartGameInProcess remembers the current folder, chooses
 * the game folder the way a command line would, and starts the engine. RunLoopPass and
 * RunLoopUntil step the program's loop. EndGameInProcess resets the engine and goes back to the
 * remembered folder. If the end comes before any start, the saved path is empty and the current
 * folder is left alone.
 */
#include "support/in_process_game.h"

#include <chrono>
#include <filesystem>
#include <vector>

#include "core/process_state.h"
#include "platform/game_files.h"
#include "platform/messages.h"
#include "shell/engine_reset.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/window_objects.h"

namespace {
std::filesystem::path g_folderBeforeStart;
}

int StartGameInProcess(const std::string& folder) {
  std::error_code error;
  // If current_path fails, it yields an empty path, and the end then skips changing back.
  g_folderBeforeStart = std::filesystem::current_path(error);
  // Builds the argv a main function would get: program name, game folder, terminating null. The
  // count of 2 leaves out the null.
  std::vector<char*> argv = {const_cast<char*>("orvane"), const_cast<char*>(folder.c_str()), nullptr};
  std::string programFileName;
  ChooseGameFolder(2, argv.data(), &programFileName);
  if (!InitProcessPaths(programFileName) || !SetGameCurrentFolder(g_ExeFolder)) return -1;
  SetWindowProcedure(MainWndProc);
  return StartEngine(g_ArgumentCount, g_ArgumentVector);
}

bool RunLoopPass() {
  if (g_QuitFlag.load() != 0) return false;
  SampleWindowInput();
  // A RunFrame result of 0 means keep running. The waiting window messages are still drained when
  // the frame says stop.
  bool running = RunFrame() == 0;
  while (PeekWindowMessage()) {
    WindowMessage message;
    if (!GetWindowMessage(&message)) return false;
    DispatchWindowMessage(message);
  }
  return running && g_QuitFlag.load() == 0;
}

void EndGameInProcess() {
  ResetEngineState();
  std::error_code error;
  if (!g_folderBeforeStart.empty()) std::filesystem::current_path(g_folderBeforeStart, error);
}

bool RunLoopUntil(const std::function<bool()>& done, uint32_t limitMs) {
  // What a key or a click brings comes within a few passes: these run
  // however long each takes, as one pass may outlast the whole limit on a
  // loaded machine.
  constexpr int kLeastPasses = 3;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (int passes = 0; !done(); ++passes) {
    // The limit applies only after kLeastPasses passes have run. done is checked before every
    // pass, so a condition that already holds runs no pass at all.
    if (passes >= kLeastPasses && std::chrono::steady_clock::now() >= end) return false;
    RunLoopPass();
  }
  return true;
}
