/*
 * Checks the loader of compiled script data against a fixture game. Each test writes the game's
 * compiled files into the test environment, builds the object trees, then calls LoadScriptData. It
 * then checks the globals the loader fills (message texts, command tables, variable records,
 * script names and values, labels) and the main task's execution context under the SYSTEM node.
 * Script files after the first are read later, one at a time, by LoadScriptFile, and
 * EnterScriptFile moves a context into one that is already loaded. Report tests set
 * g_CurrentContext and g_CurrentInstruction by hand so that reports carry a script name and line.
 * The error tests break one thing in the fixture, expect a non-zero load with g_QuitFlag at 1, and
 * compare the report text.
 */
#include "script/script_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/errors.h"
#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "datasrc/pack_index.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "script/engine_config.h"
#include "script/task_step.h"
#include "script/variables.h"
#include "support/command_table.h"
#include "support/environment_guard.h"
#include "support/fixture_game.h"
#include "support/script_assembler.h"
#include "support/script_test_env.h"

namespace {

// The main task's context is the payload of the SYSTEM leaf under the task root; before the trees
// exist, or without that node, this gives null.
ExecutionContext* MainContext() {
  ObjectTreeNode* node = FindObjectByPath(g_TaskRoot, "SYSTEM", kPathLeaf);
  return node != nullptr ? static_cast<ExecutionContext*>(node->mPayload) : nullptr;
}

// FindLabel takes the name with an explicit length; the tests treat a result below 0 as a label
// that was not found.
int32_t Label(const char* name) { return FindLabel(name, std::strlen(name)); }

class ScriptDataTest : public ::testing::Test {
 protected:
  // Writes the game, creates the trees and loads the script data.
  int Load(const ScriptData& data) {
    // The files must be in place before the trees are created and the data loaded, and the trees
    // must exist before loading, because LoadScriptData sets up the main task inside them; the
    // result is 0 on success, as every test asserts.
    mEnv.Write(BuildScriptDataFiles(data));
    EXPECT_EQ(CreateObjectTrees(), 0);
    return LoadScriptData();
  }
  ScriptTestEnvironment mEnv;
};

TEST_F(ScriptDataTest, FixtureGameLoadsWithTheMainTaskAtSystemStart) {
  ASSERT_EQ(Load(MakeFixtureGame()), 0);
  EXPECT_EQ(g_QuitFlag.load(), 0);

  // Messages, commands, variables, scripts.
  EXPECT_EQ(GetMessageText(kMsgVariableFileVersion), "E105000[%s][%s][%s]");
  // One command more than this count is refused with a report on the command file, as the error
  // table shows.
  EXPECT_EQ(g_CommandCount, 121);
  EXPECT_STREQ(g_CommandNames[44], "if");
  EXPECT_EQ(g_ArgDeclCounts[43], 49);
  EXPECT_STREQ(g_ArgNames[43][0], "label");
  EXPECT_EQ(g_ArgValueKinds[43][17], 2);  // the reals of a call are raw
  EXPECT_EQ(g_ArgCheckKinds[105][0], 5);  // window numbers 0..3
  EXPECT_STREQ(g_ErrnoTexts[36], "errno 36");
  EXPECT_EQ(g_ScriptKeyTable[200], 200);
  // With 2000 variables the valid numbers run from 0 to 1999: a definition for variable 2000 is
  // reported as out of range in the error table.
  EXPECT_EQ(g_VariableCount, 2000u);
  EXPECT_EQ(g_VariableFileValue, 77u);
  ASSERT_EQ(g_ScriptCount, 2);
  EXPECT_STREQ(g_ScriptNames[0], "main.txt");
  EXPECT_STREQ(g_ScriptNames[1], "sub\\sub.txt");

  // Start-up variables; the script variable waits for its script.
  const VariableRecord* integer = g_VariableTable[kFixtureInt];
  EXPECT_EQ(integer->mVarType, 1);
  EXPECT_EQ(integer->mGroup, 2);
  EXPECT_EQ(integer->mCount, 1);
  EXPECT_EQ(integer->mInts[0], 42);
  const VariableRecord* real = g_VariableTable[kFixtureReal];
  EXPECT_EQ(real->mDimCount, 1);
  EXPECT_EQ(real->mDims[0], 3);
  ASSERT_EQ(real->mCount, 3);
  EXPECT_EQ(real->mReals[2], 2.5);
  // The element count is the product of the dimensions: two dimensions here give 4 strings, and
  // the last one keeps its backslashes as stored.
  const VariableRecord* text = g_VariableTable[kFixtureString];
  EXPECT_EQ(text->mDimCount, 2);
  ASSERT_EQ(text->mCount, 4);
  EXPECT_STREQ(text->mStrings[3], "C:\\dir\\x");
  EXPECT_EQ(g_VariableTable[kFixtureScriptVar]->mVarType, 0);

  // The main task starts at SYSTEM_START in script 0.
  ExecutionContext* context = MainContext();
  ASSERT_NE(context, nullptr);
  // The main task starts in script 0 at instruction 1, outside any block or loop.
  EXPECT_EQ(context->mScriptNumber, 0);
  EXPECT_EQ(context->mPc, 1);
  EXPECT_EQ(context->mBlockDepth, 0);
  EXPECT_EQ(context->mLoopDepth, 0);
  const ScriptFileRecord* record = g_ScriptFileTable[0];
  ASSERT_NE(record, nullptr);
  // The context points at the record's own tables rather than at copies, so the pointers compare
  // equal.
  EXPECT_EQ(context->mHandlers, record->mHandlers);
  EXPECT_EQ(context->mLines, record->mLines);
  EXPECT_EQ(context->mArgRecords, record->mArgRecords);
  EXPECT_EQ(context->mExpressionData, record->mExpressionData);
  EXPECT_EQ(record->mInstructionCount, 15);
  EXPECT_EQ(record->mLines[0], 1);
  EXPECT_EQ(record->mLines[14], 500);
  EXPECT_EQ(record->mHandlers[0][3], record->mHandlers[0][0]);
  // Instruction 1's handler entry is the command table's entry 44, the command named "if" above.
  EXPECT_EQ(record->mHandlers[1][3], g_CommandTable[44]);
  // Script 1 is not read at start-up; its slot stays empty until LoadScriptFile asks for it.
  EXPECT_EQ(g_ScriptFileTable[1], nullptr);

  // Labels with their depths.
  int32_t inside = Label("inside");
  ASSERT_GE(inside, 0);
  // "inside" sits at instruction 4, nested in one block and one loop, and the loader keeps both
  // depths with the label.
  EXPECT_EQ(g_Labels[inside].mPosition, 4);
  EXPECT_EQ(g_Labels[inside].mBlockDepth, 1);
  EXPECT_EQ(g_Labels[inside].mLoopDepth, 1);

  // Branch targets and aux words as the assembler wrote them.
  EXPECT_EQ(record->mArgRecords[2][1].mLength, 12u);  // loop end
  EXPECT_EQ(record->mArgRecords[3][1].mLength, 6u);   // if: next branch
  EXPECT_EQ(record->mArgRecords[3][2].mLength, 11u);  // if: end
  EXPECT_EQ(record->mArgRecords[6][1].mLength, 9u);   // else-if: next branch
  EXPECT_EQ(record->mAuxWords[4], EncodeCallAux(2, 1, 1));

  // Labels resolved at load: a constant jump, a call found and one not.
  EXPECT_EQ(record->mArgRecords[10][0].mLength, kResolvedJumpTag + static_cast<uint32_t>(inside));
  EXPECT_LT(record->mArgRecords[13][0].mLength, kResolvedJumpTag);
  // The argument records of all instructions lie in one array, so the pointer difference from
  // instruction 0's records gives the flat index that mCallLabels uses.
  auto recordNumber = [record](int instruction) {
    return static_cast<size_t>(record->mArgRecords[instruction] - record->mArgRecords[0]);
  };
  EXPECT_EQ(record->mCallLabels[recordNumber(4)], Label("sub"));
  // A call whose label does not exist, and any argument that is not a label, get -1.
  EXPECT_EQ(record->mCallLabels[recordNumber(7)], -1);
  EXPECT_EQ(record->mCallLabels[recordNumber(4) + 1], -1);  // not a label argument
}

TEST_F(ScriptDataTest, ScriptFileLoadsOnceAndSetsUpItsVariables) {
  ASSERT_EQ(Load(MakeFixtureGame()), 0);
  // LoadScriptFile returns 1 for a loaded script and 0 when it refuses; loading also runs the
  // script's own variable definitions, which give value 7 and group 4.
  ASSERT_EQ(LoadScriptFile(1), 1);
  const ScriptFileRecord* record = g_ScriptFileTable[1];
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(g_VariableTable[kFixtureScriptVar]->mInts[0], 7);
  EXPECT_EQ(g_VariableTable[kFixtureScriptVar]->mGroup, 4);
  // A second load neither reads the file nor resets the variables.
  g_VariableTable[kFixtureScriptVar]->mInts[0] = 99;
  // With the file gone, a second call can only succeed without reading it, and the value 99 shows
  // that the variables were not set up again.
  mEnv.Remove(ScriptFileName(1));
  EXPECT_EQ(LoadScriptFile(1), 1);
  EXPECT_EQ(g_ScriptFileTable[1], record);
  EXPECT_EQ(g_VariableTable[kFixtureScriptVar]->mInts[0], 99);
  EXPECT_EQ(g_QuitFlag.load(), 0);
  // A number outside the script list is refused.
  EXPECT_EQ(LoadScriptFile(2), 0);
  EXPECT_EQ(g_LastErrorText, ExpectedReport(kMsgScriptNumberOutOfRange));
}

TEST_F(ScriptDataTest, ALaterDefinitionRebuildsTheVariable) {
  ScriptData data = MakeFixtureGame();
  // Two more definitions for variable 1005: one element, then four elements with a new string
  // expression. The record is expected to have the later definition's 4 elements, filled with
  // "later".
  VariableDefinition first = data.mDefinitions[2];
  first.mVariable = 1005;
  first.mDims = {1};
  VariableDefinition second = first;
  second.mScope = 3;
  second.mDims = {4};
  second.mStringExpression = Str("later").mBytes;
  data.mDefinitions.push_back(first);
  data.mDefinitions.push_back(second);
  ASSERT_EQ(Load(data), 0);
  const VariableRecord* record = g_VariableTable[1005];
  ASSERT_EQ(record->mCount, 4);
  EXPECT_STREQ(record->mStrings[3], "later");
}

TEST_F(ScriptDataTest, EnteringAScriptCopiesItsTables) {
  ASSERT_EQ(Load(MakeFixtureGame()), 0);
  ExecutionContext* context = MainContext();
  // Entering needs a loaded record; before LoadScriptFile this returns false.
  EXPECT_FALSE(EnterScriptFile(context, 1));  // not loaded yet
  ASSERT_EQ(LoadScriptFile(1), 1);
  ASSERT_TRUE(EnterScriptFile(context, 1));
  EXPECT_EQ(context->mScriptNumber, 1);
  // After entering, the context uses the new record's aux words and call labels.
  EXPECT_EQ(context->mAuxWords, g_ScriptFileTable[1]->mAuxWords);
  EXPECT_EQ(context->mCallLabels, g_ScriptFileTable[1]->mCallLabels);
}

TEST_F(ScriptDataTest, ReportsAtScriptCarryTheFileAndLine) {
  ASSERT_EQ(Load(MakeFixtureGame()), 0);
  std::string name;
  int line = 0;
  // Without a current context there is no location to give.
  EXPECT_FALSE(GetCurrentScriptLocation(&name, &line));  // no task is stepped
  g_CurrentContext = MainContext();
  g_CurrentInstruction = 14;
  ASSERT_TRUE(GetCurrentScriptLocation(&name, &line));
  EXPECT_EQ(name, "main.txt");
  EXPECT_EQ(line, 500);
  // A report made at a script location also fills the error name and line globals and puts the
  // file name into the report text.
  ReportErrorAtScriptFmt(WithFatal(kMsgNullObjectPath, 0));
  EXPECT_EQ(g_ErrorScriptName, "main.txt");
  EXPECT_EQ(g_ErrorLine, 500);
  EXPECT_NE(g_LastErrorText.find("main.txt"), std::string::npos);
  // 15 equals the instruction count, so the index is past the last instruction and no location is
  // given.
  g_CurrentInstruction = 15;  // past the end
  EXPECT_FALSE(GetCurrentScriptLocation(&name, &line));
}

// The script's name goes into the report text before the message is
// formatted: a '%' in it is text, not a conversion that takes the message's
// argument.
TEST_F(ScriptDataTest, APercentSignInTheScriptNameIsShownAsItIs) {
  ScriptData data = MakeFixtureGame();
  // Percent signs and a non-ASCII character: any of them read as a conversion would change the
  // text or take "x.png" away from the message.
  data.mScripts[0].mName = "100%_%s%d%%表.txt";
  ASSERT_EQ(Load(data), 0);
  g_CurrentContext = MainContext();
  g_CurrentInstruction = 14;
  const std::string prefix = "[対象ファイル]\n100%_%s%d%%表.txt\n\n[場所]\n500 行目\n\n[内容]\n\n";
  ReportErrorAtScriptFmt(WithFatal(kMsgFileNotFound, 0), "x.png");
  EXPECT_EQ(g_LastErrorText, prefix + "[x.png]ファイルが\n存在しません。");
  EXPECT_EQ(g_ErrorScriptName, "100%_%s%d%%表.txt");
  // The form without arguments gets the same prefix.
  ReportErrorAtScript(WithFatal(kMsgOutOfMemory, 0));
  EXPECT_EQ(g_LastErrorText, prefix + "メモリ不足です。");
  // Cleared so that no later test sees a context from this game.
  g_CurrentContext = nullptr;
}

// The value table follows the order of the list file, the name table the
// script numbers: a list whose entries are not in number order tells them
// apart.
TEST_F(ScriptDataTest, ScriptValuesAreIndexedByListPositionAndNamesByScriptNumber) {
  ScriptData data = MakeFixtureGame();
  ASSERT_EQ(data.mScripts.size(), 2u);
  // Distinct values show which slot each list entry lands in once the two entries are swapped.
  data.mScripts[0].mValue = 1111;
  data.mScripts[1].mValue = 2222;
  std::swap(data.mScripts[0], data.mScripts[1]);  // script 1 listed first
  ASSERT_EQ(Load(data), 0);
  ASSERT_EQ(g_ScriptCount, 2);
  EXPECT_STREQ(g_ScriptNames[0], "main.txt");
  EXPECT_STREQ(g_ScriptNames[1], "sub\\sub.txt");
  EXPECT_EQ(g_ScriptValues[0], 2222u) << "the first entry of the file is script 1's";
  EXPECT_EQ(g_ScriptValues[1], 1111u);
}

// Each start the engine asks for is recorded here, so no editor is launched.
std::vector<std::vector<std::string>> g_editorStarts;
bool RecordEditorStart(void*, const std::vector<std::string>& arguments) {
  g_editorStarts.push_back(arguments);
  // Returning true reports the start as done.
  return true;
}

TEST_F(ScriptDataTest, TheErrorDialogShowsTheLocationAndItsEditButtonOpensTheScript) {
  ASSERT_EQ(Load(MakeFixtureGame()), 0);
  g_CurrentContext = MainContext();
  g_CurrentInstruction = 14;
  // Debug mode is on here, and the Edit button is expected to be enabled.
  g_DebugMode = 1;
  EnvironmentGuard environment;
  // The editor comes from VISUAL: the start is expected to be "vim", "+500" and the script's path.
  environment.Set("VISUAL", "vim");
  g_editorStarts.clear();
  SetDetachedStartHook(RecordEditorStart, nullptr);
  // The dialog's presses in order: Edit first, then Close, so it is expected to be shown twice.
  mEnv.mDialogs.mErrorDialogPresses = {kErrorDialogEdit, kErrorDialogClose};

  ReportErrorAtScriptFmt(WithFatal(kMsgFileNotFound, 0), "x%d.png");
  // The hook is removed before the checks, so a failing assertion cannot leave it set for later
  // tests.
  SetDetachedStartHook(nullptr, nullptr);

  const std::string expected =
      "[対象ファイル]\nmain.txt\n\n[場所]\n500 行目\n\n[内容]\n\n[x%d.png]ファイルが\n存在しません。";
  EXPECT_EQ(g_LastErrorText, expected);
  ASSERT_EQ(mEnv.mDialogs.mErrorDialogs.size(), 2u) << "the dialog stays open after Edit";
  EXPECT_EQ(mEnv.mDialogs.mErrorDialogs[0].mText, expected);
  EXPECT_EQ(mEnv.mDialogs.mErrorDialogs[0].mEditButton, EditButtonState::Enabled);
  ASSERT_EQ(g_editorStarts.size(), 1u);
  ASSERT_EQ(g_editorStarts[0].size(), 3u);
  EXPECT_EQ(g_editorStarts[0][0], "vim");
  EXPECT_EQ(g_editorStarts[0][1], "+500");
  EXPECT_TRUE(g_editorStarts[0][2].ends_with("/main.txt")) << g_editorStarts[0][2];
}

// One way to break the fixture, and the report that must follow.
struct BrokenCase {
  // A name for the trace, the change made to a fresh fixture, and the message with its one
  // argument, or none when empty.
  const char* mWhat;
  std::function<void(ScriptData&)> mBreak;
  MessageId mMessage;
  std::string mArgument;
};

TEST_F(ScriptDataTest, LoaderErrorTable) {
  const BrokenCase cases[] = {
      {"version 553", [](ScriptData& data) { data.mVariableVersion = 553; }, kMsgVariableFileVersion, ""},
      {"version 555", [](ScriptData& data) { data.mVariableVersion = 555; }, kMsgVariableFileVersion, ""},
      {"script number = count", [](ScriptData& data) { data.mScripts[1].mNumber = 2; }, kMsgScriptNumberOutOfRange, ""},
      {"script number twice", [](ScriptData& data) { data.mScripts[1].mNumber = 0; }, kMsgCannotReadFile,
       "qvbin\\qvt_list.qbn"},
      {"definition past the variable count",
       [](ScriptData& data) { data.mDefinitions[3].mVariable = 2000; }, kMsgVariableNumberOutOfRange, ""},
      {"no SYSTEM_START", [](ScriptData& data) { data.mLabels.erase(data.mLabels.begin()); }, kMsgLabelNotFound,
       "SYSTEM_START"},
      {"too many variables", [](ScriptData& data) { data.mVariableCount = 0x10000; }, kMsgCannotReadFile,
       "qvbin\\qvt.qbn"},
      {"label in a missing script", [](ScriptData& data) { data.mLabels[1].mScript = 2; }, kMsgCannotReadFile,
       "qvbin\\qvl.qbn"},
      {"label depth 64", [](ScriptData& data) { data.mLabels[1].mBlockDepth = 64; }, kMsgCannotReadFile,
       "qvbin\\qvl.qbn"},
      {"label loop depth 64", [](ScriptData& data) { data.mLabels[1].mLoopDepth = 64; }, kMsgCannotReadFile,
       "qvbin\\qvl.qbn"},
      {"label past the instructions", [](ScriptData& data) { data.mLabels[0].mPosition = 15; }, kMsgCannotReadFile,
       "qvbin\\qvt00000.qbn"},
      {"nine dimensions", [](ScriptData& data) { data.mDefinitions[1].mDims.assign(9, 1); }, kMsgCannotReadFile,
       "qvbin\\qvv.qbn"},
      {"more than 121 commands",
       [](ScriptData& data) { data.mCommands.push_back({"extra", {}}); }, kMsgCannotReadFile, "qvbin\\qvc.qbn"},
      {"check kind 29", [](ScriptData& data) { data.mCommands[104].mArgs[0].mCheckKind = 29; }, kMsgCannotReadFile,
       "qvbin\\qvc.qbn"},
      {"more than 256 messages",
       [](ScriptData& data) { data.mMessages.resize(257, {1, "x"}); }, kMsgCannotReadFile, "qvbin\\qve.qbn"},
      {"element count 0", [](ScriptData& data) { data.mDefinitions[1].mDims = {0}; }, kMsgArrayCountNotPositive, ""},
      {"element count above the limit", [](ScriptData& data) { data.mDefinitions[1].mDims = {2000, 2001}; },
       kMsgArrayTooLarge, "4000000"},
  };
  // Each case starts from a reset environment and an unbroken fixture, so only one break is
  // present at a time.
  for (const BrokenCase& entry : cases) {
    SCOPED_TRACE(entry.mWhat);
    mEnv.Reset();
    ScriptData data = MakeFixtureGame();
    entry.mBreak(data);
    // Any break must make the load fail and set the quit flag.
    EXPECT_NE(Load(data), 0);
    EXPECT_EQ(g_QuitFlag.load(), 1);
    // Messages of the message file exist only once it is loaded.
    if (GetMessageTextCount() == 0) InstallTaggedMessages(FixtureMessageIds());
    EXPECT_EQ(g_LastErrorText, ExpectedReport(entry.mMessage, entry.mArgument.empty()
                                                                   ? std::vector<std::string>{}
                                                                   : std::vector<std::string>{entry.mArgument}));
  }
}

// The seven files each load needs; the configuration file is not in this list.
TEST_F(ScriptDataTest, EveryFileIsRequired) {
  const char* files[] = {"qvbin\\qve.qbn",      "qvbin\\qvc.qbn", "qvbin\\qvt.qbn",      "qvbin\\qvt_list.qbn",
                         "qvbin\\qvv.qbn",      "qvbin\\qvl.qbn", "qvbin\\qvt00000.qbn"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    mEnv.Reset();
    mEnv.Write(BuildScriptDataFiles(MakeFixtureGame()));
    // One file goes missing per round, and the report names it as not found.
    mEnv.Remove(file);
    ASSERT_EQ(CreateObjectTrees(), 0);
    EXPECT_NE(LoadScriptData(), 0);
    EXPECT_EQ(g_QuitFlag.load(), 1);
    EXPECT_EQ(g_LastErrorText, ExpectedReport(kMsgFileNotFound, {file}));
  }
}

// Truncating any compiled file anywhere is refused with a report, never read
// past its end.
TEST_F(ScriptDataTest, TruncatedFilesAreRefused) {
  std::vector<GameFile> files = BuildScriptDataFiles(MakeFixtureGame());
  // The configuration file is left whole; every other file is cut at 0, 5, 11, half its size and
  // one byte short.
  for (const GameFile& file : files) {
    if (file.mName == "qvbin\\qvcfg.qbn") continue;
    for (size_t cut : {size_t{0}, size_t{5}, size_t{11}, file.mBytes.size() / 2, file.mBytes.size() - 1}) {
      SCOPED_TRACE(file.mName + " cut at " + std::to_string(cut));
      mEnv.Reset();
      mEnv.Write(files);
      GameFile shorter = file;
      shorter.mBytes.resize(cut);
      mEnv.Write(shorter);
      ASSERT_EQ(CreateObjectTrees(), 0);
      // The second script file is read when it is first needed.
      bool failed = LoadScriptData() != 0 || LoadScriptFile(1) == 0;
      EXPECT_TRUE(failed);
      EXPECT_EQ(g_QuitFlag.load(), 1);
    }
  }
}

TEST_F(ScriptDataTest, NegativeLabelBucketIsRefused) {
  ScriptData data = MakeFixtureGame();
  mEnv.Write(BuildScriptDataFiles(data));
  // 256 buckets written into the label file, all 0 but one set to -3; the load must refuse the
  // file with a read report.
  std::array<int32_t, 256> buckets{};
  buckets[7] = -3;
  mEnv.Write({"qvbin\\qvl.qbn", BuildLabelFile(data.mLabels, &buckets)});
  ASSERT_EQ(CreateObjectTrees(), 0);
  EXPECT_NE(LoadScriptData(), 0);
  EXPECT_EQ(g_LastErrorText, ExpectedReport(kMsgCannotReadFile, {"qvbin\\qvl.qbn"}));
}

}  // namespace

namespace {

// Start-up builds the section key with the data keys, before any script file
// is read.
TEST(ScriptSectionKeyTest, DataKeysBuildTheSectionKey) {
  // The key is zeroed first, so a match shows that InitDataKeys wrote it.
  std::memset(g_ScriptSectionKey, 0, sizeof(g_ScriptSectionKey));
  InitDataKeys();
  uint8_t expected[4];
  // The expected key is built the same way from kScriptIdentifier, and its first byte is also
  // checked against a fixed value.
  MakeScriptSectionKey(kScriptIdentifier, expected);
  EXPECT_EQ(std::memcmp(g_ScriptSectionKey, expected, 4), 0);
  EXPECT_EQ(g_ScriptSectionKey[0], 0xBA);
}

}  // namespace
