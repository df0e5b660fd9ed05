#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "support/environment_guard.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

// The runtime folder and the shared temporary folder as the test chooses
// them: nothing goes to the user's own.
class InstanceLockTest : public testing::Test {
 protected:
  void SetUp() override {
    environment.Set("XDG_RUNTIME_DIR", runtime.Path());
    environment.Set("TMPDIR", shared.Path());
  }
  std::string PrivateFolder() const { return shared.Path() + "/orvane-" + std::to_string(getuid()); }
  TempFolder runtime{false};
  TempFolder shared{false};
  EnvironmentGuard environment;
};

TEST_F(InstanceLockTest, ASecondHolderOfANameIsRefusedUntilTheFirstLetsGo) {
  InstanceLock first;
  InstanceLock second;
  ASSERT_EQ(CreateInstanceLock(":games:one:orvane", &first), InstanceLockResult::Created);
  EXPECT_EQ(CreateInstanceLock(":games:one:orvane", &second), InstanceLockResult::AlreadyHeld);
  EXPECT_EQ(CreateInstanceLock(":games:two:orvane", &second), InstanceLockResult::Created);
  ReleaseInstanceLock(&second);
  ReleaseInstanceLock(&first);
  ReleaseInstanceLock(&first);  // a second release does nothing
  EXPECT_EQ(CreateInstanceLock(":games:one:orvane", &second), InstanceLockResult::Created);
  ReleaseInstanceLock(&second);
}

// A lock another holder keeps is waited for: taken once it is let go, or
// reported held when the wait runs out.
TEST_F(InstanceLockTest, WaitingForALockTakesItWhenItIsLetGoOrGivesUpAtTheLimit) {
  InstanceLock holder;
  InstanceLock waiter;
  ASSERT_EQ(CreateInstanceLock("orvane1", &holder), InstanceLockResult::Created);
  std::thread releaser([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReleaseInstanceLock(&holder);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForInstanceLock("orvane1", &waiter, kWaitLimitMs), InstanceLockResult::Created);
  auto waited = std::chrono::steady_clock::now() - start;
  releaser.join();
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  // Taken when let go, long before the limit (a loaded machine may hold the
  // holder up some time).
  EXPECT_LT(waited, std::chrono::milliseconds(kWaitLimitMs / 2));
  EXPECT_TRUE(IsInstanceLockHeld(waiter));

  InstanceLock late;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForInstanceLock("orvane1", &late, 150), InstanceLockResult::AlreadyHeld);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_FALSE(IsInstanceLockHeld(late));
  EXPECT_EQ(WaitForInstanceLock("orvane2", &late, 0), InstanceLockResult::Created) << "a free lock at once";
  ReleaseInstanceLock(&late);
  ReleaseInstanceLock(&waiter);
}

// A runtime folder that takes no lock: it is root's and open to all, and the
// process file system takes no new files, not even from root (who could
// write any folder of the test's).
constexpr const char* kUnwritableRuntime = "/proc";

// A runtime folder that takes no lock, so that locks go to the private
// folder in the shared temporary folder.
class LockFallbackTest : public InstanceLockTest {
 protected:
  void SetUp() override {
    InstanceLockTest::SetUp();
    environment.Set("XDG_RUNTIME_DIR", kUnwritableRuntime);
  }
};

// Where the runtime folder takes no lock, the user's private folder in the
// shared temporary folder does; copies meet there as they would have in the
// runtime folder.
TEST_F(LockFallbackTest, ALockTheRuntimeFolderCannotTakeIsMadeInThePrivateTemporaryFolder) {
  InstanceLock first;
  InstanceLock second;
  ASSERT_EQ(CreateInstanceLock("orvane1", &first), InstanceLockResult::Created);
  EXPECT_EQ(CreateInstanceLock("orvane1", &second), InstanceLockResult::AlreadyHeld);
  struct stat info {};
  ASSERT_EQ(lstat(PrivateFolder().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "closed to others";
  ReleaseInstanceLock(&first);
  EXPECT_EQ(WaitForInstanceLock("orvane1", &second, 1000), InstanceLockResult::Created);
  ReleaseInstanceLock(&second);
}

// A private folder that another user may have made first is not used: the
// lock then fails with each place tried and the system's reason.
TEST_F(LockFallbackTest, AFolderThatIsNotTheUsersOwnAndClosedIsNotUsed) {
  struct Case {
    const char* mName;
    std::function<bool(const std::string&)> mMake;
    const char* mReason;
  };
  const Case cases[] = {
      {"open to others",
       [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 0777) == 0; },
       "it is open to other users"},
      {"a file", [](const std::string& path) { return close(open(path.c_str(), O_CREAT | O_WRONLY, 0600)) == 0; },
       "not a folder"},
      {"a link to a folder",
       [this](const std::string& path) {
         return mkdir((shared.Path() + "/elsewhere").c_str(), 0700) == 0 && symlink("elsewhere", path.c_str()) == 0;
       },
       "not a folder"},
      {"another user's",
       [](const std::string& path) {
         // Only root can give a folder away.
         return getuid() == 0 && mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), 65534, 65534) == 0;
       },
       "it belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    std::filesystem::remove_all(shared.Path() + "/elsewhere");
    std::filesystem::remove_all(PrivateFolder());
    if (!c.mMake(PrivateFolder())) {
      ASSERT_STREQ(c.mName, "another user's") << "the folder could not be made";
      continue;
    }
    InstanceLock lock;
    std::string why;
    EXPECT_EQ(CreateInstanceLock("orvane1", &lock, &why), InstanceLockResult::Failed);
    EXPECT_FALSE(IsInstanceLockHeld(lock));
    EXPECT_NE(why.find(std::string(kUnwritableRuntime) + ": "), std::string::npos) << why;
    EXPECT_NE(why.find(PrivateFolder() + ": " + c.mReason), std::string::npos) << why;
    std::string elsewhere = shared.Path() + "/elsewhere";
    EXPECT_TRUE(!std::filesystem::exists(elsewhere) || std::filesystem::is_empty(elsewhere))
        << "nothing is made through a link";
  }
}

// The lock's file is opened without following a link: a link put in its
// place, to a file that exists or to none, is refused in either folder, and
// nothing is made or locked where it points.
TEST_F(InstanceLockTest, ALinkInPlaceOfTheLockFileIsRefused) {
  const std::string name = ":games:one:orvane";
  const std::string file = GetInstanceLockFileName(name);
  const std::string target = runtime.Path() + "/target";
  ASSERT_EQ(mkdir(PrivateFolder().c_str(), 0700), 0);
  struct Case {
    const char* mName;
    bool mTargetExists;
  };
  for (const Case& c : {Case{"to a missing file", false}, Case{"to an existing file", true}}) {
    SCOPED_TRACE(c.mName);
    std::filesystem::remove(target);
    if (c.mTargetExists) runtime.WriteFile("target", "kept");
    for (const std::string& folder : {runtime.Path(), PrivateFolder()}) {
      std::filesystem::remove(folder + "/" + file);
      ASSERT_EQ(symlink(target.c_str(), (folder + "/" + file).c_str()), 0);
    }
    InstanceLock lock;
    std::string why;
    EXPECT_EQ(CreateInstanceLock(name, &lock, &why), InstanceLockResult::Failed);
    EXPECT_FALSE(IsInstanceLockHeld(lock));
    for (const std::string& folder : {runtime.Path(), PrivateFolder()}) {
      EXPECT_NE(why.find(folder + "/" + file + ": " + std::strerror(ELOOP)), std::string::npos) << why;
    }
    EXPECT_EQ(std::filesystem::exists(target), c.mTargetExists) << "nothing is made through a link";
    if (c.mTargetExists) {
      EXPECT_EQ(runtime.ReadFile("target"), "kept");
      int probe = open(target.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0) << "nothing is locked through a link";
      close(probe);
    }
    ReleaseInstanceLock(&lock);
  }
}

// Put in place by OpenSessionFile's hook between a folder's check and the
// opening of the lock file in it: the checked folder moved aside and, at its
// path, a link to another folder of the user's. Once.
struct FolderSwap {
  std::string mFolder;
  std::string mElsewhere;
  bool mSwapped = false;
};

std::string CheckedFolderMovedTo(const std::string& folder) { return folder + "-checked"; }

void SwapCheckedFolderForALink(void* context, const std::string& folder) {
  auto* swap = static_cast<FolderSwap*>(context);
  if (swap->mSwapped || folder != swap->mFolder) return;
  swap->mSwapped = rename(folder.c_str(), CheckedFolderMovedTo(folder).c_str()) == 0 &&
                   symlink(swap->mElsewhere.c_str(), folder.c_str()) == 0;
}

// The lock file is made through the handle its folder was checked through:
// a folder swapped for a link after the check, in either place, does not
// lead the file to where the link points; the lock is the file in the folder
// that was checked.
TEST_F(InstanceLockTest, AFolderSwappedAfterItsCheckDoesNotLeadTheLockFileElsewhere) {
  struct Case {
    const char* mWhat;
    bool mRuntimeFolder;  // else the private temporary folder
  };
  const std::string name = ":games:one:orvane";
  const std::string elsewhere = shared.Path() + "/elsewhere";
  for (const Case& c : {Case{"the runtime folder", true}, Case{"the private temporary folder", false}}) {
    SCOPED_TRACE(c.mWhat);
    FolderSwap swap{c.mRuntimeFolder ? runtime.Path() + "/session" : PrivateFolder(), elsewhere};
    if (c.mRuntimeFolder) {
      ASSERT_EQ(mkdir(swap.mFolder.c_str(), 0700), 0);
      environment.Set("XDG_RUNTIME_DIR", swap.mFolder);
    } else {
      environment.Set("XDG_RUNTIME_DIR", kUnwritableRuntime);
    }
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    SetSessionFolderCheckedHook(SwapCheckedFolderForALink, &swap);
    InstanceLock lock;
    std::string why;
    InstanceLockResult result = CreateInstanceLock(name, &lock, &why);
    SetSessionFolderCheckedHook(nullptr, nullptr);
    ASSERT_TRUE(swap.mSwapped) << "the folder was not swapped";
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing is made through the swapped path";
    EXPECT_EQ(result, InstanceLockResult::Created) << why;
    struct stat held {};
    struct stat checked {};
    const std::string checkedFile = CheckedFolderMovedTo(swap.mFolder) + "/" + GetInstanceLockFileName(name);
    const bool heldKnown = fstat(lock.mFile, &held) == 0;
    const bool checkedKnown = stat(checkedFile.c_str(), &checked) == 0;
    EXPECT_TRUE(checkedKnown) << "no lock file in the checked folder: " << checkedFile;
    EXPECT_TRUE(heldKnown && checkedKnown && held.st_ino == checked.st_ino && held.st_dev == checked.st_dev)
        << "the lock is the checked folder's file";
    ReleaseInstanceLock(&lock);
    for (const std::string& path : {swap.mFolder, CheckedFolderMovedTo(swap.mFolder), elsewhere}) {
      std::filesystem::remove_all(path);
    }
  }
}

// The private folder and the lock file get the owner's rights whatever the
// umask, and a private folder of the user's that lost them gets them back:
// a folder or file nobody can open would fail every later launch until it
// was deleted by hand.
TEST_F(LockFallbackTest, TheOwnerKeepsTheRightsToThePrivateFolderAndTheLockFile) {
  struct Case {
    const char* mName;
    mode_t mUmask;
    int mModeBefore;  // the folder's mode before the lock; -1: no folder
  };
  const Case cases[] = {
      {"made under umask 0777", 0777, -1},
      {"made under umask 0377", 0377, -1},
      {"left with no rights", 0022, 0000},
      {"left with only the right to enter", 0022, 0100},
  };
  const std::string lockFile = PrivateFolder() + "/" + GetInstanceLockFileName("orvane1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    std::filesystem::remove_all(PrivateFolder());
    if (c.mModeBefore >= 0) {
      ASSERT_EQ(mkdir(PrivateFolder().c_str(), 0700), 0);
      ASSERT_EQ(chmod(PrivateFolder().c_str(), static_cast<mode_t>(c.mModeBefore)), 0);
    }
    mode_t previous = umask(c.mUmask);
    InstanceLock lock;
    std::string why;
    InstanceLockResult result = CreateInstanceLock("orvane1", &lock, &why);
    umask(previous);
    EXPECT_EQ(result, InstanceLockResult::Created) << why;
    struct stat info {};
    ASSERT_EQ(stat(PrivateFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(lockFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ReleaseInstanceLock(&lock);
  }
}

// A TMPDIR whose path leaves no room for the private folder is passed over
// as any unusable one: the lock goes to the private folder in /tmp.
TEST_F(LockFallbackTest, ATemporaryFolderTooLongForAPathGivesWayToTmp) {
  // Still a folder the system can name, but not with the private folder
  // under it.
  std::string deep = shared.Path();
  const size_t length = PATH_MAX - 4;
  while (deep.size() < length) {
    size_t left = length - deep.size();
    deep += "/" + std::string(left > 250 ? 200 : left - 1, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep.size();
  }
  environment.Set("TMPDIR", deep);
  const std::string name = "orvane-test:a temporary folder too long";
  const std::string tmpFolder = "/tmp/orvane-" + std::to_string(getuid());
  bool madeHere = !std::filesystem::exists(tmpFolder);
  InstanceLock lock;
  std::string why;
  ASSERT_EQ(CreateInstanceLock(name, &lock, &why), InstanceLockResult::Created) << why;
  struct stat held {};
  struct stat found {};
  std::string lockFile = tmpFolder + "/" + GetInstanceLockFileName(name);
  EXPECT_EQ(fstat(lock.mFile, &held), 0);
  EXPECT_EQ(stat(lockFile.c_str(), &found), 0);
  EXPECT_TRUE(held.st_ino == found.st_ino && held.st_dev == found.st_dev) << "the lock is the file in /tmp";
  ReleaseInstanceLock(&lock);
  std::filesystem::remove(lockFile);
  if (madeHere) rmdir(tmpFolder.c_str());
}

// Runs a fixture's set-up and tear-down as a test does, without a test.
template <typename Fixture>
void RunFixture() {
  struct Probe : Fixture {
    void TestBody() override {}
    void Cycle() {
      this->SetUp();
      this->TearDown();
    }
  } probe;
  probe.Cycle();
}

// The fixtures change where locks go for their own tests only: a later test
// of the same process finds each variable as it was, set or not.
TEST(LockFixtureTest, TheFixturesPutTheEnvironmentBack) {
  const char* const names[] = {"XDG_RUNTIME_DIR", "TMPDIR"};
  const std::pair<const char*, void (*)()> fixtures[] = {{"InstanceLockTest", RunFixture<InstanceLockTest>},
                                                         {"LockFallbackTest", RunFixture<LockFallbackTest>}};
  // Set before, to a folder the fixtures' temporary folders can go in.
  for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional<std::string>("/tmp")}) {
    SCOPED_TRACE(before.value_or("unset"));
    EnvironmentGuard outer;
    for (const char* name : names) before ? outer.Set(name, *before) : outer.Unset(name);
    for (const auto& [fixtureName, runFixture] : fixtures) {
      SCOPED_TRACE(fixtureName);
      runFixture();
      for (const char* name : names) {
        const char* now = std::getenv(name);
        EXPECT_EQ(now != nullptr ? std::optional<std::string>(now) : std::nullopt, before) << name;
      }
      // A folder left in TMPDIR may be gone: the next fixture could not start.
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(InstanceLockTest, AnActivationRequestReachesTheWindowOfThatClassOnly) {
  int listener = OpenActivationListener(":games:one:orvane");
  ASSERT_GE(listener, 0);
  EXPECT_FALSE(TakeActivationRequest(listener));
  EXPECT_FALSE(SendActivationRequest(":games:two:orvane"));
  EXPECT_TRUE(SendActivationRequest(":games:one:orvane"));
  EXPECT_TRUE(SendActivationRequest(":games:one:orvane"));
  EXPECT_TRUE(TakeActivationRequest(listener));
  EXPECT_FALSE(TakeActivationRequest(listener)) << "requests are taken together";
  CloseActivationListener(listener);
  EXPECT_FALSE(SendActivationRequest(":games:one:orvane"));
}

}  // namespace
