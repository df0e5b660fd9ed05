/*
 * Tests for the debug log writer. Each test points g_ExeFolder at a temporary game folder, writes
 * through WriteDebugLog or LogEngineNotice, and reads the file back. ResetEngineState runs before
 * and after every test, so each starts at the first write of a fresh run. DialogRecorder captures
 * the message boxes, so tests can check that none appeared or that the expected warnings did.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_log.h"
#include "core/process_state.h"
#include "shell/engine_reset.h"
#include "shell/entry.h"
#include "support/dialog_recorder.h"
#include "support/temp_folder.h"

namespace {

class DebugLogTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    // The trailing slash lets the log's file name be appended directly to the folder.
    std::snprintf(g_ExeFolder, sizeof g_ExeFolder, "%s/", game.Path().c_str());
  }
  void TearDown() override { ResetEngineState(); }
  TempFolder game;
  DialogRecorder dialogs;
};

TEST_F(DebugLogTest, TheHeaderComesOnceBeforeTheFirstText) {
  game.WriteFile("debuglog.txt", "from an earlier run\n");
  // As the first write of the run, with erase-first set, this drops the earlier run's text and
  // puts the header before "value=42".
  int64_t first = WriteDebugLog("debuglog.txt", true, kDebugLogBudget, "value=%d", 42);
  int64_t second = WriteDebugLog("debuglog.txt", true, kDebugLogBudget, "text=%s", "abc");
  std::string log = game.ReadFile("debuglog.txt");
  // "//" and 76 dashes, the date line, the dashes again, then the texts.
  const std::string rule = "//" + std::string(76, '-') + "\n";
  const std::string dateLine = "//■00/00/00 time=00:00:00\n";
  // The exact total size fails first on any extra or missing text, before the substr checks below
  // index into the log.
  ASSERT_EQ(log.size(), rule.size() * 2 + dateLine.size() + std::string("value=42\ntext=abc\n").size()) << log;
  EXPECT_EQ(log.substr(0, rule.size()), rule);
  std::string date = log.substr(rule.size(), dateLine.size());
  for (size_t i = 0; i < dateLine.size(); ++i) {
    // A '0' in dateLine marks a position that may hold any digit; every other byte must match
    // exactly.
    bool digit = dateLine[i] == '0';
    EXPECT_TRUE(digit ? (date[i] >= '0' && date[i] <= '9') : date[i] == dateLine[i]) << date;
  }
  EXPECT_EQ(log.substr(rule.size() + dateLine.size()), rule + "value=42\ntext=abc\n");
  // first counts the header bytes as well as its own line; second is "text=abc" plus its newline,
  // 9 bytes.
  EXPECT_EQ(static_cast<size_t>(first + second), log.size()) << "each call returns what it appended";
  EXPECT_EQ(second, 9);
  EXPECT_TRUE(dialogs.mBoxes.empty());
}

TEST_F(DebugLogTest, EraseFirstActsOnlyOnTheFirstWriteOfARun) {
  game.WriteFile("debuglog.txt", "old\n");
  // The first write of the run has erase-first clear, so the old text stays; the erase-first on
  // the next call comes too late to act.
  WriteDebugLog("debuglog.txt", false, kDebugLogBudget, "a");
  EXPECT_EQ(game.ReadFile("debuglog.txt").rfind("old\n", 0), 0u) << "kept without erase-first";
  WriteDebugLog("debuglog.txt", true, kDebugLogBudget, "b");
  EXPECT_EQ(game.ReadFile("debuglog.txt").rfind("old\n", 0), 0u) << "erase-first after the first write does nothing";
}

// The engine's notices may write before the script does: the first write of
// a run starts the file afresh whoever makes it, and later ones append.
TEST_F(DebugLogTest, AnEngineNoticeWrittenFirstStartsTheRunsFile) {
  game.WriteFile("debuglog.txt", "from an earlier run\n");
  LogEngineNotice("notice %d", 1);
  // The script's erase-first comes after the notice already started the run's file, so it only
  // appends.
  WriteDebugLog(kDebugLogFileName, true, kDebugLogBudget, "script");
  LogEngineNotice("notice %d", 2);
  std::string log = game.ReadFile("debuglog.txt");
  EXPECT_EQ(log.find("earlier"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("//", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.find("notice 1")), "notice 1\nscript\nnotice 2\n");

  // A new run resets the first-write state, so the next notice erases the file again, whoever
  // writes it.
  ResetDebugLog();  // the next run
  LogEngineNotice("next run");
  log = game.ReadFile("debuglog.txt");
  EXPECT_EQ(log.find("script"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.find("next run")), "next run\n");
  EXPECT_TRUE(dialogs.mBoxes.empty());
}

// Engine notices and script lines written on several threads at once, as
// the sound thread, the movies and the script write them: each run's log
// holds one header, at its start, then every line written and nothing of
// the run before.
TEST_F(DebugLogTest, WritersOnSeveralThreadsLeaveOneHeaderAndEveryLine) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 6;
  constexpr int kRuns = 100;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    game.WriteFile("debuglog.txt", "from the run before\n");
    ResetDebugLog();
    std::atomic<int> ready{0};
    std::vector<std::thread> writers;
    std::vector<std::string> expected;
    for (int writer = 0; writer < kThreads; ++writer) {
      for (int line = 0; line < kLinesEach; ++line) {
        // Even sums of writer and line are notices and odd ones script lines, the same rule the
        // threads use below.
        bool notice = (writer + line) % 2 == 0;
        expected.push_back((notice ? "notice " : "script ") + std::to_string(writer) + "." + std::to_string(line));
      }
      writers.emplace_back([&ready, writer] {
        // All first writes come together.
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        for (int line = 0; line < kLinesEach; ++line) {
          if ((writer + line) % 2 == 0) {
            LogEngineNotice("notice %d.%d", writer, line);
          } else {
            WriteDebugLog(kDebugLogFileName, true, kDebugLogBudget, "script %d.%d", writer, line);
          }
        }
      });
    }
    for (std::thread& writer : writers) writer.join();

    std::string log = game.ReadFile("debuglog.txt");
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string rule = "//" + std::string(76, '-');
    ASSERT_GE(lines.size(), 3u) << log;
    EXPECT_EQ(lines[0], rule) << log;
    EXPECT_EQ(lines[1].rfind("//■", 0), 0u) << log;
    EXPECT_EQ(lines[2], rule) << log;
    std::vector<std::string> written(lines.begin() + 3, lines.end());
    // The threads interleave in no fixed order, so only the three header lines are checked in
    // place; the rest are compared as sorted sets.
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(written, expected) << log;
  }
  EXPECT_TRUE(dialogs.mBoxes.empty());
}

TEST_F(DebugLogTest, AnExhaustedBudgetAppendsAndShowsTheWarningEachTime) {
  // A budget of 0 or below counts as exhausted. The text is still appended, followed by the
  // warning, and a box is shown on each call.
  WriteDebugLog("debuglog.txt", false, 0, "x");
  WriteDebugLog("debuglog.txt", false, -5, "y");
  ASSERT_EQ(dialogs.mBoxes.size(), 2u);
  EXPECT_NE(dialogs.mBoxes[0].mText.find("log が 10MB を超えました。"), std::string::npos);
  EXPECT_NE(dialogs.mBoxes[0].mText.find("debuglog.txt を削除していただくか"), std::string::npos);
  std::string log = game.ReadFile("debuglog.txt");
  EXPECT_NE(log.find("x\nlog が 10MB"), std::string::npos);
  EXPECT_NE(log.find("y\nlog が 10MB"), std::string::npos);
}

TEST_F(DebugLogTest, AFormatFromAScriptCannotReadMissingArguments) {
  // Each missing argument prints as nothing, %d included, leaving "only" and three spaces. The
  // leading newline is the end of the header.
  WriteDebugLog("debuglog.txt", false, kDebugLogBudget, "%s %s %d %s", "only");
  std::string log = game.ReadFile("debuglog.txt");
  EXPECT_NE(log.find("\nonly   \n"), std::string::npos) << log;
}

TEST_F(DebugLogTest, AFileThatCannotBeOpenedIsSkipped) {
  std::snprintf(g_ExeFolder, sizeof g_ExeFolder, "%s/missing/", game.Path().c_str());
  // The folder does not exist, so the open fails and the call reports 0 bytes written.
  EXPECT_EQ(WriteDebugLog("debuglog.txt", false, kDebugLogBudget, "lost"), 0);
}

TEST_F(DebugLogTest, NothingIsWrittenWithoutAGameFolder) {
  // With an empty folder path nothing is opened, and no file appears in the game folder.
  g_ExeFolder[0] = '\0';
  EXPECT_EQ(WriteDebugLog("debuglog.txt", false, kDebugLogBudget, "lost"), 0);
  EXPECT_FALSE(game.Exists("debuglog.txt"));
}

}  // namespace
