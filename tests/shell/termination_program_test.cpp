// The engine program as the system ends it: a hang-up, Ctrl+C or SIGTERM
// while the script waits for a program it started (sent to the game alone,
// or to its process group as its terminal sends them), and a hang-up that
// whoever started the game had it ignore.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/command_table.h"
#include "support/fixture_game.h"
#include "support/private_desktop.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"
#include "support/temp_folder.h"

namespace {

// How long a game is given to end once it is asked to: far less than the
// started program stays.
constexpr uint32_t kEndLimitMs = 20000;
constexpr uint32_t kStartLimitMs = 20000;

// A program that notes its process id in started.pid beside its first
// argument (a document) or itself, then stays a minute: long past the
// game's end.
constexpr const char* kStayingProgram =
    "#!/bin/sh\n"
    "folder=$(dirname \"${1:-$0}\")\n"
    "echo $$ > \"$folder/started.tmp\" && mv \"$folder/started.tmp\" \"$folder/started.pid\"\n"
    "exec sleep 60\n";

bool IsAlive(pid_t pid) {
  char state = ProcessState(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

// Ends a program the game started and left behind, however the test goes.
struct LeftProgram {
  pid_t mPid = 0;
  ~LeftProgram() {
    if (mPid > 0) kill(mPid, SIGKILL);
  }
};

ScriptData NewGame(bool threadedStepping) {
  ScriptData data = NewFixtureGameData();
  data.mConfig.mThreadedStep = threadedStepping ? 1 : 0;
  return data;
}

// --- A wait for a started program ends with the game --------------------------

struct WaitCase {
  const char* mName;
  // The script opens a document with the desktop's program, else runs a
  // program of the game folder.
  bool mDocument;
  int mSignal;
  bool mThreadedStepping;
  // The signal goes to the game's process group, as a terminal sends its
  // hang-up or Ctrl+C to the job in it; otherwise to the game alone.
  bool mToTheGroup = false;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.mName; }

class WaitEndsWithTheGameTest : public testing::TestWithParam<WaitCase> {};

// The script opens the document or the program and waits for its end, then
// runs frames for ever: only a close ends the game. The started program is
// in a session of its own, so a signal its terminal sends the game's job
// does not reach it.
TEST_P(WaitEndsWithTheGameTest, TheGameClosesAndTheStartedProgramStays) {
  const WaitCase& c = GetParam();
  PrivateDesktop desktop(kStayingProgram);
  TempFolder game{false};
  WriteDocumentAndProgram(game, kStayingProgram);
  const std::vector<Arg> openAndWait = {{"file", Str(c.mDocument ? "doc.txt" : "tool.sh")}, {"open_wait", Num(1)}};
  ASSERT_TRUE(WriteGameRunningFileCommands(game.Path(), NewGame(c.mThreadedStepping), {openAndWait}));

  // A job of its own leads its process group, as a shell's job does (and,
  // run through setsid, its session).
  std::vector<std::string> arguments = {ORVANE_BINARY_PATH, game.Path()};
  if (c.mToTheGroup) {
    const std::string setsid = FindProgramInPath("setsid");
    ASSERT_FALSE(setsid.empty()) << "setsid is not installed";
    arguments.insert(arguments.begin(), setsid);
  }
  BackgroundProgram program = StartProgram(arguments, desktop.GameEnvironment(game.Path()));
  LeftProgram started;
  bool waiting = WaitUntil(
      [&] {
        started.mPid = atoi(game.ReadFile("started.pid").c_str());
        return started.mPid > 0 || !IsProgramRunning(program);
      },
      kStartLimitMs);
  ASSERT_TRUE(waiting && started.mPid > 0) << "the program was not started\n" << FinishProgram(&program, 1000).mOutput;
  const int gameSession = ProcessSession(program.mPid);
  EXPECT_NE(ProcessSession(started.mPid), gameSession) << "the started program is in the game's session";

  if (c.mToTheGroup) {
    ASSERT_EQ(getpgid(program.mPid), program.mPid) << "the game does not lead a process group of its own";
    kill(-program.mPid, c.mSignal);
  } else {
    kill(program.mPid, c.mSignal);
  }
  ProgramResult ended = FinishProgram(&program, kEndLimitMs);
  EXPECT_FALSE(ended.mTimedOut) << "the game went on waiting for the program it started";
  EXPECT_EQ(ended.mExitCode, 0) << ended.mOutput;
  EXPECT_TRUE(IsAlive(started.mPid)) << "the started program ended with the game";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, WaitEndsWithTheGameTest,
    testing::Values(WaitCase{"DocumentSigterm", true, SIGTERM, false},
                    WaitCase{"DocumentSigintOnTheScriptThread", true, SIGINT, true},
                    WaitCase{"DocumentSighup", true, SIGHUP, false},
                    WaitCase{"ProgramSigtermOnTheScriptThread", false, SIGTERM, true},
                    WaitCase{"ProgramSigint", false, SIGINT, false},
                    WaitCase{"ProgramSighupOnTheScriptThread", false, SIGHUP, true},
                    WaitCase{"DocumentSighupToTheGroup", true, SIGHUP, false, true},
                    WaitCase{"ProgramSigintToTheGroup", false, SIGINT, false, true},
                    WaitCase{"ProgramSighupToTheGroupOnTheScriptThread", false, SIGHUP, true, true}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.mName); });

// --- A signal ignored at the start --------------------------------------------

struct IgnoredCase {
  const char* mName;
  int mSignal;
  const char* mTrapName;  // the name the shell's trap knows it by
};

void PrintTo(const IgnoredCase& c, std::ostream* out) { *out << c.mName; }

class IgnoredSignalTest : public testing::TestWithParam<IgnoredCase> {};

constexpr uint16_t kGoVariable = 1000;

// A game that makes the folder "running", waits until the folder "go"
// exists, makes "went-on" and runs frames for ever.
ScriptData GoOnGame() {
  ScriptData data = NewGame(false);
  VariableDefinition go;
  go.mVariable = kGoVariable;
  go.mType = 1;
  data.mDefinitions.push_back(go);
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  main.Op("file", {{"folder", Str("running")}, {"mkdir", Num(1)}});
  main.Loop(Num(-1));
  main.Op("file_info", {{"path", Str("go")}, {"exists", Num(1)}, {"out", Var(kGoVariable)}});
  main.If(Bin(Var(kGoVariable), Num(0), '!'));
  main.Break();
  main.EndIf();
  main.Op("wait", {{"frames", Num(1)}});
  main.EndLoop();
  main.Op("file", {{"folder", Str("went-on")}, {"mkdir", Num(1)}});
  main.Loop(Num(-1));
  main.Op("wait", {{"frames", Num(1)}});
  main.EndLoop();
  AddScript(data, main, "main.txt");
  return data;
}

// True when the process ignores the signal (its ignored set in the
// system's status of it).
bool IgnoresSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) != 0) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1) & 1) != 0;
  }
  return false;
}

// Started with the signal ignored (as nohup does for a hang-up), the game
// keeps ignoring it and goes on; SIGTERM still ends it in order.
TEST_P(IgnoredSignalTest, TheGameGoesOn) {
  const IgnoredCase& c = GetParam();
  TempFolder game{false};
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(GoOnGame())));
  const std::string shell = "trap '' " + std::string(c.mTrapName) + "; exec \"$0\" \"$@\"";
  BackgroundProgram program = StartProgram({"/bin/sh", "-c", shell, ORVANE_BINARY_PATH, game.Path()},
                                           UnattendedProgramEnvironment(game.Path()));
  bool running = WaitUntil([&] { return game.Exists("running") || !IsProgramRunning(program); }, kStartLimitMs);
  ASSERT_TRUE(running && game.Exists("running")) << FinishProgram(&program, 1000).mOutput;

  EXPECT_TRUE(IgnoresSignal(program.mPid, c.mSignal)) << "the game took the signal over";
  kill(program.mPid, c.mSignal);
  game.WriteFile("go/now", "");
  EXPECT_TRUE(WaitUntil([&] { return game.Exists("went-on") || !IsProgramRunning(program); }, kEndLimitMs) &&
              game.Exists("went-on"))
      << "the game did not go on";
  EXPECT_TRUE(IsProgramRunning(program)) << "the game ended on the signal it was started to ignore";

  kill(program.mPid, SIGTERM);
  ProgramResult ended = FinishProgram(&program, kEndLimitMs);
  EXPECT_FALSE(ended.mTimedOut);
  EXPECT_EQ(ended.mExitCode, 0) << ended.mOutput;
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignalTest,
                         testing::Values(IgnoredCase{"HangUp", SIGHUP, "HUP"}, IgnoredCase{"Interrupt", SIGINT, "INT"}),
                         [](const testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.mName); });

}  // namespace
