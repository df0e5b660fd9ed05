// GTK's part in the video's end.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/gtk_lock.h"
#include "platform/window.h"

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

}  // namespace
