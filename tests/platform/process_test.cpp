#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/termination_signals.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

TEST(ProcessTest, ChildrenGetTheirArgumentsUnsplitAndReportTheirExitCode) {
  TempFolder folder;
  ChildProcess child;
  ASSERT_TRUE(SpawnChildProcess({"sh", "-c", "test \"$1\" = 'two words' && exit 3", "sh", "two words"}, folder.Path(),
                                &child));
  EXPECT_EQ(WaitForChildProcess(&child), 3);

  ASSERT_TRUE(SpawnChildProcess({"sleep", "5"}, "", &child));
  int code = 0;
  EXPECT_FALSE(HasChildProcessEnded(&child, &code));
  KillChildProcess(&child);
  EXPECT_TRUE(HasChildProcessEnded(&child, &code));

  EXPECT_FALSE(SpawnChildProcess({"/nonexistent/program"}, "", &child));
}

TEST(ProcessTest, DetachedStartsReportWhetherTheProgramStarted) {
  TempFolder folder;
  EXPECT_TRUE(StartDetachedProcess({"sh", "-c", "echo started > marker", "sh"}, folder.Path()));
  EXPECT_FALSE(StartDetachedProcess({"/nonexistent/program"}, folder.Path()));
  EXPECT_TRUE(WaitUntil([&] { return folder.Exists("marker"); }, kWaitLimitMs));
}

// Nothing to open, or a file that does not exist: no program starts and the
// open, waiting or not, answers false at once.
TEST(ProcessTest, DesktopOpensOfNothingFail) {
  TempFolder folder;
  EXPECT_FALSE(OpenWithDesktopDefault(""));
  EXPECT_FALSE(OpenWithDesktopDefaultAndWait(""));
  EXPECT_FALSE(OpenWithDesktopDefault(folder.Path() + "/missing.txt"));
  EXPECT_FALSE(OpenWithDesktopDefaultAndWait(folder.Path() + "/missing.txt"));
}

// A termination signal that came before the handlers went still ends a wait
// for a started program that begins afterwards (a thread still finishing its
// work while the program ends): the wait gives up at once and the program
// is left running.
TEST(ProcessTest, AWaitThatBeginsOnceTheProgramIsEndingEndsAtOnce) {
  ChildProcess child;
  ASSERT_TRUE(SpawnChildProcess({"sleep", "5"}, "", &child));
  WatchTerminationSignals();
  raise(SIGTERM);
  StopWatchingTerminationSignals();
  ASSERT_TRUE(TakeTerminationRequest()) << "the signal was not noted";
  bool ended = WaitForChildProcessOrTermination(&child);
  EXPECT_FALSE(ended) << "the wait went on to the program's end";
  EXPECT_FALSE(HasChildProcessEnded(&child, nullptr)) << "the started program did not stay";
  KillChildProcess(&child);
  // This request is not a later run's (the installation forgets it).
  WatchTerminationSignals();
  StopWatchingTerminationSignals();
}

bool RecordDetachedStart(void* starts, const std::vector<std::string>&) {
  ++*static_cast<int*>(starts);
  return true;
}

bool RecordDesktopOpen(void* opens, const std::string&, bool) {
  ++*static_cast<int*>(opens);
  return true;
}

// Once the program has been told to end it starts nothing more: no child,
// no program of its own, no document in the desktop's program.
TEST(ProcessTest, NothingStartsOnceTheProgramIsEnding) {
  TempFolder folder;
  int detachedStarts = 0;
  int desktopOpens = 0;
  SetDetachedStartHook(RecordDetachedStart, &detachedStarts);
  SetDesktopOpenHook(RecordDesktopOpen, &desktopOpens);
  WatchTerminationSignals();
  raise(SIGTERM);
  StopWatchingTerminationSignals();
  ASSERT_TRUE(TakeTerminationRequest()) << "the signal was not noted";
  ChildProcess child;
  EXPECT_FALSE(SpawnChildProcess({"sh", "-c", "touch marker"}, folder.Path(), &child));
  EXPECT_FALSE(StartDetachedProcess({"sh", "-c", "touch marker"}, folder.Path()));
  EXPECT_FALSE(OpenWithDesktopDefault(folder.Path()));
  EXPECT_FALSE(OpenWithDesktopDefaultAndWait(folder.Path()));
  EXPECT_EQ(detachedStarts, 0);
  EXPECT_EQ(desktopOpens, 0);
  usleep(200000);
  EXPECT_FALSE(folder.Exists("marker"));
  SetDetachedStartHook(nullptr, nullptr);
  SetDesktopOpenHook(nullptr, nullptr);
  // This request is not a later run's (the installation forgets it).
  WatchTerminationSignals();
  StopWatchingTerminationSignals();
}

}  // namespace
