// The file utility and file information commands in a temporary game
// folder: folders, copies, deletions, opening files, preloads, saved layer
// images and the questions about files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "datasrc/preload_cache.h"
#include "image/webp_codec.h"
#include "oscmd/file_utility.h"
#include "oscmd/oscmd_test_util.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "support/command_table.h"
#include "support/fixture_game.h"
#include "support/private_desktop.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_test_env.h"
#include "support/temp_folder.h"
#include "support/x11_session.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void RunFile(ScriptRunner& game, const std::vector<std::vector<Arg>>& ops) {
  RunScript(game, [&](ScriptAssembler& code) {
    for (const std::vector<Arg>& args : ops) code.Op("file", args);
  });
}

TEST(FileUtilityTest, FolderPathsAreCreatedUpToTheLastSeparator) {
  ScriptRunner game;
  RunFile(game, {{{"folder", Str("save/data")}, {"mkdir", Num(1)}}, {{"folder", Str("Deep\\A\\")}, {"mkdir", Num(1)}}});
  EXPECT_TRUE(fs::is_directory(game.mEnv.Folder() + "/save"));
  EXPECT_TRUE(fs::is_directory(game.mEnv.Folder() + "/save/data"));
  EXPECT_TRUE(fs::is_directory(game.mEnv.Folder() + "/deep/a"));  // names are lower-cased
  CreateFolderPath("one\\two");
  EXPECT_TRUE(fs::is_directory(game.mEnv.Folder() + "/one"));
  EXPECT_FALSE(fs::exists(game.mEnv.Folder() + "/one/two"));
  EXPECT_EQ(LastReportTag(), "");
}

// Folder names whose last character has '\' as its second byte (表, ソ, 能
// and a longer name ending in 表): that byte belongs to the character, so the
// folder path still gets its separator, and the last folder is made, and
// removed, under its whole name.
TEST(FileUtilityTest, FolderNamesEndingInACharacterWithABackslashByte) {
  const std::string names[] = {"\x95\x5C", "\x83\x5C", "\x94\x5C", "\x83\x66\x81\x5B\x83\x5E\x95\x5C"};  // Shift-JIS
  // As scripts write them: '/' or '\' before the name, a separator after it
  // or none.
  auto folderArgs = [&](const char* action) {
    return std::vector<std::vector<Arg>>{{{"folder", Str("save/" + names[0])}, {action, Num(1)}},
                                         {{"folder", Str("save/" + names[1])}, {action, Num(1)}},
                                         {{"folder", Str("save\\" + names[2])}, {action, Num(1)}},
                                         {{"folder", Str("save/" + names[3] + "/")}, {action, Num(1)}}};
  };
  auto onDisk = [](ScriptRunner& game, const std::string& name) {
    return game.mEnv.Folder() + "/save/" + ConvertCp932ToUtf8(name);
  };
  {
    SCOPED_TRACE("made");
    ScriptRunner game;
    RunFile(game, folderArgs("mkdir"));
    for (const std::string& name : names) EXPECT_TRUE(fs::is_directory(onDisk(game, name))) << ConvertCp932ToUtf8(name);
    EXPECT_EQ(LastReportTag(), "");
  }
  {
    SCOPED_TRACE("removed");
    ScriptRunner game;
    for (const std::string& name : names) fs::create_directories(onDisk(game, name));
    RunFile(game, folderArgs("delete"));
    for (const std::string& name : names) EXPECT_FALSE(fs::exists(onDisk(game, name))) << ConvertCp932ToUtf8(name);
    EXPECT_TRUE(fs::is_directory(game.mEnv.Folder() + "/save"));
    EXPECT_EQ(LastReportTag(), "");
  }
}

TEST(FileUtilityTest, CopyOverwritesAndDeleteRemovesFilesAndEmptyFolders) {
  ScriptRunner game;
  WriteFile(game.mEnv.Folder() + "/a.txt", "new");
  WriteFile(game.mEnv.Folder() + "/b.txt", "old text");
  fs::create_directories(game.mEnv.Folder() + "/empty");
  fs::create_directories(game.mEnv.Folder() + "/full");
  WriteFile(game.mEnv.Folder() + "/full/x", "x");
  RunFile(game, {{{"file", Str("A.txt")}, {"file2", Str("b.txt")}, {"copy", Num(1)}},
                 {{"file", Str("a.txt")}, {"delete", Num(1)}},
                 {{"folder", Str("empty")}, {"delete", Num(1)}},
                 {{"folder", Str("full/")}, {"delete", Num(1)}}});
  EXPECT_EQ(ReadFile(game.mEnv.Folder() + "/b.txt"), "new");
  EXPECT_FALSE(fs::exists(game.mEnv.Folder() + "/a.txt"));
  EXPECT_FALSE(fs::exists(game.mEnv.Folder() + "/empty"));
  EXPECT_TRUE(fs::exists(game.mEnv.Folder() + "/full/x"));
  EXPECT_EQ(LastReportTag(), "");  // failures are silent
}

// The viewer of the test's desktop notes in viewer.log beside the document
// that it started, stays half a second, notes whether the script's next
// instruction has run by then (it makes after.txt), and notes its end.
constexpr const char* kNotingViewer =
    "#!/bin/sh\n"
    "folder=$(dirname \"$1\")\n"
    "echo started >> \"$folder/viewer.log\"\n"
    "sleep 0.5\n"
    "if [ -e \"$folder/after.txt\" ]; then echo 'script went on' >> \"$folder/viewer.log\"; fi\n"
    "echo ended >> \"$folder/viewer.log\"\n";

// Runs the engine program on a game whose script runs the file commands,
// then makes after.txt (a copy of doc.txt) and ends; the desktop is the
// test's own.
ProgramResult RunGameOnDesktop(const std::string& gameFolder, const PrivateDesktop& desktop,
                               const std::vector<std::vector<Arg>>& commands) {
  ScriptData data = NewFixtureGameData();
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  for (const std::vector<Arg>& args : commands) main.Op("file", args);
  main.Op("file", {{"file", Str("doc.txt")}, {"file2", Str("after.txt")}, {"copy", Num(1)}});
  main.Op("end");
  AddScript(data, main, "main.txt");
  if (!WriteGamePack(gameFolder + "/data.qpf", BuildScriptDataFiles(data))) return {};
  return RunProgram({ORVANE_BINARY_PATH, gameFolder}, desktop.GameEnvironment(gameFolder),
                    ScaleLimitForSanitizers(30000));
}

struct DesktopOpenCase {
  const char* mName;
  std::vector<std::vector<Arg>> mCommands;
  const char* mViewerLog;  // as the viewer leaves it
};

void PrintTo(const DesktopOpenCase& c, std::ostream* out) { *out << c.mName; }

class DesktopOpenTest : public ::testing::TestWithParam<DesktopOpenCase> {};

// A document opens with the desktop's default program; with the wait switch
// alone the script goes on only after that program has ended.
TEST_P(DesktopOpenTest, TheScriptGoesOnWhenTheSwitchesSay) {
  const DesktopOpenCase& c = GetParam();
  PrivateDesktop desktop(kNotingViewer);
  TempFolder game{false};
  game.WriteFile("doc.txt", "a document\n");
  game.WriteFile("data.bin", std::string("\x00\x01\x02\xff\xfe", 5));
  ProgramResult result = RunGameOnDesktop(game.Path(), desktop, c.mCommands);
  EXPECT_FALSE(result.mTimedOut) << result.mOutput;
  EXPECT_EQ(result.mExitCode, 0) << result.mOutput;
  // No toolkit warning or critical ("GLib-GIO-WARNING **: ...") is printed.
  EXPECT_EQ(result.mOutput.find("WARNING"), std::string::npos) << result.mOutput;
  EXPECT_EQ(result.mOutput.find("CRITICAL"), std::string::npos) << result.mOutput;
  EXPECT_TRUE(game.Exists("after.txt")) << "the script did not go on\n" << result.mOutput;
  // A viewer that was not waited for ends on its own.
  const std::string expected = c.mViewerLog;
  WaitUntil([&] { return game.ReadFile("viewer.log").size() >= expected.size(); }, kWaitLimitMs);
  EXPECT_EQ(game.ReadFile("viewer.log"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DesktopOpenTest,
    ::testing::Values(
        DesktopOpenCase{"WaitEndsWithTheProgram", {{{"file", Str("DOC.TXT")}, {"open_wait", Num(1)}}}, "started\nended\n"},
        DesktopOpenCase{"OpenDoesNotWait", {{{"file", Str("doc.txt")}, {"open", Num(1)}}},
                        "started\nscript went on\nended\n"},
        // Both switches open the document once and do not wait; an empty
        // name opens nothing.
        DesktopOpenCase{"BothSwitchesOpenOnceWithoutWaiting",
                        {{{"file", Str("doc.txt")}, {"open", Num(1)}, {"open_wait", Num(1)}},
                         {{"file", Str("")}, {"open", Num(1)}}},
                        "started\nscript went on\nended\n"},
        // No program opens the file: nothing starts and the script goes on.
        DesktopOpenCase{"AFileNoProgramOpens", {{{"file", Str("data.bin")}, {"open_wait", Num(1)}}}, ""}),
    [](const ::testing::TestParamInfo<DesktopOpenCase>& info) { return std::string(info.param.mName); });

// A program of the game folder opened without waiting, and the desktop's
// program for a document, are never left as ended children of the game
// (which would stay in the system's table until the game ends). Each notes
// its process id and ends at once; the game runs on meanwhile. Both starts
// go through a child of the game that ends at once and that the start
// collects before it returns: the script's next command (a copy to
// after.txt) tells that both have returned, whenever a loaded machine lets
// the game collect it.
TEST(FileUtilityProgramTest, ProgramsOpenedWithoutWaitLeaveNoEndedChildBehind) {
  constexpr const char* kNotingProgram =
      "#!/bin/sh\n"
      "path=${1:-$0}\n"
      "echo $$ > \"$path.tmp\" && mv \"$path.tmp\" \"$path.pid\"\n";
  PrivateDesktop desktop(kNotingProgram);
  TempFolder game{false};
  WriteDocumentAndProgram(game, kNotingProgram);
  ASSERT_TRUE(WriteGameRunningFileCommands(game.Path(), NewFixtureGameData(),
                                           {{{"file", Str("tool.sh")}, {"open", Num(1)}},
                                            {{"file", Str("doc.txt")}, {"open", Num(1)}},
                                            {{"file", Str("doc.txt")}, {"file2", Str("after.txt")}, {"copy", Num(1)}}}));
  BackgroundProgram program = StartProgram({ORVANE_BINARY_PATH, game.Path()}, desktop.GameEnvironment(game.Path()));
  auto hasEnded = [&](const char* name) {
    int pid = atoi(game.ReadFile(name).c_str());
    char state = pid > 0 ? ProcessState(pid) : 'R';
    return state == 0 || state == 'Z' || state == 'X';
  };
  auto startsReturnedAndProgramsEnded = [&] {
    return game.Exists("after.txt") && hasEnded("tool.sh.pid") && hasEnded("doc.txt.pid");
  };
  bool ended = WaitUntil([&] { return startsReturnedAndProgramsEnded() || !IsProgramRunning(program); },
                         ScaleLimitForSanitizers(20000));
  ASSERT_TRUE(ended && IsProgramRunning(program)) << FinishProgram(&program, 1000).mOutput;
  std::vector<int> left = EndedChildrenOf(program.mPid);
  EXPECT_TRUE(left.empty()) << left.size() << " ended children of the game were never collected, the first "
                            << (left.empty() ? 0 : left[0]);
  kill(program.mPid, SIGTERM);
  ProgramResult result = FinishProgram(&program, ScaleLimitForSanitizers(30000));
  EXPECT_FALSE(result.mTimedOut);
  EXPECT_EQ(result.mExitCode, StatusOfSignal(SIGTERM)) << result.mOutput;
}

// While the game waits for a program it started (on the main thread with
// default stepping, on the script thread with threaded stepping), the text
// its script put on the clipboard is pasted by another program at once, as
// from a clipboard that holds it apart from any window: the player may be
// pasting it into that very program.
class FileUtilityProgramWaitTest : public testing::TestWithParam<bool> {};

TEST_P(FileUtilityProgramWaitTest, TheGamesClipboardIsPastedWhileItWaitsForAProgram) {
  constexpr const char* kClipText = "pasted while waiting";
  // Notes its process id and stays until it is ended (far longer than the
  // test waits).
  constexpr const char* kStayingProgram =
      "#!/bin/sh\n"
      "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0.pid\"\n"
      "exec sleep 600\n";
  const uint32_t limitMs = ScaleLimitForSanitizers(15000);
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  TempFolder runtime{false};
  TempFolder game{false};
  WriteDocumentAndProgram(game, kStayingProgram);
  ScriptData data = NewFixtureGameData();
  data.mConfig.mThreadedStep = GetParam() ? 1 : 0;
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  main.Op("clip_copy", {{"on", Num(1)}, {"text", Str(kClipText)}});
  main.Op("file", {{"file", Str("tool.sh")}, {"open_wait", Num(1)}});
  main.Loop(Num(-1));
  main.Op("wait", {{"frames", Num(1)}});
  main.EndLoop();
  AddScript(data, main, "main.txt");
  ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(data)));
  BackgroundProgram program =
      StartProgram({ORVANE_BINARY_PATH, game.Path()}, {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                                       "DISPLAY=" + x11.DisplayName(), "XDG_RUNTIME_DIR=" + runtime.Path()});
  int started = 0;
  bool waiting = WaitUntil(
      [&] {
        started = atoi(game.ReadFile("tool.sh.pid").c_str());
        return started > 0 || !IsProgramRunning(program);
      },
      limitMs);
  std::string pasted;
  bool answered = waiting && started > 0 && x11.ReadClipboard(&pasted, limitMs);
  if (started > 0) kill(started, SIGKILL);
  kill(program.mPid, SIGTERM);
  ProgramResult ended = FinishProgram(&program, limitMs);
  ASSERT_TRUE(waiting && started > 0) << "the program was not started\n" << ended.mOutput;
  EXPECT_TRUE(answered) << "the clipboard gave no text while the game waited";
  EXPECT_EQ(pasted, kClipText);
  EXPECT_EQ(ended.mExitCode, StatusOfSignal(SIGTERM)) << ended.mOutput;
}

INSTANTIATE_TEST_SUITE_P(Stepping, FileUtilityProgramWaitTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ThreadedStepping" : "DefaultStepping");
                         });

TEST(FileUtilityTest, OpenAndWaitRunsAProgramToItsEnd) {
  ScriptRunner game;
  std::string script = game.mEnv.Folder() + "/tool.sh";
  WriteFile(script, "#!/bin/sh\nsleep 0.2\necho \"$1\" > done.txt\n");
  chmod(script.c_str(), 0755);
  RunFile(game, {{{"file", Str("tool.sh")}, {"params", Str("\"two words\"")}, {"open_wait", Num(1)}}});
  EXPECT_EQ(ReadFile(game.mEnv.Folder() + "/done.txt"), "two words\n");
}

TEST(FileUtilityTest, ParametersSplitAtBlanksWithQuotesGrouping) {
  EXPECT_EQ(SplitParameters("a  \"b c\" d"), (std::vector<std::string>{"a", "b c", "d"}));
  EXPECT_EQ(SplitParameters(""), (std::vector<std::string>{}));
  EXPECT_EQ(SplitParameters("\"\""), (std::vector<std::string>{""}));
}

TEST(FileUtilityTest, PreloadsGoToTheNumberedLists) {
  ScriptRunner game;
  WriteFile(game.mEnv.Folder() + "/pic.png", "png bytes");
  WriteFile(game.mEnv.Folder() + "/snd.ogg", "ogg bytes");
  RunFile(game, {{{"file", Str("pic.png")}, {"preload_image", Num(2)}},
                 {{"file", Str("snd.ogg")}, {"preload_sound", Num(4)}},
                 {{"file", Str("pic.png")}, {"preload_image", Num(0)}}});
  EXPECT_EQ(GetPreloadCount(1), 1);
  EXPECT_EQ(GetPreloadCount(3), 1);
  EXPECT_EQ(GetPreloadCount(0), 0);
}

TEST(FileUtilityTest, SavingAMissingLayerIsReported) {
  ScriptRunner game;
  RunScript(game, [](ScriptAssembler& code) {
    code.Op("file", {{"file", Str("shot")}, {"layer", Str("nothing")}, {"layer_num", Num(3)}});
    Assign(code, Var(kRunInt), Num(1));
  });
  EXPECT_TRUE(LastReportIs(kMsgShareSourceMissing)) << LastReportTag();
  EXPECT_NE(LastReportTag().find("nothing.3"), std::string::npos) << LastReportTag();
  EXPECT_EQ(IntVar(kRunInt), 0);
}

struct SaveCase {
  const char* mName;
  std::vector<Arg> mFormat;
  const char* mFileName;
  const char* mWritten;
  std::string mMagic;
};

// Each case saves a 4 x 2 layer and loads the file back.
TEST(FileUtilityTest, EachFormatIsSavedAndReadBack) {
  const SaveCase cases[] = {
      {"PNG by default", {}, "Shot", "shot.png", "\x89PNG"},
      {"id 12 = 0 still PNG", {{"bmp", Num(0)}}, "a", "a.png", "\x89PNG"},
      {"BMP", {{"bmp", Num(1)}}, "b", "b.bmp", "BM"},
      {"JPEG wins over BMP", {{"bmp", Num(1)}, {"jpeg", Num(1)}}, "Shot", "shot.jpg", "\xFF\xD8"},
      {"JPEG quality 0 taken as 1", {{"jpeg", Num(1)}, {"quality", Num(0)}}, "q", "q.jpg", "\xFF\xD8"},
      {"WebP quality 150 taken as 101", {{"webp", Num(1)}, {"quality", Num(150)}}, "w", "w.webp", "RIFF"},
      {"no second extension", {{"png", Num(1)}}, "x.PNG", "x.png", "\x89PNG"},
  };
  for (const SaveCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    ScriptRunner game;
    LoadWebpCodec();  // bound at start-up, which the runner does not run
    RunScript(game, [&](ScriptAssembler& code) {
      code.Op("layer", {{"path", Str("a")}, {"num", Num(3)}, {"file", Str("")}, {"width", Num(4)}, {"height", Num(2)}});
      std::vector<Arg> args{{"file", Str(entry.mFileName)}, {"layer", Str("a")}, {"layer_num", Num(3)}};
      args.insert(args.end(), entry.mFormat.begin(), entry.mFormat.end());
      code.Op("file", args);
      code.Op("layer", {{"path", Str("back")}, {"num", Num(4)}, {"file", Str(entry.mWritten)}});
      code.Op("layer_query", {{"path", Str("back")}, {"num", Num(4)}, {"width", Num(1)}, {"out", Var(kRunInt)}});
      code.Op("layer_query", {{"path", Str("back")}, {"num", Num(4)}, {"height", Num(1)}, {"out", Var(kRunInt2)}});
    });
    EXPECT_EQ(g_LastErrorText, "");
    std::string bytes = ReadFile(game.mEnv.Folder() + "/" + entry.mWritten);
    ASSERT_GE(bytes.size(), entry.mMagic.size());
    EXPECT_EQ(bytes.substr(0, entry.mMagic.size()), entry.mMagic);
    EXPECT_EQ(IntVar(kRunInt), 4);
    EXPECT_EQ(IntVar(kRunInt2), 2);
  }
}

struct InfoCase {
  const char* mName;
  std::vector<Arg> mArgs;
  int64_t mExpected;
};

TEST(FileInfoTest, ExistenceAndSizeByKindOfName) {
  const InfoCase cases[] = {
      {"a folder on disk", {{"path", Str("Data")}, {"exists", Num(1)}}, 1},
      {"a file is no folder", {{"path", Str("data/list.txt")}, {"exists", Num(1)}}, 0},
      {"a data file", {{"data", Str("data/list.txt")}, {"exists", Num(1)}}, 1},
      {"a missing data file", {{"data", Str("nope.txt")}, {"exists", Num(1)}}, 0},
      {"an image", {{"image", Str("Pic.png")}, {"exists", Num(1)}}, 1},
      {"a sound", {{"sound", Str("snd.ogg")}, {"exists", Num(1)}}, 1},
      {"a sound asked as an image", {{"image", Str("snd.txt")}, {"exists", Num(1)}}, 0},
      {"the later name kind wins", {{"path", Str("snd.ogg")}, {"sound", Str("snd.ogg")}, {"exists", Num(1)}}, 1},
      {"size of a data file", {{"data", Str("data/list.txt")}, {"size", Num(1)}}, 5},
      {"size of a folder", {{"data", Str("data")}, {"size", Num(1)}}, 0},
      {"size of a missing file", {{"data", Str("nope")}, {"size", Num(1)}}, 0},
      {"size asked of a disk path", {{"path", Str("data/list.txt")}, {"size", Num(1)}}, 0},
      {"program into a number", {{"data", Str("data/list.txt")}, {"program", Num(1)}}, 0},
      {"exists asked before size", {{"data", Str("data/list.txt")}, {"size", Num(1)}, {"exists", Num(1)}}, 1},
  };
  for (const InfoCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    ScriptRunner game;
    WriteFile(game.mEnv.Folder() + "/data/list.txt", "12345");
    WriteFile(game.mEnv.Folder() + "/pic.png", "p");
    WriteFile(game.mEnv.Folder() + "/snd.ogg", "s");
    RunScript(game, [&](ScriptAssembler& code) {
      Assign(code, Var(kRunInt), Num(-1));
      std::vector<Arg> args = entry.mArgs;
      args.push_back({"out", Var(kRunInt)});
      code.Op("file_info", args);
    });
    EXPECT_EQ(IntVar(kRunInt), entry.mExpected);
    EXPECT_EQ(LastReportTag(), "");
  }
}

TEST(FileInfoTest, AnswersIntoRealAndStringElements) {
  ScriptRunner game;
  WriteFile(game.mEnv.Folder() + "/dir/f", "x");
  RunScript(game, [](ScriptAssembler& code) {
    code.Op("file_info", {{"path", Str("dir")}, {"exists", Num(1)}, {"out", Var(kRunReal)}});
    Assign(code, Var(kRunText), Str("keep"));
    code.Op("file_info", {{"path", Str("dir")}, {"program", Num(1)}, {"out", Var(kRunText)}});
    Assign(code, Elem(kTexts, {Num(0)}), Str("x"));
    code.Op("file_info", {{"path", Str("dir")}, {"exists", Num(1)}, {"out", Elem(kTexts, {Num(0)})}});
  });
  EXPECT_EQ(RealVar(kRunReal), 1.0);
  EXPECT_EQ(TextVar(kRunText), "");
  EXPECT_TRUE(LastReportIs(kMsgElementTypeMismatch)) << LastReportTag();
}

}  // namespace
