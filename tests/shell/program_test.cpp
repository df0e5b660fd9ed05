// The engine program as a user starts it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/process_state.h"
#include "platform/instance_lock.h"
#include "platform/text_codec.h"
#include "shell/engine_reset.h"
#include "shell/entry.h"
#include "support/command_table.h"
#include "support/environment_guard.h"
#include "support/fixture_game.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"
#include "support/script_test_env.h"
#include "support/temp_folder.h"

namespace {

// Waits until the copy of the game started as `program` has its window (it
// answers activation requests then); false when it ended first.
bool WaitForGameWindow(const BackgroundProgram& program) {
  bool answered = false;
  WaitUntil(
      [&] {
        answered = SendActivationRequest(g_InstanceName);
        return answered || !IsProgramRunning(program);
      },
      kWaitLimitMs);
  return answered;
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override { environment.Set("XDG_RUNTIME_DIR", runtime.Path()); }
  void TearDown() override { ResetEngineState(); }

  std::vector<std::string> Environment() const {
    return UnattendedProgramEnvironment(runtime.Path());
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ORVANE_BINARY_PATH);
    return RunProgram(arguments, Environment(), ScaleLimitForSanitizers(30000));
  }

  // The lock names the program takes for the game folder.
  void ComputeLockNames() {
    ResetEngineState();
    std::string folder = game.Path();
    std::vector<char*> argv = {const_cast<char*>("orvane"), folder.data()};
    std::string programFileName;
    ChooseGameFolder(2, argv.data(), &programFileName);
    programFileName = "orvane";  // the program the test starts, not the test itself
    ASSERT_TRUE(InitProcessPaths(programFileName));
  }

  // Starts the game in the folder through X11 on a virtual display of its
  // own and waits until its frames run: the window is made early in the
  // start-up (it answers activation requests from then on), but the screen
  // shows it only with the first frame, after the rest of the start-up.
  void StartOnVirtualDisplay(VirtualDisplay* display, BackgroundProgram* program) {
    ComputeLockNames();
    ASSERT_TRUE(StartVirtualDisplay(display, ScaleLimitForSanitizers(20000)));
    std::vector<std::string> onDisplay = Environment();
    onDisplay[1] = "SDL_VIDEODRIVER=x11";
    onDisplay.push_back("DISPLAY=" + display->mName);
    *program = StartProgram({ORVANE_BINARY_PATH, game.Path()}, onDisplay);
    bool shown = WaitForGameWindow(*program) &&
                 WaitForProgramWindow(*display, program->mPid, ScaleLimitForSanitizers(20000));
    if (!shown) StopVirtualDisplay(display);
    ASSERT_TRUE(shown) << FinishProgram(program, 1000).mOutput;
  }

  TempFolder runtime{false};
  TempFolder game{false};
  EnvironmentGuard environment;
};

// The licence notice shows for a folder without a game, as for any
// development folder without the compiler, but the launch fails there and
// says what it looked for in which folder; the "/info" switch ends with 0.
TEST_F(ProgramTest, TheLicenceNoticeEndsAFolderWithoutAGameAsAFailureAndTheInfoSwitchAsASuccess) {
  struct Case {
    const char* mName;
    bool mPackWithoutScripts;  // a pack that holds no compiled script data
    const char* mSwitch;       // null: none
    int mExitCode;
    const char* mPacksFound;  // null: the folder is not reported
  };
  const Case cases[] = {
      {"an empty folder", false, nullptr, 1, "0 found"},
      {"a pack without script data", true, nullptr, 1, "1 found"},
      {"the info switch", false, "/info", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    std::remove((game.Path() + "/data.qpf").c_str());
    if (c.mPackWithoutScripts) {
      ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", {{"readme.txt", {'h', 'i'}}}));
    }
    std::vector<std::string> arguments = {game.Path()};
    if (c.mSwitch != nullptr) arguments.push_back(c.mSwitch);
    ProgramResult result = Run(arguments);
    EXPECT_FALSE(result.mTimedOut);
    EXPECT_EQ(result.mExitCode, c.mExitCode) << result.mOutput;
    // The terminal gets the box in UTF-8.
    EXPECT_NE(result.mOutput.find(ConvertCp932ToUtf8("License Information: ORVANE は次のオープンソース部品を使用しています。")),
              std::string::npos)
        << result.mOutput;
    const std::string noGame = "orvane: " + game.Path() + " holds no game: ";
    if (c.mPacksFound == nullptr) {
      EXPECT_EQ(result.mOutput.find(noGame), std::string::npos) << result.mOutput;
      continue;
    }
    EXPECT_NE(result.mOutput.find(noGame + "looked for its compiled script data (qvbin\\qvcfg.qbn) in its packs (*.qpf, "
                                           "in it and in pac folders; " +
                                  c.mPacksFound + ") and for the script compiler that makes it (system\\VODod\\VODod.exe)\n"),
              std::string::npos)
        << result.mOutput;
  }
}

TEST_F(ProgramTest, ASecondCopyForTheSameGameCallsTheFirstForwardAndEnds) {
  // Take the per-program lock as a first copy holds it during start-up.
  ComputeLockNames();
  InstanceLock first;
  ASSERT_EQ(CreateInstanceLock(g_InstanceName, &first), InstanceLockResult::Created);
  int listener = OpenActivationListener(g_InstanceName);
  ASSERT_GE(listener, 0);

  ProgramResult result = Run({game.Path()});
  EXPECT_FALSE(result.mTimedOut);
  EXPECT_EQ(result.mExitCode, 0);
  EXPECT_EQ(result.mOutput.find("License Information"), std::string::npos) << "it must not start";
  EXPECT_TRUE(TakeActivationRequest(listener));
  CloseActivationListener(listener);
  ReleaseInstanceLock(&first);
}

TEST_F(ProgramTest, AGameRunsUntilItIsToldToEndAndASecondCopyEndsAtOnce) {
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(MakeFixtureGame())));
  ComputeLockNames();
  BackgroundProgram first = StartProgram({ORVANE_BINARY_PATH, game.Path()}, Environment());

  // The first copy's window listens once it exists (probing the locks
  // instead could itself make the first copy see a second one).
  ASSERT_TRUE(WaitForGameWindow(first)) << FinishProgram(&first, 1000).mOutput;

  ProgramResult second = Run({game.Path()});
  EXPECT_FALSE(second.mTimedOut);
  EXPECT_EQ(second.mExitCode, 0);
  EXPECT_TRUE(IsProgramRunning(first)) << "the first copy runs on";

  // A termination signal ends it in order.
  usleep(200000);
  kill(first.mPid, SIGTERM);
  ProgramResult ended = FinishProgram(&first, ScaleLimitForSanitizers(30000));
  EXPECT_FALSE(ended.mTimedOut);
  EXPECT_EQ(ended.mExitCode, StatusOfSignal(SIGTERM)) << ended.mOutput;
}

// A launch that finds another start-up holding the start-up lock waits for
// it and then runs; it does not end in silence.
TEST_F(ProgramTest, ALaunchWaitsForAnotherStartUpInsteadOfEnding) {
  InstanceLock startup;
  ASSERT_EQ(CreateInstanceLock("orvane1", &startup), InstanceLockResult::Created);
  BackgroundProgram launch = StartProgram({ORVANE_BINARY_PATH, game.Path()}, Environment());
  usleep(400000);
  bool waited = IsProgramRunning(launch);
  ReleaseInstanceLock(&startup);
  ProgramResult result = FinishProgram(&launch, ScaleLimitForSanitizers(30000));
  EXPECT_TRUE(waited) << "the launch ended while the start-up lock was held\n" << result.mOutput;
  EXPECT_FALSE(result.mTimedOut);
  // This folder holds no game: a launch that ran says so.
  EXPECT_EQ(result.mExitCode, 1);
  EXPECT_NE(result.mOutput.find(game.Path() + " holds no game"), std::string::npos) << result.mOutput;
}

// A launch whose runtime folder takes no lock (no user can write /proc)
// makes its locks in the private temporary folder and runs; where no lock
// can be made at all it says why and ends with a failure status, for a
// launcher to see.
TEST_F(ProgramTest, ALaunchThatCanMakeNoLockTellsWhyAndFails) {
  TempFolder shared(false);
  std::vector<std::string> environment = Environment();
  environment.push_back("XDG_RUNTIME_DIR=/proc");
  environment.push_back("TMPDIR=" + shared.Path());
  ProgramResult fallback = RunProgram({ORVANE_BINARY_PATH, game.Path()}, environment, ScaleLimitForSanitizers(30000));
  EXPECT_FALSE(fallback.mTimedOut);
  // This folder holds no game: a launch that ran says so.
  EXPECT_EQ(fallback.mExitCode, 1) << fallback.mOutput;
  EXPECT_NE(fallback.mOutput.find(game.Path() + " holds no game"), std::string::npos) << fallback.mOutput;
  EXPECT_EQ(fallback.mOutput.find("lock cannot be made"), std::string::npos) << fallback.mOutput;

  // Another user's folder, or one open to others, is not used.
  std::string folder = shared.Path() + "/orvane-" + std::to_string(getuid());
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  ProgramResult failed = RunProgram({ORVANE_BINARY_PATH, game.Path()}, environment, ScaleLimitForSanitizers(30000));
  EXPECT_FALSE(failed.mTimedOut);
  EXPECT_NE(failed.mExitCode, 0) << failed.mOutput;
  EXPECT_EQ(failed.mOutput.find("License Information"), std::string::npos) << "it must not start\n" << failed.mOutput;
  EXPECT_NE(failed.mOutput.find("lock cannot be made (/proc: "), std::string::npos) << failed.mOutput;
  EXPECT_NE(failed.mOutput.find(folder + ": it is open to other users"), std::string::npos) << failed.mOutput;
}

// Each termination signal closes the game in order (the game catches it: a
// hang-up used to kill it outright), and then ends it as that signal ends a
// program: a shell sees 129, 130 or 143, as for any program it ends.
TEST_F(ProgramTest, EveryTerminationSignalEndsTheGameInOrder) {
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(MakeFixtureGame())));
  ComputeLockNames();
  for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()}, Environment());
    ASSERT_TRUE(WaitForGameWindow(program)) << FinishProgram(&program, 1000).mOutput;
    EXPECT_EQ(HandlingOfSignal(program.mPid, signal), SignalHandling::kCaught);
    kill(program.mPid, signal);
    ProgramResult ended = FinishProgram(&program, ScaleLimitForSanitizers(30000));
    EXPECT_FALSE(ended.mTimedOut);
    EXPECT_EQ(ended.mExitCode, StatusOfSignal(signal)) << ended.mOutput;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A build that checks for leaks ends through the exit, its checks run.
    EXPECT_EQ(ended.mSignal, 0);
#else
    // A shell tells a program the signal ended from one that exited with
    // the same number (a script of commands stops after a job that Ctrl+C
    // ended).
    EXPECT_EQ(ended.mSignal, signal) << "the game exited rather than end as the signal ends it";
#endif
  }
}

// A game that waits two frames and ends, first calling a missing label
// (a fatal report) when asked; `soundSetting` 2 makes sound a must.
void WriteEndingGame(const std::string& folder, bool fatal, uint32_t soundSetting = 0) {
  ScriptData data = NewFixtureGameData();
  data.mConfig.mSoundSetting = soundSetting;
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  main.Op("wait", {{"frames", Num(2)}});
  if (fatal) main.Call(Str("no_such_label"));
  main.Op("end");
  AddScript(data, main, "main.txt");
  ASSERT_TRUE(WriteGamePack(folder + "/data.qpf", BuildScriptDataFiles(data)));
}

// A run that ends on a fatal report tells its launcher so; a run that ends
// as the script asks ends with 0.
TEST_F(ProgramTest, AFatalReportEndsWithAFailureStatus) {
  struct Case {
    const char* mName;
    bool mFatal;
    int mExitCode;
  };
  const Case cases[] = {{"end command", false, 0}, {"missing label", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    WriteEndingGame(game.Path(), c.mFatal);
    ProgramResult result = Run({game.Path()});
    EXPECT_FALSE(result.mTimedOut);
    EXPECT_EQ(result.mExitCode, c.mExitCode) << result.mOutput;
    EXPECT_EQ(result.mOutput.find("E108180") != std::string::npos, c.mFatal) << result.mOutput;
  }
}

// A start-up that stops on a box has not run its game: whatever the box
// said, the launcher learns it from the status and a line on the terminal.
TEST_F(ProgramTest, AStartUpThatStopsOnABoxEndsWithAFailureStatus) {
  struct Case {
    const char* mName;
    std::string mFolder;  // the game folder the program is given
    std::vector<std::string> mEnvironment;
    const char* mSays;
  };
  // A game that must have sound, where no sound device opens.
  const std::string needsSound = game.Path() + "/needs-sound";
  ASSERT_TRUE(std::filesystem::create_directories(needsSound));
  WriteEndingGame(needsSound, false, 2);
  // A development folder whose compiler ends before it hands anything over.
  const std::string compileFails = game.Path() + "/compile-fails";
  ASSERT_TRUE(std::filesystem::create_directories(compileFails + "/system/VODod"));
  std::filesystem::create_symlink(ORVANE_FAKE_COMPILER_PATH, compileFails + "/system/VODod/VODod.exe");
  {
    std::ofstream scenario(compileFails + "/system/VODod/fake_compiler.txt");
    scenario << "suffix \nexit-early\n";
  }
  // A folder whose path does not fit the engine's path fields.
  std::string tooLong = game.Path();
  while (tooLong.size() <= kPathBytes) tooLong += "/" + std::string(60, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(tooLong));
  WriteEndingGame(tooLong, false);

  // (The compile failed case meets no other test's compiler link.)
  CompilerLinkTurn compilerLink;
  const Case cases[] = {
      {"sound required", needsSound, {"SDL_AUDIODRIVER=orvane-no-such-driver"}, "the game needs a sound device"},
      {"compile failed", compileFails, {}, "the script compiler gave no script data"},
      {"path too long", tooLong, {}, "the game folder's path is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    std::vector<std::string> environment = Environment();
    environment.insert(environment.end(), c.mEnvironment.begin(), c.mEnvironment.end());
    ProgramResult result = RunProgram({ORVANE_BINARY_PATH, c.mFolder}, environment, ScaleLimitForSanitizers(30000));
    EXPECT_FALSE(result.mTimedOut);
    EXPECT_EQ(result.mExitCode, 1) << result.mOutput;
    EXPECT_NE(result.mOutput.find(std::string("orvane: ") + c.mSays), std::string::npos) << result.mOutput;
  }
}

// On a machine where no sound device opens, ALSA's library would write a
// line to the terminal for each device it looks for: the program says only
// what it means to (the sound box, answered on the terminal when
// unattended) and plays on without sound.
TEST_F(ProgramTest, ASoundDeviceThatDoesNotOpenLeavesNoLibraryLinesOnTheTerminal) {
  WriteEndingGame(game.Path(), false, 1);
  std::vector<std::string> environment = Environment();
  environment.push_back("SDL_AUDIODRIVER=alsa");
  environment.push_back("AUDIODEV=orvane_no_such_device");
  // ALSA's search for devices is slow in a sanitizer build. It runs once: the
  // failed open leaves SDL's audio started, whose end would run it again.
  ProgramResult result =
      RunProgram({ORVANE_BINARY_PATH, game.Path()}, environment, ScaleLimitForSanitizers(30000));
  EXPECT_FALSE(result.mTimedOut);
  EXPECT_EQ(result.mExitCode, 0) << result.mOutput;
  EXPECT_NE(result.mOutput.find(ConvertCp932ToUtf8("サウンド初期化エラー")), std::string::npos)
      << "no sound box:\n" << result.mOutput;
  EXPECT_EQ(result.mOutput.find("ALSA lib"), std::string::npos) << result.mOutput;
}

// A launch that takes the start-up and per-program locks but cannot make the
// per-folder lock (a link stands in place of its file in both folders, and
// no lock is made through a link) does not run the game: it says why and
// ends with a failure status.
TEST_F(ProgramTest, ALaunchWhosePerFolderLockCannotBeMadeTellsWhyAndFails) {
  WriteEndingGame(game.Path(), false);
  ComputeLockNames();
  TempFolder shared(false);
  const std::string privateFolder = shared.Path() + "/orvane-" + std::to_string(getuid());
  ASSERT_EQ(mkdir(privateFolder.c_str(), 0700), 0);
  const std::string file = GetInstanceLockFileName(g_FolderMutexName);
  for (const std::string& folder : {runtime.Path(), privateFolder}) {
    ASSERT_EQ(symlink((shared.Path() + "/elsewhere").c_str(), (folder + "/" + file).c_str()), 0);
  }
  std::vector<std::string> environment = Environment();
  environment.push_back("TMPDIR=" + shared.Path());
  ProgramResult result = RunProgram({ORVANE_BINARY_PATH, game.Path()}, environment, ScaleLimitForSanitizers(30000));
  EXPECT_FALSE(result.mTimedOut);
  EXPECT_EQ(result.mExitCode, 1) << result.mOutput;
  EXPECT_NE(result.mOutput.find("orvane: the game's lock cannot be made (" + runtime.Path() + "/" + file + ": " +
                                std::strerror(ELOOP) + "; " + privateFolder + "/" + file + ": " + std::strerror(ELOOP) +
                                ")"),
            std::string::npos)
      << result.mOutput;
  EXPECT_FALSE(game.Exists("debuglog.txt")) << "the game must not run";
  EXPECT_FALSE(shared.Exists("elsewhere")) << "nothing is made through a link";
}

// Each run starts the debug log afresh at its first write, also when that
// write is one of the engine's own notices (the text styles' font is noted
// at every start): two runs leave one header and only the last run's lines.
TEST_F(ProgramTest, EachRunStartsANewDebugLog) {
  WriteEndingGame(game.Path(), false);
  const std::string header = "//■";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ProgramResult result = Run({game.Path()});
    ASSERT_FALSE(result.mTimedOut);
    ASSERT_EQ(result.mExitCode, 0) << result.mOutput;
    std::string log = game.ReadFile("debuglog.txt");
    EXPECT_EQ(log.find("left by the run before"), std::string::npos) << log;
    size_t first = log.find(header);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(header, first + 1), std::string::npos) << "one header a run\n" << log;
    EXPECT_NE(log.find("fonts: "), std::string::npos) << log;
    game.WriteFile("debuglog.txt", log + "left by the run before\n");
  }
}

struct DisplayLossCase {
  const char* mName;
  uint32_t mThreadedStep;  // the game's threaded-stepping switch
  // The program is told to end at the moment its display dies (Ctrl+C on a
  // run under xvfb-run reaches both): the server goes while the window
  // closes.
  bool mSignalledToo;
  // The game's window has the keyboard, so the main thread samples the keys
  // and the pointer through the display in every pass.
  bool mFocused;
};

class DisplayLossTest : public ProgramTest, public testing::WithParamInterface<DisplayLossCase> {};

TEST_P(DisplayLossTest, LosingTheDisplayEndsTheGameInOrderAndFreesItsLocks) {
  if (FindVirtualDisplayServer().empty()) GTEST_SKIP() << "Xvfb is not installed";
  ScriptData data = MakeFixtureGame();
  data.mConfig.mThreadedStep = GetParam().mThreadedStep;
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(data)));
  VirtualDisplay display;
  BackgroundProgram first;
  ASSERT_NO_FATAL_FAILURE(StartOnVirtualDisplay(&display, &first));
  if (GetParam().mFocused) {
    EXPECT_TRUE(FocusProgramWindow(display, first.mPid, ScaleLimitForSanitizers(10000)))
        << "the game's window did not show";
  }
  // Frames run and the pixel workers wait for work when the display dies.
  usleep(300000);
  if (GetParam().mSignalledToo) kill(first.mPid, SIGINT);
  StopVirtualDisplay(&display);

  // The end waits for the threads a short while at most; only a hang
  // reaches this.
  ProgramResult ended = FinishProgram(&first, ScaleLimitForSanitizers(10000));
  EXPECT_FALSE(ended.mTimedOut) << "the program hung after its display went away\n" << ended.mOutput;
  EXPECT_EQ(ended.mExitCode, GetParam().mSignalledToo ? StatusOfSignal(SIGINT) : 0)
      << "the program did not end as a close (or the signal) does\n" << ended.mOutput;

  // The locks went with it: a new start of the same game runs.
  BackgroundProgram second = StartProgram({ORVANE_BINARY_PATH, game.Path()}, Environment());
  EXPECT_TRUE(WaitForGameWindow(second)) << "the game's instance locks were kept";
  EXPECT_TRUE(IsProgramRunning(second));
  kill(second.mPid, SIGTERM);
  ProgramResult again = FinishProgram(&second, ScaleLimitForSanitizers(30000));
  EXPECT_FALSE(again.mTimedOut);
  EXPECT_EQ(again.mExitCode, StatusOfSignal(SIGTERM)) << again.mOutput;
  ResetEngineState();
}

// A write to a display whose server has just gone raises SIGPIPE before the
// X library can report the broken connection: the program must take the
// report, and end as a lost display ends it, not die of the signal.
TEST_F(ProgramTest, ABrokenPipeDoesNotEndTheProgram) {
  if (FindVirtualDisplayServer().empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(MakeFixtureGame())));
  VirtualDisplay display;
  BackgroundProgram program;
  ASSERT_NO_FATAL_FAILURE(StartOnVirtualDisplay(&display, &program));
  kill(program.mPid, SIGPIPE);
  usleep(200000);
  EXPECT_TRUE(IsProgramRunning(program)) << "a broken pipe ended the program";
  kill(program.mPid, SIGTERM);
  ProgramResult ended = FinishProgram(&program, ScaleLimitForSanitizers(30000));
  StopVirtualDisplay(&display);
  EXPECT_FALSE(ended.mTimedOut) << ended.mOutput;
  EXPECT_EQ(ended.mExitCode, StatusOfSignal(SIGTERM)) << ended.mOutput;
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayLossTest,
                         testing::Values(DisplayLossCase{"SteppingOnTheMainThread", 0, false, false},
                                         DisplayLossCase{"SteppingOnTheScriptThread", 1, false, false},
                                         DisplayLossCase{"WhileClosingOnASignal", 0, true, false},
                                         DisplayLossCase{"WhileClosingOnASignalWithTheScriptThread", 1, true, false},
                                         DisplayLossCase{"WithTheKeyboardOnTheWindow", 0, false, true},
                                         DisplayLossCase{"WithTheKeyboardOnTheWindowAndTheScriptThread", 1, false, true}),
                         [](const testing::TestParamInfo<DisplayLossCase>& info) {
                           return std::string(info.param.mName);
                         });

}  // namespace
