/*
 * Tests the engine's start-up and shutdown sequences and the helpers they use: step order, early
 * exits that show a dialog, instance locks, the folder-writable probe, binding the compression
 * library, size calculations, platform-fact tables and relaunch arguments. The fixture resets
 * engine state and installs two hooks. One records each reported shell step by name. The other
 * records detached process starts instead of launching them. EnterGame prepares argv and the
 * process paths the way WinMain does, and Start then runs StartEngine on the process-wide argument
 * globals, so each test calls EnterGame before Start.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/platform_facts.h"
#include "core/process_state.h"
#include "datasrc/compiler_link.h"
#include "datasrc/compression.h"
#include "datasrc/pack_index.h"
#include "platform/game_files.h"
#include "platform/instance_lock.h"
#include "platform/edit_field.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "platform/text_codec.h"
#include "platform/window.h"
#include "shell/appended_data.h"
#include "shell/engine_reset.h"
#include "shell/entry.h"
#include "shell/startup.h"
#include "shell/window_objects.h"
#include "support/dialog_recorder.h"
#include "support/environment_guard.h"
#include "support/fixture_game.h"
#include "support/script_data_builder.h"
#include "support/script_test_env.h"
#include "support/temp_folder.h"

namespace {

// Step names in the order the engine reported them. The list is cleared in SetUp and again before
// ShutdownEngine, so start-up and shutdown sequences can be compared on their own.
std::vector<std::string> g_recordedSteps;
// Whether SDL's joysticks were up when start-up came to the sound device:
// their start changes SDL's list of hints, unlocked, which the thread that a
// sound device starts reads as it begins.
bool g_joysticksUpAtSoundDevice = false;
// Records every step. At the "sound device" step it also samples whether SDL's joystick subsystem
// is already up, so the test can check that it started before the sound thread can read SDL's
// hints.
void RecordStep(const char* step) {
  g_recordedSteps.emplace_back(step);
  if (g_recordedSteps.back() == "sound device") g_joysticksUpAtSoundDevice = SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
}

// One argument vector per detached start the engine asked for; index 0 is the program path.
std::vector<std::vector<std::string>> g_detachedStarts;
// Returns true, so the engine sees the launch as successful although no process starts.
bool RecordDetachedStart(void*, const std::vector<std::string>& arguments) {
  g_detachedStarts.push_back(arguments);
  return true;
}

class StartupTest : public testing::Test {
 protected:
  // The runtime folder gets a file before it is exported as XDG_RUNTIME_DIR.
  void SetUp() override {
    ResetEngineState();
    g_recordedSteps.clear();
    g_joysticksUpAtSoundDevice = false;
    g_detachedStarts.clear();
    SetShellStepHook(RecordStep);
    SetDetachedStartHook(RecordDetachedStart, nullptr);
    runtime.WriteFile("keep", "");
    environment.Set("XDG_RUNTIME_DIR", runtime.Path());
  }
  // Hooks are removed before the final reset, so a later test never calls back into this fixture's
  // records.
  void TearDown() override {
    SetShellStepHook(nullptr);
    SetDetachedStartHook(nullptr, nullptr);
    ResetEngineState();
  }

  // Sets the process up for a game folder as WinMain does before start-up.
  void EnterGame(std::vector<std::string> arguments) {
    // The program name and game folder go first, so argv[1] is always the game folder. For example
    // {"/INFO"} becomes {"orvane", <folder>, "/INFO"}.
    arguments.insert(arguments.begin(), {"orvane", game.Path()});
    // argv holds pointers into argumentStore's strings, so the store is a member that outlives the
    // calls. It is filled before any data() pointer is taken.
    argumentStore = arguments;
    argv.clear();
    for (std::string& argument : argumentStore) argv.push_back(argument.data());
    std::string programFileName;
    // ChooseGameFolder reports the program file name. The paths and current folder are then
    // derived from it, and g_ExeFolder is set by InitProcessPaths.
    ChooseGameFolder(static_cast<int>(argv.size()), argv.data(), &programFileName);
    ASSERT_TRUE(InitProcessPaths(programFileName));
    ASSERT_TRUE(SetGameCurrentFolder(g_ExeFolder));
  }

  // Reads the process-wide argument globals rather than the fixture's argv, so it only sees
  // arguments prepared by an earlier EnterGame.
  int Start() { return StartEngine(g_ArgumentCount, g_ArgumentVector); }

  TempFolder game;
  TempFolder runtime{false};
  DialogRecorder dialogs;
  EnvironmentGuard environment;
  std::vector<std::string> argumentStore;
  std::vector<char*> argv;
};

// With data.qpf present the engine runs in release layout and never looks for the script compiler.
TEST_F(StartupTest, StepsRunInTheirBindingOrder) {
  // A packed game: the release layout, so no compiler.
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(MakeFixtureGame())));
  EnterGame({});
  ASSERT_EQ(Start(), 0);
  // The joysticks step comes after the sound device, and only opens the
  // devices: SDL's joysticks started with the window, before it.
  EXPECT_TRUE(g_joysticksUpAtSoundDevice) << "SDL's joysticks started after the sound device";
  EXPECT_EQ(g_ReleaseLayout, 1);
  EXPECT_EQ(g_recordedSteps,
            (std::vector<std::string>{"settings", "pixel primitives", "platform facts", "data keys",
                                      "compression library", "pack index", "folder lock", "runtime tables",
                                      "folder writable", "window objects", "engine config", "sizes", "back buffer",
                                      "main window", "menu strip", "object trees", "sound device", "joysticks",
                                      "outside libraries", "script data", "pixel workers", "sound thread",
                                      "sound output", "script thread", "stopwatches"}));
  EXPECT_TRUE(dialogs.mBoxes.empty());
  EXPECT_TRUE(dialogs.mErrorDialogs.empty());
  EXPECT_NE(GetMainPlatformWindow(), nullptr);
  EXPECT_NE(g_BackBuffer, nullptr);
  // 255 is the code that unmatched builds map to, as PlatformFactsTest shows for build 7601.
  EXPECT_EQ(g_OsCode, 255) << "an unknown build starts";
  // The per-program lock made way for the per-folder lock.
  EXPECT_FALSE(IsInstanceLockHeld(g_InstanceMutexes[1]));
  EXPECT_TRUE(IsInstanceLockHeld(g_InstanceMutexes[2]));

  // Cleared so the comparison below covers only the shutdown steps.
  g_recordedSteps.clear();
  ShutdownEngine();
  EXPECT_EQ(g_recordedSteps,
            (std::vector<std::string>{"shutdown: sound thread", "shutdown: script thread", "shutdown: pixel workers",
                                      "shutdown: movies and sound device", "shutdown: menus",
                                      "shutdown: cursor, glyphs, save records, flash", "shutdown: libraries",
                                      "shutdown: windows"}));
  EXPECT_EQ(g_QuitFlag.load(), 1);
  EXPECT_EQ(GetMainPlatformWindow(), nullptr);
  EXPECT_EQ(g_BackBuffer, nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u) << "SDL's joysticks outlived the window";
}

// With no data.qpf the engine looks for the compiler. Without it, start-up stops at the "script
// compiler" step with the licence notice, before any window exists.
TEST_F(StartupTest, ADevelopmentFolderWithoutTheCompilerShowsTheLicenceNotice) {
  EnterGame({});
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(g_recordedSteps.back(), "script compiler");
  ASSERT_EQ(dialogs.mErrorDialogs.size(), 1u);
  EXPECT_EQ(dialogs.mErrorDialogs[0].mCaption, "License Information");
  EXPECT_EQ(dialogs.mErrorDialogs[0].mText, GetMessageText(kMsgOpenSourceNotice));
  EXPECT_EQ(GetMainPlatformWindow(), nullptr) << "no window was made";
}

// The switch is matched whatever its case and passed on in lower case, e.g. "/QvCfG" becomes
// "/qvcfg". The path in slot 0 must contain the tool's file name converted from CP932 to UTF-8.
TEST_F(StartupTest, SettingsToolSwitchInAnyCaseStartsTheToolAndEnds) {
  EnterGame({"/QvCfG"});
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(g_recordedSteps.back(), "settings tool");
  ASSERT_EQ(g_detachedStarts.size(), 1u);
  ASSERT_EQ(g_detachedStarts[0].size(), 2u);
  EXPECT_EQ(g_detachedStarts[0][1], "/qvcfg");
  EXPECT_NE(g_detachedStarts[0][0].find(ConvertCp932ToUtf8("エンジン設定.exe")), std::string::npos);
  EXPECT_TRUE(dialogs.mErrorDialogs.empty());
}

// Besides the dialog, the quit flag is set, so the exit counts as fatal.
TEST_F(StartupTest, InfoSwitchShowsTheNoticeAsAFatalReport) {
  EnterGame({"/INFO"});
  EXPECT_EQ(Start(), -1);
  ASSERT_EQ(dialogs.mErrorDialogs.size(), 1u);
  EXPECT_EQ(dialogs.mErrorDialogs[0].mCaption, "License Information");
  EXPECT_EQ(g_QuitFlag.load(), 1);
}

// The test plays the first copy: it holds the folder lock and listens for activation under
// g_InstanceName. Start must stop at "folder lock" and leave one activation request behind.
TEST_F(StartupTest, ASecondCopyOnTheSameFolderEndsAndCallsTheFirstForward) {
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(MakeFixtureGame())));
  EnterGame({});
  InstanceLock first;
  ASSERT_EQ(CreateInstanceLock(g_FolderMutexName, &first), InstanceLockResult::Created);
  int listener = OpenActivationListener(g_InstanceName);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(g_recordedSteps.back(), "folder lock");
  EXPECT_TRUE(TakeActivationRequest(listener));
  CloseActivationListener(listener);
  ReleaseInstanceLock(&first);
}

// The screen saver's window takes no typed text: no input method serves it.
class ScreenSaverTextTest : public StartupTest, public testing::WithParamInterface<bool> {};

// The parameter picks screen-saver mode. It is set after EnterGame and before Start, so start-up
// sees it when it builds the main window.
TEST_P(ScreenSaverTextTest, TypedTextReachesAFocusedFieldOnlyOutsideScreenSaverMode) {
  bool saver = GetParam();
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(MakeFixtureGame())));
  EnterGame({});
  g_ScreenSaverMode = saver ? 1 : 0;
  ASSERT_EQ(Start(), 0);
  PlatformWindow* main = GetMainPlatformWindow();
  ASSERT_NE(main, nullptr);
  PlatformEditField* field = CreatePlatformEditField(main, 0, 0, 100, 20, "", 64);
  FocusPlatformEditField(field, true);
  EXPECT_EQ(SDL_IsTextInputActive() == SDL_TRUE, !saver);
  // A synthetic text event addressed to the main window's SDL id and fed through the engine's own
  // translation. In saver mode the field must stay empty.
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  typed.text.windowID = SDL_GetWindowID(GetSdlWindow(main));
  SDL_strlcpy(typed.text.text, "a", sizeof typed.text.text);
  TranslatePlatformWindowEvent(typed);
  EXPECT_EQ(GetPlatformEditFieldText(field), saver ? "" : "a");
  // The field is destroyed before shutdown, while its parent window still exists.
  DestroyPlatformEditField(field);
  ShutdownEngine();
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenSaverTextTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ScreenSaver" : "Game");
                         });

// The first probe runs on the real game folder and finds it writable. Pointing g_ExeFolder at a
// folder that does not exist makes the probe fail, which sets the read-only flag.
TEST_F(StartupTest, AFolderThatRefusesFilesIsMarkedReadOnly) {
  EnterGame({});
  TestGameFolderWritable();
  EXPECT_EQ(g_FolderReadOnly, 0);
  std::snprintf(g_ExeFolder, sizeof g_ExeFolder, "%s", (game.Path() + "/missing/").c_str());
  TestGameFolderWritable();
  EXPECT_EQ(g_FolderReadOnly, 1);
  // The probe's test file must not be left in the folder after either run.
  EXPECT_TRUE(ListGameFolder(game.Path()).empty()) << "the test file is removed";
}

// /proc takes no new file from anyone, root included.
constexpr const char* kRefusingFolder = "\\proc\\";

TEST_F(StartupTest, TheWritableTestLooksAtTheGameFolderNotTheProgramFolder) {
  EnterGame({});
  const std::string takesFiles = g_ExeFolder;
  struct Case {
    const char* mLabel;
    std::string mProgramFolder;
    std::string mReportedFolder;  // the compiler's answer; empty in the release layout
    int mReadOnly;
  };
  // Which folder is probed: the reported game folder when set; a relative answer resolves against
  // the current folder, which EnterGame set to a folder that takes files; an empty answer falls
  // back to the program folder.
  const Case cases[] = {
      {"the reported game folder refuses", takesFiles, kRefusingFolder, 1},
      {"only the program folder refuses", kRefusingFolder, takesFiles, 0},
      {"a relative answer names the current folder, which takes files", kRefusingFolder, "game", 0},
      {"release layout: the program folder is the game folder", kRefusingFolder, "", 1},
  };
  for (const Case& c : cases) {
    // Reset per case, so a 1 from an earlier case cannot carry into a case that expects 0.
    g_FolderReadOnly = 0;
    std::snprintf(g_ExeFolder, sizeof g_ExeFolder, "%s", c.mProgramFolder.c_str());
    std::snprintf(g_GameFolder, sizeof g_GameFolder, "%s", c.mReportedFolder.c_str());
    // The call returns 0 in every case; a refusing folder shows up only through g_FolderReadOnly.
    EXPECT_EQ(TestGameFolderWritable(), 0);
    EXPECT_EQ(static_cast<int>(g_FolderReadOnly), c.mReadOnly) << c.mLabel;
  }
  // Cleared so nothing after this test sees the last case's answer.
  g_GameFolder[0] = '\0';
  EXPECT_TRUE(ListGameFolder(game.Path()).empty()) << "the test file is removed";
}

// The script compiler hands the script data over and answers a game folder
// that refuses files, while the program folder (which holds the compiler)
// takes them.
TEST_F(StartupTest, ADevelopmentGameInAFolderThatRefusesFilesStartsMarkedReadOnly) {
  // The process id plus a per-run counter give the shared memory a fresh name each run. The fake
  // compiler reads this suffix from its text file along with the script data and the folder it
  // should answer.
  static int run = 0;
  std::string suffix = ".startup." + std::to_string(getpid()) + "." + std::to_string(++run);
  SetSharedMemoryNameSuffix(suffix);
  std::filesystem::create_directories(game.Path() + "/system/VODod");
  std::filesystem::create_symlink(ORVANE_FAKE_COMPILER_PATH, game.Path() + "/system/VODod/VODod.exe");
  game.WriteFile("system/VODod/fake_compiler.txt", "suffix " + suffix + "\n" +
                                                       FakeCompilerDelivery(BuildScriptDataFiles(MakeFixtureGame())) +
                                                       "folder " + kRefusingFolder + "\n");
  EnterGame({});
  int result = Start();
  // Restored before any assertion, so a failed ASSERT cannot leave the suffix set for later tests.
  SetSharedMemoryNameSuffix("");
  ASSERT_EQ(result, 0) << (dialogs.mErrorDialogs.empty() ? "" : dialogs.mErrorDialogs[0].mText);
  EXPECT_EQ(g_ReleaseLayout, 0);
  EXPECT_EQ(std::string(g_GameFolder), kRefusingFolder);
  EXPECT_EQ(g_FolderReadOnly, 1);
  EXPECT_TRUE(dialogs.mErrorDialogs.empty());
}

// One value each for the four compression-use switches, and whether start-up is then expected to
// load the library.
struct CompressionUses {
  const char* mLabel;
  uint8_t mVariables, mSlots, mImages, mPacks;
  bool mLoaded;
};

// Makes gtest print only the label when naming a failing parameter.
void PrintTo(const CompressionUses& uses, std::ostream* out) { *out << uses.mLabel; }

class StartupCompressionTest : public StartupTest, public testing::WithParamInterface<CompressionUses> {
 protected:
  // Restores the shipped switches, variables on and the rest off, before the base tear-down resets
  // the engine.
  void TearDown() override {
    g_UseSnpVariables = 1;
    g_UseSnpSlots = g_UseSnpImages = g_UseSnpPacks = 0;
    StartupTest::TearDown();
  }
};

// The start-up loads the compression library when any of its four uses is
// on; as shipped, variable records always use it.
TEST_P(StartupCompressionTest, TheLibraryIsLoadedWhenAnyUseIsOn) {
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(MakeFixtureGame())));
  EnterGame({});
  // The library is released first, so g_SnpModule after Start reflects only this start's decision.
  ReleaseCompressionLibrary();
  const CompressionUses& uses = GetParam();
  g_UseSnpVariables = uses.mVariables;
  g_UseSnpSlots = uses.mSlots;
  g_UseSnpImages = uses.mImages;
  g_UseSnpPacks = uses.mPacks;
  ASSERT_EQ(Start(), 0) << "start-up needs the library only for a use that is on";
  EXPECT_EQ(g_SnpModule, uses.mLoaded);
  if (!uses.mLoaded) {
    EXPECT_EQ(g_SnpApi.mUncompress, nullptr);
    return;
  }
  ASSERT_NE(g_SnpApi.mCompressedLength, nullptr);
  ASSERT_NE(g_SnpApi.mCompress, nullptr);
  ASSERT_NE(g_SnpApi.mUncompressedLength, nullptr);
  ASSERT_NE(g_SnpApi.mUncompress, nullptr);
  // The bound entry points work together: a record round-trips.
  const std::string record(300, 'v');
  // The buffer is sized by the library's worst-case bound; on return length holds the real
  // compressed size, which is then passed to uncompress.
  std::string packed(g_SnpApi.mCompressedLength(record.size()), '\0');
  size_t length = packed.size();
  ASSERT_EQ(g_SnpApi.mCompress(record.data(), record.size(), packed.data(), &length), 0);
  std::string back(record.size(), '\0');
  size_t backLength = back.size();
  ASSERT_EQ(g_SnpApi.mUncompress(packed.data(), length, back.data(), &backLength), 0);
  EXPECT_EQ(back, record);
}

INSTANTIATE_TEST_SUITE_P(
    Uses, StartupCompressionTest,
    testing::Values(CompressionUses{"AsShipped", 1, 0, 0, 0, true}, CompressionUses{"SlotsOnly", 0, 1, 0, 0, true},
                    CompressionUses{"ImagesOnly", 0, 0, 1, 0, true}, CompressionUses{"NoUse", 0, 0, 0, 0, false}),
    [](const testing::TestParamInfo<CompressionUses>& info) { return std::string(info.param.mLabel); });

// The desktop is 1920x1080 throughout. A client that fits in both sides keeps its size. If either
// side is too big, the result is half the desktop: 2000x600 gives 960x540, and so does 800x1200.
TEST(StartupSizesTest, AScreenLargerThanTheDesktopHalvesBothSides) {
  struct Case {
    int32_t mClientWidth, mClientHeight, mPresentWidth, mPresentHeight;
  };
  const Case cases[] = {{1280, 720, 1280, 720}, {1920, 1080, 1920, 1080}, {2000, 600, 960, 540}, {800, 1200, 960, 540}};
  for (const Case& c : cases) {
    int32_t width = 0, height = 0;
    ComputePresentSize(c.mClientWidth, c.mClientHeight, 1920, 1080, &width, &height);
    EXPECT_EQ(width, c.mPresentWidth);
    EXPECT_EQ(height, c.mPresentHeight);
  }
}

// 8193 is rejected with a box naming both sides, a memory error text and the quit flag. 8192x2
// still allocates, so 8192 is the inclusive limit.
TEST(StartupSizesTest, ABackBufferWiderThan8192IsAFatalReport) {
  ResetEngineState();
  DialogRecorder dialogs;
  EXPECT_FALSE(AllocBackBuffer(8193, 100));
  EXPECT_EQ(g_BackBuffer, nullptr);
  ASSERT_EQ(dialogs.mBoxes.size(), 1u);
  EXPECT_EQ(dialogs.mBoxes[0].mText, "ＣＧサイズが大きすぎます。X=8193, Y=100");
  EXPECT_EQ(g_LastErrorText, "メモリ不足です。");
  EXPECT_EQ(g_QuitFlag.load(), 1);
  EXPECT_TRUE(AllocBackBuffer(8192, 2));
  ResetEngineState();
}

TEST(PlatformFactsTest, OsCodesWorkerCountsAndRefreshRates) {
  EXPECT_EQ(GetOsCodeForBuild(7600), 80);
  EXPECT_EQ(GetOsCodeForBuild(7601), 255) << "Windows 7 SP1 is not in the table";
  EXPECT_EQ(GetOsCodeForBuild(1381), 13);
  // 0x00010000|2600 maps the same as build 2600, so only the low 16 bits are looked up.
  EXPECT_EQ(GetOsCodeForBuild(0x00010000 | 2600), 50) << "only the low 16 bits count";
  EXPECT_EQ(GetOsCodeForBuild(9600), 91);
  // Every result equals the smaller argument, raised to at least 1: (4,8) gives 4 and (4,0) gives
  // 1.
  EXPECT_EQ(ComputeWorkerCount(4, 1), 1);
  EXPECT_EQ(ComputeWorkerCount(4, 8), 4);
  EXPECT_EQ(ComputeWorkerCount(1, 8), 1);
  EXPECT_EQ(ComputeWorkerCount(4, 0), 1);
  // Rates below 60 come back as -1, and 60 passes through unchanged.
  EXPECT_EQ(NormaliseRefreshRate(0), -1);
  EXPECT_EQ(NormaliseRefreshRate(1), -1);
  EXPECT_EQ(NormaliseRefreshRate(59), -1);
  EXPECT_EQ(NormaliseRefreshRate(60), 60);
}

TEST(RelaunchTest, TheProgramStartsAgainWithAnArgumentVector) {
  ResetEngineState();
  g_detachedStarts.clear();
  SetDetachedStartHook(RecordDetachedStart, nullptr);
  // The folder has spaces and must arrive as a single argument, not split at the spaces.
  g_GameFolderNative = "/games/a folder with spaces";
  LaunchProcess(BuildRelaunchArguments());
  SetDetachedStartHook(nullptr, nullptr);
  ASSERT_EQ(g_detachedStarts.size(), 1u);
  ASSERT_EQ(g_detachedStarts[0].size(), 2u);
  EXPECT_EQ(g_detachedStarts[0][1], "/games/a folder with spaces");
}

}  // namespace
