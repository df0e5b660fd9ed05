// The window thread's trap of X errors beside other connections of the
// process: a box's toolkit talks to the server on a connection of its own,
// on another thread, and sets the process's error handler for itself.
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/x11_handles.h"
#include "support/x11_session.h"

namespace {

// A resource no client made: freeing it is an error.
constexpr XID kNoSuchPixmap = 0x7ffffff;

std::atomic<int> g_othersErrors{0};
int CountOthersError(Display*, XErrorEvent*) {
  g_othersErrors.fetch_add(1);
  return 0;
}
int ToolkitsHandler(Display*, XErrorEvent*) { return 0; }

class X11ErrorTrapTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why)) GTEST_SKIP() << why;
    own = XOpenDisplay(x11.DisplayName().c_str());
    other = XOpenDisplay(x11.DisplayName().c_str());
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    g_othersErrors.store(0);
    before = XSetErrorHandler(CountOthersError);
  }
  void TearDown() override {
    if (before != nullptr) XSetErrorHandler(before);
    if (own != nullptr) XCloseDisplay(own);
    if (other != nullptr) XCloseDisplay(other);
  }

  X11Session x11;
  Display* own = nullptr;
  Display* other = nullptr;
  XErrorHandler before = nullptr;
};

TEST_F(X11ErrorTrapTest, CountsItsOwnConnectionsErrorsAndPassesAnothersOn) {
  {
    X11ErrorTrap trap(own);
    std::thread([&] {
      XFreePixmap(other, kNoSuchPixmap);
      XSync(other, False);
    }).join();
    EXPECT_FALSE(trap.Failed()) << "another connection's error was taken for the trap's";
    EXPECT_EQ(g_othersErrors.load(), 1) << "another connection's error did not reach the handler it had";
    XFreePixmap(own, kNoSuchPixmap);
    EXPECT_TRUE(trap.Failed());
    EXPECT_EQ(g_othersErrors.load(), 1);
  }
  EXPECT_EQ(XSetErrorHandler(CountOthersError), CountOthersError) << "the handler before the trap is not back";
}

TEST_F(X11ErrorTrapTest, AHandlerPutInWhileTheTrapLivesStays) {
  {
    X11ErrorTrap trap(own);
    XSetErrorHandler(ToolkitsHandler);
  }
  EXPECT_EQ(XSetErrorHandler(CountOthersError), ToolkitsHandler) << "the trap's end took the toolkit's handler out";
}

}  // namespace
