// GTK's part in the video's end.
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk_lock.h"
#include "platform/gtk_session.h"
#include "platform/window.h"
#include "support/x11_session.h"

namespace {

// The video ends while another thread shows a dialog (the sound thread's
// box when the script ends the game): the end goes on without waiting for
// an answer nobody may give.
TEST(GtkSessionTest, TheVideosEndDoesNotWaitForADialogOnAnotherThread) {
  std::promise<void> holding;
  std::promise<void> answered;
  std::thread dialog([&] {
    std::lock_guard<std::recursive_mutex> gtk(GtkLock());
    holding.set_value();
    answered.get_future().wait();
  });
  holding.get_future().wait();
  std::future<void> ended = std::async(std::launch::async, QuitPlatformVideo);
  bool wentOn = ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  answered.set_value();
  dialog.join();
  ended.wait();
  EXPECT_TRUE(wentOn) << "the video's end waited for the dialog";
}

// The shared objects loaded in this process, by path.
std::set<std::string> LoadedModules() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::set<std::string>*>(found)->insert(info->dlpi_name);
        }
        return 0;
      },
      &names);
  return names;
}

// GTK's display brings libraries of its own (the GL driver, with which it
// chooses its visuals). Its close leaves them loaded: a library unloaded
// before the process ends takes the references to the blocks it keeps with
// it, and a leak checker at the exit reports those blocks against a module
// it can no longer name.
TEST(GtkSessionTest, ClosingTheDisplayLeavesTheLibrariesItBroughtLoaded) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  {
    std::lock_guard<std::recursive_mutex> gtk(GtkLock());
    ASSERT_TRUE(StartGtkFor(nullptr));
  }
  std::set<std::string> open = LoadedModules();
  ReleaseGtkDisplay();
  std::set<std::string> closed = LoadedModules();
  std::vector<std::string> unloaded;
  std::set_difference(open.begin(), open.end(), closed.begin(), closed.end(), std::back_inserter(unloaded));
  EXPECT_EQ(unloaded, std::vector<std::string>{});
}

}  // namespace
