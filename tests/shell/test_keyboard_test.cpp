// The keyboard of the tests' private X servers (Xvfb, and Xorg with its dummy
// driver) and keys typed on it as a person types them, on a loaded machine.
// A key held down is one press however long it stays down: a test may be
// held up between a key's press and its release far past a desktop's repeat
// delay, and a server that repeated the key would type it many times (one
// Ctrl+V pasting again and again). A key held while the test pumps a
// program stays down until the program has had it, however slowly it runs.
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "support/x11_session.h"

namespace {

// A window of the test's own that has the keyboard, on a connection of its
// own: it hears the keys typed on the server.
class KeyListener {
 public:
  explicit KeyListener(const std::string& displayName) : mDisplay(XOpenDisplay(displayName.c_str())) {
    if (mDisplay == nullptr) return;
    mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(mDisplay, mWindow, KeyPressMask | KeyReleaseMask);
    XMapWindow(mDisplay, mWindow);
    XSync(mDisplay, False);
    XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    XSync(mDisplay, False);
  }
  ~KeyListener() {
    if (mDisplay == nullptr) return;
    XDestroyWindow(mDisplay, mWindow);
    XCloseDisplay(mDisplay);
  }
  KeyListener(const KeyListener&) = delete;
  KeyListener& operator=(const KeyListener&) = delete;

  Display* Connection() const { return mDisplay; }
  // Takes in the events that have come, without waiting; true when one
  // came.
  bool TakeEvents() {
    bool came = false;
    while (XPending(mDisplay) > 0) {
      XEvent event{};
      XNextEvent(mDisplay, &event);
      if (event.type == KeyPress) {
        ++mPresses;
        mDown = true;
      } else if (event.type == KeyRelease) {
        mDown = false;
      }
      came = true;
    }
    return came;
  }
  // Waits until no event has come for a while (at most `limitMs`).
  void TakeEventsUntilQuiet(uint32_t limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline &&
           std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(300)) {
      if (TakeEvents()) quietSince = std::chrono::steady_clock::now();
      pollfd waiting{ConnectionNumber(mDisplay), POLLIN, 0};
      poll(&waiting, 1, 20);
    }
  }
  int Presses() const { return mPresses; }
  bool Down() const { return mDown; }

 private:
  Display* mDisplay;
  Window mWindow = 0;
  int mPresses = 0;
  bool mDown = false;
};

struct ServerCase {
  const char* mName;
  bool mDisplayModes;  // Xorg with its dummy driver, not Xvfb
};

void PrintTo(const ServerCase& entry, std::ostream* out) { *out << entry.mName; }

class TestKeyboardTest : public testing::TestWithParam<ServerCase> {
 protected:
  void SetUp() override {
    std::string why;
    bool started = GetParam().mDisplayModes ? x11.StartWithDisplayModes(&why) : x11.Start(&why);
    if (!started) GTEST_SKIP() << why;
  }

  X11Session x11;
};

TEST_P(TestKeyboardTest, AKeyHeldForASecondIsOnePress) {
  KeyListener listener(x11.DisplayName());
  Display* display = listener.Connection();
  ASSERT_NE(display, nullptr);
  const KeyCode key = XKeysymToKeycode(display, XK_a);
  ASSERT_NE(key, 0);
  XTestFakeKeyEvent(display, key, True, 0);
  XSync(display, False);
  // Longer than the repeat delay a server starts with (660 ms).
  std::this_thread::sleep_for(std::chrono::seconds(1));
  XTestFakeKeyEvent(display, key, False, 0);
  XSync(display, False);
  listener.TakeEventsUntilQuiet(kWaitLimitMs);
  EXPECT_EQ(listener.Presses(), 1) << "the server repeated the held key";
  EXPECT_FALSE(listener.Down()) << "the key's release never came";
}

// A program pumped in the test's thread while the key is held, which samples
// its keyboard at the start of each pass and takes in the server's events
// at its end, as the program's loop does; each pass outlasts the hold.
TEST_P(TestKeyboardTest, AKeyStaysDownUntilASlowProgramPumpedMeanwhileSawIt) {
  KeyListener listener(x11.DisplayName());
  ASSERT_NE(listener.Connection(), nullptr);
  bool sampledDown = false;
  x11.PressKeys({XK_a}, [&] {
    sampledDown = sampledDown || listener.Down();
    std::this_thread::sleep_for(std::chrono::milliseconds(X11Session::kKeyHoldMs + 50));
    listener.TakeEvents();
  });
  listener.TakeEventsUntilQuiet(kWaitLimitMs);
  EXPECT_TRUE(sampledDown) << "the key went up before the program sampled it";
  EXPECT_EQ(listener.Presses(), 1);
}

// A program elsewhere that takes the key in only well after the hold of a
// typed key (its frames held up by a loaded machine): the key stays down
// until it has, and then goes up.
TEST_P(TestKeyboardTest, AKeyPressedUntilAProgramTookItStaysDownUntilThen) {
  KeyListener listener(x11.DisplayName());
  ASSERT_NE(listener.Connection(), nullptr);
  std::chrono::steady_clock::time_point downSince{};
  bool taken = x11.PressKeysUntil(
      {XK_a},
      [&] {
        bool wasDown = listener.Down();
        listener.TakeEvents();
        if (!listener.Down()) return false;
        if (!wasDown) downSince = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - downSince > std::chrono::milliseconds(4 * X11Session::kKeyHoldMs);
      },
      kWaitLimitMs);
  listener.TakeEventsUntilQuiet(kWaitLimitMs);
  EXPECT_TRUE(taken) << "the key went up before the program took it";
  EXPECT_EQ(listener.Presses(), 1);
  EXPECT_FALSE(listener.Down()) << "the key stayed down";
}

const ServerCase kServers[] = {
    {"Xvfb", false},
    {"XorgDummy", true},
};

INSTANTIATE_TEST_SUITE_P(Servers, TestKeyboardTest, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<ServerCase>& info) { return info.param.mName; });

}  // namespace
