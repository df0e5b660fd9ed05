// A termination signal (a hang-up, Ctrl+C, SIGTERM) that comes while a
// command of the script waits (for a box, a dialog, a program or a document
// it opened) ends the script there: the command stores nothing, and no later
// command runs, though the box was answered or the program ended meanwhile.
// The signals reach this process through the program's own handlers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "oscmd/oscmd_test_util.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/termination_signals.h"
#include "support/termination_handlers.h"

namespace {

// The desktop's program for a document: the game is told to end while it
// waits for it.
bool EndTheGameWhileOpen(void*, const std::string&, bool) {
  raise(SIGTERM);
  return true;
}

// A program of the game folder that tells the game (which waits for it) to
// end, and stays a while after.
constexpr const char* kEndingProgram = "#!/bin/sh\nkill -TERM $PPID\nexec sleep 2\n";

struct WaitCase {
  const char* mName;
  // The command that waits; where it stores, it stores into kRunInt or
  // kRunText.
  std::function<void(ScriptAssembler&)> mWait;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.mName; }

class TerminationStopsScriptTest : public testing::TestWithParam<WaitCase> {};

TEST_P(TerminationStopsScriptTest, TheCommandStoresNothingAndNoLaterOneRuns) {
  TerminationHandlers handlers;
  ScriptRunner game;
  game.mEnv.mFolder.WriteFile("tool.sh", kEndingProgram);
  chmod((game.mEnv.Folder() + "/tool.sh").c_str(), 0755);
  game.mEnv.mFolder.WriteFile("doc.txt", "a document\n");
  // Every box and dialog is answered (OK, Yes, a text, a path) as the
  // signal comes.
  game.mEnv.mDialogs.mWhileUp = [] { raise(SIGTERM); };
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogOk, "answered"});
  SetDesktopOpenHook(EndTheGameWhileOpen, nullptr);
  RunScript(game, [&](ScriptAssembler& code) {
    Assign(code, Var(kRunInt), Num(5));
    Assign(code, Var(kRunText), Str("before"));
    GetParam().mWait(code);
    Assign(code, Var(kRunInt2), Num(1));
  });
  SetDesktopOpenHook(nullptr, nullptr);
  EXPECT_TRUE(TerminationNoticed()) << "the signal never came";
  EXPECT_EQ(g_QuitFlag.load(), 1) << "the game goes on";
  EXPECT_EQ(IntVar(kRunInt), 5) << "an answer was stored";
  EXPECT_EQ(TextVar(kRunText), "before") << "an answer was stored";
  EXPECT_EQ(IntVar(kRunInt2), 0) << "the next command ran";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TerminationStopsScriptTest,
    testing::Values(
        WaitCase{"OkBox", [](ScriptAssembler& code) { code.Op("msgbox", {{"answer", Var(kRunInt)}}); }},
        WaitCase{"YesNoBox",
                 [](ScriptAssembler& code) { code.Op("msgbox", {{"yesno", Num(1)}, {"answer", Var(kRunInt)}}); }},
        WaitCase{"InputDialog",
                 [](ScriptAssembler& code) {
                   code.Op("msgbox", {{"input", Num(1)}, {"answer", Var(kRunInt)}, {"input_out", Var(kRunText)}});
                 }},
        WaitCase{"EditDialog", [](ScriptAssembler& code) { EmitOs(code, {10201, "text", "", {}}, Var(kRunInt)); }},
        WaitCase{"SaveChooser", [](ScriptAssembler& code) { EmitOs(code, {26, "shot", "", {}}, Var(kRunText)); }},
        WaitCase{"FolderChooser", [](ScriptAssembler& code) { EmitOs(code, {21000, "", "", {}}, Var(kRunText)); }},
        // A box of the engine's own in the middle of a command.
        WaitCase{"EngineBox", [](ScriptAssembler& code) { EmitOs(code, {2, "shown", "", {}}, Var(kRunText)); }},
        WaitCase{"ProgramOpenedWithWait",
                 [](ScriptAssembler& code) { code.Op("file", {{"file", Str("tool.sh")}, {"open_wait", Num(1)}}); }},
        WaitCase{"DocumentOpenedWithWait",
                 [](ScriptAssembler& code) { code.Op("file", {{"file", Str("doc.txt")}, {"open_wait", Num(1)}}); }}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.mName); });

// What was started while a case ran: programs of the game's own, started
// without a wait, and documents or addresses handed to the desktop.
int g_detachedStarts = 0;
int g_desktopOpens = 0;

bool CountDetachedStart(void*, const std::vector<std::string>&) {
  ++g_detachedStarts;
  return true;
}

bool CountDesktopOpen(void*, const std::string&, bool) {
  ++g_desktopOpens;
  return true;
}

// A program of the game folder that notes its start beside itself.
constexpr const char* kNotingProgram = "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n";

class StartAfterTerminationTest : public testing::TestWithParam<WaitCase> {};

// A termination signal that came while the step ran (no wait under way):
// a command that would start a program or open a document or an address
// starts nothing, and no later command runs.
TEST_P(StartAfterTerminationTest, NothingStartsAndNoLaterCommandRuns) {
  TerminationHandlers handlers;
  ScriptRunner game;
  game.mEnv.mFolder.WriteFile("tool.sh", kNotingProgram);
  chmod((game.mEnv.Folder() + "/tool.sh").c_str(), 0755);
  game.mEnv.mFolder.WriteFile("doc.txt", "a document\n");
  g_detachedStarts = 0;
  g_desktopOpens = 0;
  SetDetachedStartHook(CountDetachedStart, nullptr);
  SetDesktopOpenHook(CountDesktopOpen, nullptr);
  raise(SIGTERM);
  RunScript(game, [&](ScriptAssembler& code) {
    GetParam().mWait(code);
    Assign(code, Var(kRunInt2), Num(1));
  });
  SetDetachedStartHook(nullptr, nullptr);
  SetDesktopOpenHook(nullptr, nullptr);
  EXPECT_TRUE(TerminationNoticed()) << "the signal never came";
  EXPECT_EQ(g_detachedStarts, 0) << "a program was started";
  EXPECT_EQ(g_desktopOpens, 0) << "a document was opened";
  // A program the wait did not wait for notes its start a moment later.
  usleep(300000);
  EXPECT_FALSE(game.mEnv.mFolder.Exists("started")) << "a program was started";
  EXPECT_EQ(g_QuitFlag.load(), 1) << "the game goes on";
  EXPECT_EQ(IntVar(kRunInt2), 0) << "the next command ran";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartAfterTerminationTest,
    testing::Values(
        WaitCase{"Program", [](ScriptAssembler& code) { code.Op("file", {{"file", Str("tool.sh")}, {"open", Num(1)}}); }},
        WaitCase{"ProgramWithWait",
                 [](ScriptAssembler& code) { code.Op("file", {{"file", Str("tool.sh")}, {"open_wait", Num(1)}}); }},
        WaitCase{"Document", [](ScriptAssembler& code) { code.Op("file", {{"file", Str("doc.txt")}, {"open", Num(1)}}); }},
        WaitCase{"DocumentWithWait",
                 [](ScriptAssembler& code) { code.Op("file", {{"file", Str("doc.txt")}, {"open_wait", Num(1)}}); }},
        WaitCase{"WebPage", [](ScriptAssembler& code) { EmitOs(code, {120, "https://example.org/", "", {}}, Var(kRunText)); }}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.mName); });

// A report's dialog shown in the middle of a command (the report itself not
// fatal): ended by a termination signal, it stops the script after that
// command.
TEST(TerminationStopsScriptTest, AReportsDialogEndedByTheSignalStopsTheScript) {
  TerminationHandlers handlers;
  ScriptRunner game;
  game.mEnv.mDialogs.mWhileUp = [] { raise(SIGTERM); };
  ReportErrorFmt(WithFatal(kMsgFileNotFound, 0), "bg.png");
  EXPECT_EQ(game.mEnv.mDialogs.mErrorDialogs.size(), 1u);
  EXPECT_EQ(g_QuitFlag.load(), 1) << "the game goes on";
}

}  // namespace
