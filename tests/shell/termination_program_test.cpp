// The engine program as the system ends it: a hang-up, Ctrl+C or SIGTERM
// while the script waits for a program it started (sent to the game alone,
// or to its process group as its terminal sends them), a hang-up that
// whoever started the game had it ignore, and the exit status a shell then
// sees.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/command_table.h"
#include "support/fixture_game.h"
#include "support/private_desktop.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"
#include "support/temp_folder.h"

namespace {

// How long a game is given to end once it is asked to, also in a sanitized
// build on a loaded machine: far less than the started program stays.
constexpr uint32_t kEndLimitMs = ScaleLimitForSanitizers(20000);
constexpr uint32_t kStartLimitMs = ScaleLimitForSanitizers(20000);

// A program that notes its process id in started.pid beside its first
// argument (a document) or itself, then stays ten minutes: long past the
// game's end.
constexpr const char* kStayingProgram =
    "#!/bin/sh\n"
    "folder=$(dirname \"${1:-$0}\")\n"
    "echo $$ > \"$folder/started.tmp\" && mv \"$folder/started.tmp\" \"$folder/started.pid\"\n"
    "exec sleep 600\n";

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

// A program that notes its start in second.started beside itself.
constexpr const char* kNotingProgram = "#!/bin/sh\ntouch \"$(dirname \"$0\")/second.started\"\n";

// The script opens the document or the program and waits for its end; once
// the wait is over it would make a folder, start a second program and run
// frames for ever. The signal that ends the wait ends the script there: the
// game closes with the status that signal gives, having done nothing after
// the wait. The started program is in a session of its own, so a signal its
// terminal sends the game's job does not reach it.
TEST_P(WaitEndsWithTheGameTest, TheGameClosesAndTheStartedProgramStays) {
  const WaitCase& c = GetParam();
  PrivateDesktop desktop(kStayingProgram);
  TempFolder game{false};
  WriteDocumentAndProgram(game, kStayingProgram);
  game.WriteFile("second.sh", kNotingProgram);
  chmod((game.Path() + "/second.sh").c_str(), 0755);
  const std::vector<Arg> openAndWait = {{"file", Str(c.mDocument ? "doc.txt" : "tool.sh")}, {"open_wait", Num(1)}};
  const std::vector<Arg> makeFolder = {{"folder", Str("went-on")}, {"mkdir", Num(1)}};
  const std::vector<Arg> startSecond = {{"file", Str("second.sh")}, {"open", Num(1)}};
  ASSERT_TRUE(
      WriteGameRunningFileCommands(game.Path(), NewGame(c.mThreadedStepping), {openAndWait, makeFolder, startSecond}));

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
  EXPECT_EQ(ended.mExitCode, StatusOfSignal(c.mSignal)) << ended.mOutput;
  EXPECT_FALSE(game.Exists("went-on")) << "the script went on past the wait";
  EXPECT_FALSE(game.Exists("second.started")) << "the script started a program after the wait";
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

// --- A signal during a step -------------------------------------------------

constexpr uint16_t kGoVariable = 1000;

// Adds the variable the games below poll.
ScriptData WithGoVariable(ScriptData data) {
  VariableDefinition go;
  go.mVariable = kGoVariable;
  go.mType = 1;
  data.mDefinitions.push_back(go);
  return data;
}

// Loops (frame by frame, or within one step) until the folder "go" exists.
void WaitForGo(ScriptAssembler& main, bool withinOneStep) {
  main.Loop(Num(-1));
  main.Op("file_info", {{"path", Str("go")}, {"exists", Num(1)}, {"out", Var(kGoVariable)}});
  main.If(Bin(Var(kGoVariable), Num(0), '!'));
  main.Break();
  main.EndIf();
  if (!withinOneStep) main.Op("wait", {{"frames", Num(1)}});
  main.EndLoop();
}

class SignalDuringAStepTest : public testing::TestWithParam<bool> {};

// A termination signal that comes while a step runs lets the step go on,
// as a close request does, but nothing is started once the game was told to
// end: the step's next command, which would run a program and wait for it,
// starts nothing, and the script goes no further.
TEST_P(SignalDuringAStepTest, NothingIsStartedAfterTheSignal) {
  const bool threadedStepping = GetParam();
  PrivateDesktop desktop(kStayingProgram);
  TempFolder game{false};
  WriteDocumentAndProgram(game, kStayingProgram);
  ScriptData data = WithGoVariable(NewGame(threadedStepping));
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  main.Op("file", {{"folder", Str("running")}, {"mkdir", Num(1)}});
  WaitForGo(main, true);
  main.Op("file", {{"file", Str("tool.sh")}, {"open_wait", Num(1)}});
  main.Op("file", {{"folder", Str("went-on")}, {"mkdir", Num(1)}});
  main.Loop(Num(-1));
  main.Op("wait", {{"frames", Num(1)}});
  main.EndLoop();
  AddScript(data, main, "main.txt");
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(data)));

  BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()}, desktop.GameEnvironment(game.Path()));
  bool running = WaitUntil([&] { return game.Exists("running") || !IsProgramRunning(program); }, kStartLimitMs);
  ASSERT_TRUE(running && game.Exists("running")) << FinishProgram(&program, 1000).mOutput;
  kill(program.mPid, SIGTERM);
  // The step goes on once the signal has had time to be noted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  game.WriteFile("go/now", "");
  ProgramResult ended = FinishProgram(&program, kEndLimitMs);
  LeftProgram started{atoi(game.ReadFile("started.pid").c_str())};
  EXPECT_FALSE(ended.mTimedOut) << "the game waited for a program it started after the signal";
  EXPECT_EQ(ended.mExitCode, StatusOfSignal(SIGTERM)) << ended.mOutput;
  EXPECT_EQ(started.mPid, 0) << "a program was started after the game was told to end";
  EXPECT_FALSE(game.Exists("went-on")) << "the script went on past the program's start";
}

INSTANTIATE_TEST_SUITE_P(Stepping, SignalDuringAStepTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OnTheScriptThread" : "OnTheMainThread");
                         });

// --- A signal ignored at the start --------------------------------------------

struct IgnoredCase {
  const char* mName;
  int mSignal;
  const char* mTrapName;  // the name the shell's trap knows it by
};

void PrintTo(const IgnoredCase& c, std::ostream* out) { *out << c.mName; }

class IgnoredSignalTest : public testing::TestWithParam<IgnoredCase> {};

// A game that makes the folder "running", waits until the folder "go"
// exists, makes "went-on" and runs frames for ever.
ScriptData GoOnGame() {
  ScriptData data = WithGoVariable(NewGame(false));
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  main.Op("file", {{"folder", Str("running")}, {"mkdir", Num(1)}});
  WaitForGo(main, false);
  main.Op("file", {{"folder", Str("went-on")}, {"mkdir", Num(1)}});
  main.Loop(Num(-1));
  main.Op("wait", {{"frames", Num(1)}});
  main.EndLoop();
  AddScript(data, main, "main.txt");
  return data;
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

  EXPECT_EQ(HandlingOfSignal(program.mPid, c.mSignal), SignalHandling::kIgnored) << "the game took the signal over";
  kill(program.mPid, c.mSignal);
  game.WriteFile("go/now", "");
  EXPECT_TRUE(WaitUntil([&] { return game.Exists("went-on") || !IsProgramRunning(program); }, kEndLimitMs) &&
              game.Exists("went-on"))
      << "the game did not go on";
  EXPECT_TRUE(IsProgramRunning(program)) << "the game ended on the signal it was started to ignore";

  kill(program.mPid, SIGTERM);
  ProgramResult ended = FinishProgram(&program, kEndLimitMs);
  EXPECT_FALSE(ended.mTimedOut);
  EXPECT_EQ(ended.mExitCode, StatusOfSignal(SIGTERM)) << ended.mOutput;
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignalTest,
                         testing::Values(IgnoredCase{"HangUp", SIGHUP, "HUP"}, IgnoredCase{"Interrupt", SIGINT, "INT"}),
                         [](const testing::TestParamInfo<IgnoredCase>& info) { return std::string(info.param.mName); });

// --- The start-up compile ends with the game ----------------------------------

// The compiler link's blocks as the system shows them.
const std::filesystem::path kHandshakeBlock = "/dev/shm/ORVANECompilerFileMapObject";
const std::filesystem::path kDataBlock = "/dev/shm/ORVANECompilerFileMapObject2";

// What the stand-in compiler noted at its start: its process id.
struct CompilerRecord {
  pid_t mPid = 0;
};

bool ReadCompilerRecord(const TempFolder& game, CompilerRecord* record) {
  std::istringstream lines(game.ReadFile("compiler.record"));
  std::string line;
  for (int skipped = 0; skipped < 3; ++skipped) std::getline(lines, line);
  lines >> record->mPid;
  return record->mPid > 0;
}

// A development folder: the stand-in compiler, its scenario (after the lines
// that name the link's blocks as the game names them and where to note its
// start) and nothing compiled.
void InstallCompiler(const TempFolder& game, const std::string& scenario) {
  std::filesystem::create_directories(game.Path() + "/system/VODod");
  const std::string program = game.Path() + "/system/VODod/VODod.exe";
  if (!std::filesystem::is_symlink(program)) std::filesystem::create_symlink(ORVANE_FAKE_COMPILER_PATH, program);
  std::filesystem::remove(game.Path() + "/compiler.record");
  std::filesystem::remove(game.Path() + "/compiler.record.signals");
  game.WriteFile("system/VODod/fake_compiler.txt",
                 "suffix \nrecord " + game.Path() + "/compiler.record\n" + scenario);
}

// Far longer than the test waits for the game's end.
constexpr const char* kSlowCompile = "slow 600000\n";

struct CompileCase {
  const char* mName;
  int mSignal;
  // As a terminal sends it: to the game's process group.
  bool mToTheGroup;
  // The compiler is slow to write its output into the engine's data block
  // (the engine's second wait), rather than to compile (its first).
  bool mWhileDelivering;
};

void PrintTo(const CompileCase& c, std::ostream* out) { *out << c.mName; }

class CompileEndsWithTheGameTest : public testing::TestWithParam<CompileCase> {};

// A termination signal during the start-up compile ends the game at once
// with that signal's status, says nothing (the compile did not fail), stops
// the compiler (which the signals of the game's terminal do not reach: they
// are the game's to act on) and leaves neither block of the link behind.
TEST_P(CompileEndsWithTheGameTest, TheGameEndsAtOnceAndLeavesNothing) {
  const CompileCase& c = GetParam();
  CompilerLinkTurn compilerLink;
  TempFolder game{false};
  InstallCompiler(game, c.mWhileDelivering ? "slow-delivery 600000\n" : kSlowCompile);
  std::vector<std::string> arguments = {ORVANE_BINARY_PATH, game.Path()};
  if (c.mToTheGroup) arguments.insert(arguments.begin(), FindProgramInPath("setsid"));
  BackgroundProgram program = StartProgram(arguments, UnattendedProgramEnvironment(game.Path()));
  CompilerRecord compiler;
  const bool compiling = WaitUntil(
      [&] {
        return !IsProgramRunning(program) || (ReadCompilerRecord(game, &compiler) &&
                                               (!c.mWhileDelivering || std::filesystem::exists(kDataBlock)));
      },
      kStartLimitMs);
  LeftProgram left{compiler.mPid};
  ASSERT_TRUE(compiling && compiler.mPid > 0 && IsProgramRunning(program))
      << "the compile did not start\n" << FinishProgram(&program, 1000).mOutput;
  EXPECT_NE(ProcessSession(compiler.mPid), ProcessSession(program.mPid)) << "the compiler is in the game's session";

  kill(c.mToTheGroup ? -program.mPid : program.mPid, c.mSignal);
  ProgramResult ended = FinishProgram(&program, ScaleLimitForSanitizers(10000));
  EXPECT_FALSE(ended.mTimedOut) << "the game waited for the compiler";
  EXPECT_EQ(ended.mExitCode, StatusOfSignal(c.mSignal)) << ended.mOutput;
  EXPECT_EQ(ended.mOutput.find("orvane:"), std::string::npos) << "the game said something of its end\n"
                                                              << ended.mOutput;
  EXPECT_FALSE(IsAlive(compiler.mPid)) << "the compiler runs on";
  EXPECT_EQ(game.ReadFile("compiler.record.signals"), "") << "the signal reached the compiler";
  EXPECT_FALSE(std::filesystem::exists(kHandshakeBlock)) << "the hand-shake block was left behind";
  EXPECT_FALSE(std::filesystem::exists(kDataBlock)) << "the data block was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CompileEndsWithTheGameTest,
    testing::Values(CompileCase{"SigtermWhileCompiling", SIGTERM, false, false},
                    CompileCase{"CtrlCToTheGroupWhileCompiling", SIGINT, true, false},
                    CompileCase{"HangUpToTheGroupWhileDelivering", SIGHUP, true, true}),
    [](const testing::TestParamInfo<CompileCase>& info) { return std::string(info.param.mName); });

// A run killed during its compile (nothing of it can clean up) leaves the
// link's blocks behind; the next start of the game makes its own and runs.
TEST(CompileEndsWithTheGameTest, BlocksLeftByAKilledRunDoNotStopTheNextStart) {
  CompilerLinkTurn compilerLink;
  TempFolder game{false};
  InstallCompiler(game, kSlowCompile);
  BackgroundProgram killed = StartProgram({ORVANE_BINARY_PATH, game.Path()}, UnattendedProgramEnvironment(game.Path()));
  CompilerRecord compiler;
  const bool compiling = WaitUntil(
      [&] { return ReadCompilerRecord(game, &compiler) || !IsProgramRunning(killed); }, kStartLimitMs);
  LeftProgram left{compiler.mPid};
  kill(killed.mPid, SIGKILL);
  ProgramResult ended = FinishProgram(&killed, kEndLimitMs);
  ASSERT_TRUE(compiling && compiler.mPid > 0) << "the compile did not start\n" << ended.mOutput;
  kill(compiler.mPid, SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(kHandshakeBlock)) << "the killed run left no block";

  ScriptData data = NewGame(false);
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  main.Op("end");
  AddScript(data, main, "main.txt");
  InstallCompiler(game, FakeCompilerDelivery(BuildScriptDataFiles(data)));
  ProgramResult next = RunProgram({ORVANE_BINARY_PATH, game.Path()}, UnattendedProgramEnvironment(game.Path()),
                                  kEndLimitMs);
  EXPECT_FALSE(next.mTimedOut) << next.mOutput;
  EXPECT_EQ(next.mExitCode, 0) << next.mOutput;
}

}  // namespace
