// The OS utility command: each sub-command with the referenced arguments it
// reads and the result it writes.
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_list.h"
#include "core/platform_facts.h"
#include "core/errors.h"
#include "oscmd/os_utility.h"
#include "oscmd/oscmd_test_util.h"
#include "oscmd/registry_store.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "render/gpu_frame.h"
#include "shell/frame.h"
#include "shell/window_objects.h"
#include "support/environment_guard.h"
#include "support/temp_folder.h"

namespace {

// Emits every call in order into one script, all writing into the same output expression, and runs
// it to the end through RunScript. The default output is the kRunText variable, so sub-commands
// that answer numbers need a numeric target passed in.
void RunOs(ScriptRunner& game, const std::vector<OsCall>& calls, const Expr& out = Var(kRunText)) {
  RunScript(game, [&](ScriptAssembler& code) {
    for (const OsCall& call : calls) EmitOs(code, call, out);
  });
}

// Reads the whole file as raw bytes: binary mode keeps CR LF and zero bytes intact for exact
// comparison, and a missing file yields an empty string rather than a failure.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sub-command 1 answers 502 into an integer or real output; a string output gets a type-mismatch
// report instead.
TEST(OsUtilityTest, VersionAnswerByElementKind) {
  ScriptRunner game;
  RunOs(game, {{1, "", "", {}}}, Var(kRunInt));
  EXPECT_EQ(IntVar(kRunInt), 502);
  ScriptRunner real;
  RunOs(real, {{1, "", "", {}}}, Var(kRunReal));
  EXPECT_EQ(RealVar(kRunReal), 502.0);
  ScriptRunner text;
  RunOs(text, {{1, "", "", {}}}, Var(kRunText));
  // On failure the tag of whatever report came instead is printed beside the check.
  EXPECT_TRUE(LastReportIs(kMsgElementTypeMismatch)) << LastReportTag();
}

TEST(OsUtilityTest, MessageBoxesOfTheSmallSubCommands) {
  ScriptRunner game;
  // Five calls give four boxes: sub-command 3 shows none, and each of the others shows one, in
  // call order.
  RunOs(game, {{2, "hello", "", {}}, {10, "", "", {}}, {30, "", "", {}}, {31, "", "", {}}, {3, "", "", {}}});
  // Sub-command 2 puts "= " before its first argument, while 10, 30 and 31 each name their own
  // number.
  const std::vector<std::string> texts{"= hello", "COM:10 Deleted.", "COM:30 Deleted.", "COM:31 Deleted."};
  ASSERT_EQ(game.mEnv.mDialogs.mBoxes.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(game.mEnv.mDialogs.mBoxes[i].mText, texts[i]);
  // The echo box of sub-command 2 carries an empty caption.
  EXPECT_EQ(game.mEnv.mDialogs.mBoxes[0].mCaption, "");
  // An empty tag means none of these calls raised a report.
  EXPECT_EQ(LastReportTag(), "");
}

TEST(OsUtilityTest, UnknownSubCommandDoesNothingAndGoesOn) {
  ScriptRunner game;
  RunScript(game, [](ScriptAssembler& code) {
    // Sub-command 3 writes nothing into its integer output, so it keeps its starting zero, and the
    // assignment after it still runs, showing the script goes on.
    EmitOs(code, {3, "", "", {}}, Var(kRunInt));
    Assign(code, Var(kRunInt2), Num(9));
  });
  EXPECT_EQ(IntVar(kRunInt), 0);
  EXPECT_EQ(IntVar(kRunInt2), 9);
}

TEST(OsUtilityTest, ExtractAndWriteFiles) {
  ScriptRunner game;
  // The source is stored in lower case while the call names it in upper case, so the lookup of
  // game files ignores case.
  game.mEnv.Write(GameFile{"data/src.bin", Bytes{1, 2, 0, 3}});
  // 12 copies a game file out to a native file; 15 writes its second argument as text, the third
  // call aiming at a folder that does not exist.
  RunOs(game, {{12, "DATA/SRC.BIN", "copy.bin", {}}, {15, "note.txt", "abc", {}}, {15, "nofolder/x/note.txt", "abc", {}}});
  // The zero byte inside the data must survive, so the expected string is built with an explicit
  // length of 4.
  EXPECT_EQ(ReadFile(game.mEnv.Folder() + "/copy.bin"), std::string("\x01\x02\x00\x03", 4));
  EXPECT_EQ(ReadFile(game.mEnv.Folder() + "/note.txt"), "abc\r\n");
  // A write into a missing folder does not make the folder, and raises no report either.
  EXPECT_FALSE(std::filesystem::exists(game.mEnv.Folder() + "/nofolder"));
  EXPECT_EQ(LastReportTag(), "");
}

TEST(OsUtilityTest, ExtractingAMissingFileIsReported) {
  ScriptRunner game;
  RunOs(game, {{12, "absent.bin", "copy.bin", {}}});
  // The report names the file as the script gave it, and no empty copy is left behind.
  EXPECT_EQ(g_LastErrorText, ExpectedReport(kMsgFileNotFound, {"absent.bin"}));
  EXPECT_FALSE(std::filesystem::exists(game.mEnv.Folder() + "/copy.bin"));
}

// Sub-command 21 fills the shared file list from a folder: the second argument filters by
// extension without regard to case, and the first number adds sub-folders, marked with a trailing
// slash.
TEST(OsUtilityTest, FolderListingByExtensionAndWithFolders) {
  ScriptRunner game;
  std::filesystem::create_directories(game.mEnv.Folder() + "/pics/sub");
  for (const char* name : {"a.PNG", "png.txt", "b.png"}) std::ofstream(game.mEnv.Folder() + "/pics/" + name) << "x";
  struct ListCase {
    std::string mExtension;
    int64_t mFolders;
    std::vector<std::string> mNames;
  };
  // "png" matches a.PNG and b.png but not png.txt, whose name only begins with png; an empty
  // extension lets every file through.
  const ListCase cases[] = {
      {"png", 0, {"a.PNG", "b.png"}},
      {"", 1, {"a.PNG", "b.png", "png.txt", "sub/"}},
      {"txt", 1, {"png.txt", "sub/"}},
  };
  for (const ListCase& entry : cases) {
    SCOPED_TRACE(entry.mExtension);
    // Each case gets a fresh runner with its own folder built the same way, so one listing cannot
    // leak into the next.
    ScriptRunner run;
    std::filesystem::create_directories(run.mEnv.Folder() + "/pics/sub");
    for (const char* name : {"a.PNG", "png.txt", "b.png"}) std::ofstream(run.mEnv.Folder() + "/pics/" + name) << "x";
    RunOs(run, {{21, "pics", entry.mExtension, {entry.mFolders}}});
    std::vector<std::string> names;
    // The names come back through g_FileListCount and GetFileListEntry and are sorted, so only the
    // set of names is checked, not their order.
    for (uint32_t i = 0; i < g_FileListCount; ++i) {
      std::string name;
      ASSERT_TRUE(GetFileListEntry(i, &name));
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, entry.mNames);
  }
}

TEST(OsUtilityTest, SaveFileDialogsWriteTheChosenPathOrNothing) {
  ScriptRunner game;
  // The dialog stub hands out queued answers in order: the first dialog gets OK with a path, the
  // second is cancelled.
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogOk, "/home/u/shot.png"});
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogCancel, ""});
  RunScript(game, [](ScriptAssembler& code) {
    // 26 asks where to save a PNG, with the first argument as the suggested name, and writes the
    // chosen path to the output.
    EmitOs(code, {26, "shot", "", {}}, Elem(kTexts, {Num(0)}));
    // Preset so that the cancelled dialog can be seen to leave the element untouched.
    Assign(code, Elem(kTexts, {Num(1)}), Str("unchanged"));
    // 25 is the BMP counterpart, as the filter pattern of the second recorded dialog shows.
    EmitOs(code, {25, "", "", {}}, Elem(kTexts, {Num(1)}));
  });
  EXPECT_EQ(TextVar(kTexts, 0), "/home/u/shot.png");
  EXPECT_EQ(TextVar(kTexts, 1), "unchanged");
  ASSERT_EQ(game.mEnv.mDialogs.mTextDialogs.size(), 2u);
  const TextDialogRequest& png = game.mEnv.mDialogs.mTextDialogs[0];
  EXPECT_EQ(png.mKind, TextDialogKind::kSaveFile);
  EXPECT_EQ(png.mText, "shot");
  EXPECT_EQ(png.mFilterName, "PNG File(*.png)");
  EXPECT_EQ(png.mFilterPattern, "*.png");
  // The caption is compared byte for byte as fixed text.
  EXPECT_EQ(png.mCaption, "保存する場所を指定してください。");
  EXPECT_EQ(game.mEnv.mDialogs.mTextDialogs[1].mFilterPattern, "*.bmp");
}

TEST(OsUtilityTest, FolderDialogAndWindowsFolder) {
  ScriptRunner game;
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogOk, "/srv/games"});
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogCancel, ""});
  RunScript(game, [](ScriptAssembler& code) {
    // 21000 opens a folder dialog whose caption is the second argument and whose start text
    // contains the first argument as a path part.
    EmitOs(code, {21000, "save", "Pick", {}}, Elem(kTexts, {Num(0)}));
    Assign(code, Elem(kTexts, {Num(1)}), Str("old"));
    // Unlike 25 and 26, a cancelled folder dialog clears its output to empty instead of leaving
    // "old".
    EmitOs(code, {21000, "", "", {}}, Elem(kTexts, {Num(1)}));
    Assign(code, Elem(kTexts, {Num(2)}), Str("old"));
    // 21031 shows no dialog, since only two are recorded, and writes an empty string over "old".
    EmitOs(code, {21031, "", "", {}}, Elem(kTexts, {Num(2)}));
  });
  EXPECT_EQ(TextVar(kTexts, 0), "/srv/games");
  EXPECT_EQ(TextVar(kTexts, 1), "");
  EXPECT_EQ(TextVar(kTexts, 2), "");
  ASSERT_EQ(game.mEnv.mDialogs.mTextDialogs.size(), 2u);
  EXPECT_EQ(game.mEnv.mDialogs.mTextDialogs[0].mKind, TextDialogKind::kFolder);
  EXPECT_EQ(game.mEnv.mDialogs.mTextDialogs[0].mCaption, "Pick");
  EXPECT_NE(game.mEnv.mDialogs.mTextDialogs[0].mText.find("/save"), std::string::npos);
}

TEST(OsUtilityTest, EditDialogResultAndLastText) {
  ScriptRunner game;
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogOk, "edited"});
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogCancel, "ignored"});
  RunScript(game, [](ScriptAssembler& code) {
    // 10201 opens an edit box with the first argument as its text and writes 1 for OK, 0 for
    // cancel; 10205 fetches the last accepted text.
    EmitOs(code, {10201, "first", "", {}}, Elem(kNumbers, {Num(0)}));
    EmitOs(code, {10205, "", "", {}}, Elem(kTexts, {Num(0)}));
    Assign(code, Elem(kNumbers, {Num(1)}), Num(7));
    // The cancelled second box writes 0 over the preset 7, and its "ignored" text does not replace
    // the accepted one, so 10205 still gives "edited".
    EmitOs(code, {10201, "second", "", {}}, Elem(kNumbers, {Num(1)}));
    EmitOs(code, {10205, "", "", {}}, Elem(kTexts, {Num(1)}));
  });
  EXPECT_EQ(IntVar(kNumbers, 0), 1);
  EXPECT_EQ(TextVar(kTexts, 0), "edited");
  EXPECT_EQ(IntVar(kNumbers, 1), 0);
  EXPECT_EQ(TextVar(kTexts, 1), "edited");
  ASSERT_EQ(game.mEnv.mDialogs.mTextDialogs.size(), 2u);
  EXPECT_EQ(game.mEnv.mDialogs.mTextDialogs[0].mKind, TextDialogKind::kEdit);
  EXPECT_EQ(game.mEnv.mDialogs.mTextDialogs[0].mText, "first");
  // The edit box allows up to 256 characters.
  EXPECT_EQ(game.mEnv.mDialogs.mTextDialogs[0].mMaxLength, 256);
}

TEST(OsUtilityTest, EditDialogThatCannotBeMadeEndsTheTurn) {
  ScriptRunner game;
  // The stub reports that the dialog could not be made at all.
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogFailed, ""});
  DeclareTestArrays(game);
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  EmitOs(code, {10201, "x", "", {}}, Var(kRunInt));
  Assign(code, Var(kRunInt2), Num(1));
  code.Op("end");
  game.Add(code);
  ASSERT_TRUE(game.Load());
  // Only one frame runs: the failed dialog ends the turn before the assignment after it, so
  // kRunInt2 keeps its zero.
  game.Frame();
  EXPECT_EQ(IntVar(kRunInt2), 0);
}

// Each sub-command sets or clears one global engine flag; the flag is preset to the opposite value
// after loading, so the check proves the sub-command wrote it.
TEST(OsUtilityTest, EngineSwitchesAndPauses) {
  struct SwitchCase {
    int64_t mSub;
    // The global flag this sub-command is expected to change.
    uint8_t* mFlag;
    uint8_t mExpected;
  };
  const SwitchCase cases[] = {
      {27, &g_DrawDuringMovie, 1}, {28, &g_DrawDuringMovie, 0}, {80, &g_GpuCompose, 1},
      {81, &g_GpuCompose, 0},      {20011, &g_PauseOnWindowMove, 1}, {20012, &g_PauseOnWindowMove, 0},
      {20013, &g_ScriptPaused, 1}, {20014, &g_ScriptPaused, 0},
  };
  for (const SwitchCase& entry : cases) {
    SCOPED_TRACE(entry.mSub);
    ScriptRunner game;
    DeclareTestArrays(game);
    ScriptAssembler code = game.Script(0);
    code.Label("SYSTEM_START");
    EmitOs(code, {entry.mSub, "", "", {}}, Var(kRunInt));
    code.Op("end");
    game.Add(code);
    ASSERT_TRUE(game.Load());
    *entry.mFlag = static_cast<uint8_t>(1 - entry.mExpected);
    game.RunUntilQuit();
    EXPECT_EQ(*entry.mFlag, entry.mExpected);
  }
}

// Free bytes of the file system that holds a native folder, as the system
// tells them; 0 when it cannot be asked.
uint64_t StatvfsFreeBytes(const std::string& folder) {
  // Zero-initialized so that no field is left undefined before the call fills it.
  struct statvfs facts {};
  if (statvfs(folder.c_str(), &facts) != 0) return 0;
  // Bytes free to an unprivileged user: available blocks times the fragment size, so 1000 blocks
  // of 4096 bytes give 4096000.
  return static_cast<uint64_t>(facts.f_bavail) * facts.f_frsize;
}

// One question to sub-command 34: mName labels the case in failure traces.
struct DiskSpaceCase {
  const char* mName;
  std::string mPath;    // as the script gives it
  std::string mFolder;  // the native folder whose file system answers
};

// The free space of the file system that holds the path, or would hold it:
// a folder not made yet (a save folder a script checks before it makes it)
// answers for the nearest folder above it; a drive root is the game's own
// disk (the current folder's). Other writers on the machine change the free
// space while the test runs, so the answer is checked against the system's
// before and after it, within a slack.
TEST(OsUtilityTest, DiskSpaceOfTheFileSystemThatHoldsThePath) {
  ScriptRunner game;
  const std::string folder = game.mEnv.Folder();
  // Gives the relative "Save" case a folder that exists, made in lower case.
  std::filesystem::create_directories(folder + "/save");
  // Backslashes count as separators and relative paths are taken against the game folder, as the
  // NotYet case shows.
  std::vector<DiskSpaceCase> cases = {
      {"the game folder by its absolute path", folder, folder},
      {"with a trailing separator", folder + "/", folder},
      {"a folder of the game by a relative path", "Save", folder + "/save"},
      {"a drive root", "D:/", "."},
      {"a path on a drive", "d:\\data\\x", "."},
      {"a missing folder", folder + "/missing/deeper", folder},
      {"a missing folder with a trailing separator", folder + "/missing/", folder},
      {"a missing folder by a relative path", "NotYet\\Save\\", folder},
  };
  // A file system of another size: the shared-memory tmpfs where there is
  // one, asked of itself and of a folder several levels below it that is not
  // made.
  if (std::filesystem::is_directory("/dev/shm")) {
    cases.push_back({"the shared-memory file system", "/dev/shm", "/dev/shm"});
    // The process id keeps the name apart between runs, and the assertion makes sure the folder
    // really is absent, so the fallback to the nearest existing folder is what gets tested.
    const std::string missing = "/dev/shm/orvane-missing-" + std::to_string(getpid()) + "/save/data/slot";
    ASSERT_FALSE(std::filesystem::exists("/dev/shm/orvane-missing-" + std::to_string(getpid())));
    cases.push_back({"a missing folder on the shared-memory file system", missing, "/dev/shm"});
  }
  std::vector<uint64_t> before;
  // Free space is sampled before the script and again after it, so the answer can be bracketed.
  for (const DiskSpaceCase& c : cases) before.push_back(StatvfsFreeBytes(c.mFolder));
  RunScript(game, [&](ScriptAssembler& code) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const Expr out = Elem(kNumbers, {Num(static_cast<int64_t>(i))});
      // The -1 preset makes a call that writes nothing fail the positive check below.
      Assign(code, out, Num(-1));
      EmitOs(code, {34, cases[i].mPath, "", {}}, out);
    }
  });
  // 64 shifted left by 20 is 67108864 bytes, 64 MiB of tolerance on each side of the sampled
  // range.
  constexpr uint64_t kSlack = 64ull << 20;
  for (size_t i = 0; i < cases.size(); ++i) {
    const DiskSpaceCase& c = cases[i];
    SCOPED_TRACE(c.mName);
    int64_t answer = IntVar(kNumbers, static_cast<int64_t>(i));
    uint64_t after = StatvfsFreeBytes(c.mFolder);
    uint64_t low = std::min(before[i], after);
    uint64_t high = std::max(before[i], after);
    // Zero in both samples means statvfs itself failed for that folder, so the case cannot be
    // judged.
    ASSERT_GT(high, 0u);
    EXPECT_GT(answer, 0);
    // Written as answer plus slack against low so the unsigned arithmetic never goes below zero.
    EXPECT_GE(static_cast<uint64_t>(answer) + kSlack, low);
    EXPECT_LE(static_cast<uint64_t>(answer), high + kSlack);
  }
  ScriptRunner zero;
  // Both calls write the same integer; 20021 runs second, so the final value is its answer.
  RunOs(zero, {{34, "C:/", "", {}}, {20021, "", "", {}}}, Var(kRunInt));
  EXPECT_EQ(IntVar(kRunInt), 0) << "20021 answers 0 after the disk question";
}

TEST(OsUtilityTest, AdministratorOnOlderSystemsWithoutAsking) {
  ScriptRunner game;
  DeclareTestArrays(game);
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  EmitOs(code, {38, "", "", {}}, Var(kRunInt));
  code.Op("end");
  game.Add(code);
  ASSERT_TRUE(game.Load());
  // Set between loading and running, so this is the value sub-command 38 sees.
  g_OsCode = 25;
  game.RunUntilQuit();
  EXPECT_EQ(IntVar(kRunInt), 1);
}

// 52 appends its text as a line to debuglog.txt in g_ExeFolder, with a header before the first
// line; 51 deletes the file.
TEST(OsUtilityTest, DebugLogHoldsOneHeaderAndEachTextOnItsLine) {
  ScriptRunner game;
  // Points g_ExeFolder at this runner's folder, ending in a separator.
  std::snprintf(g_ExeFolder, sizeof g_ExeFolder, "%s/", game.mEnv.Folder().c_str());
  RunOs(game, {{52, "first", "", {}}, {52, "second", "", {}}});
  std::string log = ReadFile(game.mEnv.Folder() + "/debuglog.txt");
  size_t first = log.find("first\n");
  size_t second = log.find("second\n");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second);
  // ScriptDebugLogTotal counts every byte written, so it equals the size of the file.
  EXPECT_EQ(ScriptDebugLogTotal(), static_cast<int64_t>(log.size()));  // header and both lines
  // Everything before "first" is the header; searching for it again from offset 1 must fail, so
  // the second call wrote no second header.
  EXPECT_EQ(log.find(log.substr(0, first), 1), std::string::npos);      // one header
  ScriptRunner remove;
  std::snprintf(g_ExeFolder, sizeof g_ExeFolder, "%s/", remove.mEnv.Folder().c_str());
  // A stale log with other content, which 51 must remove.
  std::ofstream(remove.mEnv.Folder() + "/debuglog.txt") << "old";
  RunOs(remove, {{51, "", "", {}}});
  EXPECT_FALSE(std::filesystem::exists(remove.mEnv.Folder() + "/debuglog.txt"));
}

// What one call to the desktop-open hook received.
struct DesktopOpen {
  std::string mPath;
  bool mWait;
};
// Hook callback: context is the vector given to SetDesktopOpenHook; returning true reports the
// open as done.
bool RecordDesktopOpen(void* context, const std::string& path, bool wait) {
  static_cast<std::vector<DesktopOpen>*>(context)->push_back({path, wait});
  return true;
}

TEST(OsUtilityTest, WebPageOpensThroughTheDesktop) {
  std::vector<DesktopOpen> opened;
  // Installed before the runner is made and removed right after the run, so later tests do not
  // record through it.
  SetDesktopOpenHook(RecordDesktopOpen, &opened);
  ScriptRunner game;
  RunOs(game, {{120, "https://example.org/a", "", {}}});
  SetDesktopOpenHook(nullptr, nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].mPath, "https://example.org/a");
  // The page is opened without waiting for it.
  EXPECT_FALSE(opened[0].mWait);
}

TEST(OsUtilityTest, CurrentFolderChangesToTheGivenPath) {
  ScriptRunner game;
  std::filesystem::create_directories(game.mEnv.Folder() + "/work/in");
  // 32 changes the process's current folder; the relative path resolves under the game folder.
  RunOs(game, {{32, "work/in", "", {}}});
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(game.mEnv.Folder()) / "work" / "in");
}

TEST(OsUtilityTest, LongReferencedTextsAreCutOnACharacterBoundary) {
  ScriptRunner game;
  std::string wide;
  // 600 two-byte characters, 1200 bytes, more than the referenced text keeps.
  for (int i = 0; i < 600; ++i) wide += "\x82\xA0";
  RunOs(game, {{15, "long.txt", wide, {}}});
  std::string written = ReadFile(game.mEnv.Folder() + "/long.txt");
  EXPECT_EQ(written.size(), 1022u + 2u);  // 511 whole characters, then CR LF
}

// The registry deletes reach the per-user store (one of the test's own).
TEST(OsUtilityTest, RegistryDeletesReachTheStore) {
  // XDG_CONFIG_HOME points the store at a temporary folder; the guard is declared after it, so it
  // is destroyed first and restores the variable before the folder goes.
  TempFolder config{false};
  EnvironmentGuard environment;
  environment.Set("XDG_CONFIG_HOME", config.Path());
  ScriptRunner game;
  // The DWORD 1 in little-endian byte order.
  const uint8_t value[] = {1, 0, 0, 0};
  ASSERT_EQ(SetRegistryValue(RegistryRoot::kCurrentUser, "Software\\Orv", "a", kRegistryDword, value, 4), 0);
  ASSERT_EQ(SetRegistryValue(RegistryRoot::kLocalMachine, "Software\\Orv", "b", kRegistryDword, value, 4), 0);
  ASSERT_EQ(SetRegistryValue(RegistryRoot::kLocalMachine, "Software\\Gone", "c", kRegistryDword, value, 4), 0);
  // The script writes '/' where the store was given '\\': 33 deletes a current-user value, 36 a
  // local-machine value, and 37 a whole local-machine key together with its value.
  RunOs(game, {{33, "Software/Orv", "a", {}}, {36, "Software/Orv", "b", {}}, {37, "Software/Gone", "", {}}});
  uint32_t type = 0;
  uint32_t size = 0;
  // -1 means not found; a null buffer with size 0 is enough to ask.
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kCurrentUser, "Software\\Orv", "a", &type, nullptr, 0, &size), -1);
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kLocalMachine, "Software\\Orv", "b", &type, nullptr, 0, &size), -1);
  EXPECT_EQ(QueryRegistryValue(RegistryRoot::kLocalMachine, "Software\\Gone", "c", &type, nullptr, 0, &size), -1);
}

// Keys that end in 表 (its second byte is '\\'), written after the key with
// and without separators: each delete names the whole key.
TEST(OsUtilityTest, RegistryDeletesKeepTheLastCharacterOfTheKeyWhole) {
  TempFolder config{false};
  EnvironmentGuard environment;
  environment.Set("XDG_CONFIG_HOME", config.Path());
  // The store file names keys in UTF-8, so the expected section headers are converted from the
  // Shift-JIS bytes the script uses.
  const std::string user = "[HKEY_CURRENT_USER\\" + ConvertCp932ToUtf8("Software\\Orv\x95\x5C") + "]";
  const std::string machine = "[HKEY_LOCAL_MACHINE\\" + ConvertCp932ToUtf8("Software\\Orv\x95\x5C") + "]";
  const std::string gone = "[HKEY_LOCAL_MACHINE\\" + ConvertCp932ToUtf8("Software\\Gone\x95\x5C") + "]";
  // The machine key holds a second value so that deleting b must leave the key in place.
  config.WriteFile("orvane/registry", user + "\na=dword:1\n" + machine + "\nb=dword:1\nkept=dword:2\n" + gone + "\n");
  ScriptRunner game;
  // The three calls end the key with no separator, with '/', and with '\\' in a path written with
  // backslashes throughout.
  RunOs(game, {{33, "Software/Orv\x95\x5C", "a", {}},
               {36, "Software/Orv\x95\x5C/", "b", {}},
               {37, "Software\\Gone\x95\x5C\\", "", {}}});
  const std::string store = config.ReadFile("orvane/registry");
  EXPECT_EQ(store.find(user), std::string::npos) << "33 deletes the value, then the key\n" << store;
  EXPECT_NE(store.find(machine), std::string::npos) << store;
  EXPECT_EQ(store.find("b="), std::string::npos) << "36 deletes the value\n" << store;
  EXPECT_NE(store.find("kept="), std::string::npos) << store;
  EXPECT_EQ(store.find(gone), std::string::npos) << "37 deletes the key\n" << store;
}

}  // namespace
