#pragma once
// The engine's windows on a private X server (Xvfb) inside the test process:
// while a session runs, the video system starts on SDL's X11 driver on that
// server, and a connection of the test's own reads back what the server
// stores (stacking order, window properties, shapes, the pointer, the
// cursor). Without a session the tests keep the offscreen driver.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"

struct PlatformWindow;

class X11Session {
 public:
  X11Session() = default;
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;
  ~X11Session() { Stop(); }

  // False with the reason when Xvfb is missing or does not start. Resets the
  // engine so that the next window is made on the server. `screen` is the
  // server's one screen, WIDTHxHEIGHTxDEPTH.
  bool Start(std::string* why, const char* screen = "800x600x24");
  // The same on Xorg with its dummy driver, whose monitor (1920x1080) has
  // several display modes (StartModeSettingDisplay).
  bool StartWithDisplayModes(std::string* why);
  // openbox on the session's server, managing it until Stop; false with the
  // reason when it cannot be started.
  bool StartWindowManager(std::string* why);
  // Resets the engine (its windows and video go first), closes the test's
  // connection, ends the server and gives the offscreen driver back.
  void Stop();
  const std::string& DisplayName() const { return mDisplay.mName; }

  // The X window behind an engine window; 0 for none.
  static uint64_t XWindowOf(PlatformWindow* window);
  // The root's children from the bottom of the stack to the top.
  std::vector<uint64_t> StackingOrder();
  // The programs' top-level windows from the bottom of the stack to the
  // top: the window manager's list of the windows it manages, in their
  // stacking order (_NET_CLIENT_LIST_STACKING), while one runs; the root's
  // children otherwise.
  std::vector<uint64_t> WindowStacking();
  // The atoms of a window's _NET_WM_STATE or _NET_WM_WINDOW_TYPE, by name.
  std::vector<std::string> AtomList(uint64_t window, const char* property);
  // A UTF-8 text property (such as _NET_WM_NAME); "" when it is absent.
  std::string TextProperty(uint64_t window, const char* property);
  // The name of the type a property is stored with (a text property's
  // encoding: STRING, UTF8_STRING, COMPOUND_TEXT); "" when it is absent.
  std::string PropertyType(uint64_t window, const char* property);
  // A property of 32-bit items of any type (such as _MOTIF_WM_HINTS).
  std::vector<long> LongsProperty(uint64_t window, const char* property);
  // The input focus to a window, as a window manager gives it.
  void FocusWindow(uint64_t window);
  // The window that has the input focus; 0 for none (1 follows the pointer).
  uint64_t FocusedWindow();
  // True when `window` is `ancestor` or lies inside it (a toolkit may give
  // the keyboard to a window of its own inside its top-level window).
  bool IsWithin(uint64_t window, uint64_t ancestor);
  // Asks the window manager to activate the window (raise it and give it
  // the keyboard), as a task bar does.
  void ActivateWindow(uint64_t window);
  // Raises the window to the top of the stack, as a program raises its own
  // window where no window manager runs.
  void RaiseWindow(uint64_t window);
  // Waits until the window manager has acted on all that reached it so far
  // (a new window framed and given the keyboard, a key it takes, a click),
  // as a person sees the desktop answer before the next step: it answers a
  // request sent now in its turn. `whileWaiting` runs over and over
  // meanwhile (an engine in the test's thread is pumped). True at once
  // without a window manager; false when it has not answered by the limit.
  bool WaitForWindowManager(uint32_t limitMs, const std::function<void()>& whileWaiting = {});
  // Keys typed as a player types them (XTest): pressed in turn, each held
  // kKeyHoldMs before the next goes down, then let go in reverse. A program
  // samples its keyboard once a frame, so a shorter tap may fall between two
  // samples. `whileHeld` runs over and over meanwhile (a few times at least,
  // however long each run takes): an engine that runs in the test's own
  // thread must be pumped there to take the keys in while they are held.
  // Without it the test only waits.
  // A keysym that no key of the keyboard types (a Japanese character's,
  // 0x1000000 + its code point) is given a spare key first, as a person's
  // keyboard layout would have one.
  static constexpr uint32_t kKeyHoldMs = 150;
  void PressKeys(const std::vector<unsigned long>& keysyms, const std::function<void()>& whileHeld = {});
  // The same, the last key held until `done` holds (at most limitMs): a
  // program elsewhere that samples its keyboard once a frame has taken the
  // keys in, however long a loaded machine holds its frames up. False when
  // `done` never held.
  bool PressKeysUntil(const std::vector<unsigned long>& keysyms, const std::function<bool()>& done, uint32_t limitMs);
  // The key that types `keysym` types `typed` from now on, as a keyboard
  // layout of another country has it (the right Alt key as AltGr).
  void RetypeKey(unsigned long keysym, unsigned long typed);
  // The keysym that types a character (its Unicode code point).
  static unsigned long CharacterKeysym(uint32_t codePoint) { return 0x1000000UL + codePoint; }
  // A click of a button (the first unless told: 3 is the right one) at a
  // point of the screen, held as long as a key; the pointer stays there.
  void ClickAt(int x, int y, const std::function<void()>& whileHeld = {}, unsigned button = 1);
  // A button pressed, or let go, where the pointer is: a hand that holds it
  // while it does something else.
  void PressButton(unsigned button, bool down);
  // The first button pressed at one point of the screen and held as long as
  // a key, the pointer moved to another in small steps, held there as long
  // again, and let go: a drag as a hand makes it.
  void DragFromTo(int fromX, int fromY, int toX, int toY, const std::function<void()>& whileHeld = {});
  // The size of the display mode the screen's monitor shows (RandR), as
  // WIDTHxHEIGHT; "" when there is none.
  std::string MonitorMode();
  // Moves the pointer to a point of the screen as a mouse does (an XTest
  // device event: a warp would not reach what the program reads of the
  // pointer).
  void MovePointerTo(int x, int y);
  // Asks the window manager to minimise the window, as a task bar does.
  void Iconify(uint64_t window);
  // The urgency hint of WM_HINTS (what a request for attention sets).
  bool IsUrgent(uint64_t window);
  // Pumps the engine's messages once, as the message loop does (it ends a
  // request for attention whose time is over), then reads the urgency hint.
  bool IsUrgentAfterPump(uint64_t window);
  bool IsMapped(uint64_t window);
  // What the program that made `window` keeps on the server, counted by
  // kind (the server's names: "WINDOW", "COLORMAP", "PIXMAP", "GC", ...);
  // empty when the server cannot tell (no X-Resource extension).
  std::map<std::string, int> ClientResources(uint64_t window);
  // A mapped window anywhere in the tree (under a window manager's frame too)
  // whose _NET_WM_NAME is `name`; 0 for none.
  uint64_t FindMappedWindowNamed(const std::string& name);
  // Every such window (a box may bear its game window's title).
  std::vector<uint64_t> FindMappedWindowsNamed(const std::string& name);
  // Asks the window to close (WM_DELETE_WINDOW), as a window manager's close
  // box does.
  void SendCloseRequest(uint64_t window);
  // Asks the window manager to close the window (_NET_CLOSE_WINDOW), as a
  // task bar's close does; the window manager acts as for its own close box.
  void AskWindowManagerToClose(uint64_t window);
  // The window's place on the screen (its top-left corner in the root's
  // coordinates) and its size: x, y, width, height; empty when it is gone.
  std::vector<int> Geometry(uint64_t window);
  // The bounding shape as (x, y, width, height) rectangles.
  std::vector<std::vector<int>> ShapeRectangles(uint64_t window);
  // The pointer relative to a window.
  bool PointerIn(uint64_t window, int* x, int* y);
  // The cursor the server shows now: size, hot spot, ARGB pixels and name
  // (a cursor of the cursor theme is named after its shape; "" for none).
  struct CursorImage {
    int mWidth = 0;
    int mHeight = 0;
    int mHotX = 0;
    int mHotY = 0;
    std::vector<uint32_t> mPixels;
    std::string mName;
  };
  bool CurrentCursor(CursorImage* image);
  // The cursor the server shows for a shape of the cursor theme named
  // `name` (X's core cursor font where no theme has it), as a window of the
  // test's own wears it under the pointer. The pointer is put back where it
  // was.
  bool ThemeCursor(const char* name, CursorImage* image);
  // The server's screen saver: it comes on after `seconds` without input
  // (from now on), unless a program holds it off.
  void SetScreenSaverTimeout(int seconds);
  bool IsScreenSaverOn();
  // Requests that clients send to the root window for a window manager to
  // carry out (iconify, activate, state changes), from WatchRootRequests on.
  struct RootRequest {
    std::string mType;
    uint64_t mWindow = 0;
    long mData[3] = {};
  };
  void WatchRootRequests();
  // The name of an atom (request data carry atoms).
  std::string AtomName(long atom);
  std::vector<RootRequest> TakeRootRequests();
  // A plain window of the test's own, mapped, as another program would make.
  uint64_t CreatePlainWindow(int width, int height);
  void DestroyPlainWindow(uint64_t window);
  // The window's pixels as 0xRRGGBB.
  std::vector<uint32_t> ReadPixels(uint64_t window, int width, int height);
  // Waits until the window shows the expected pixels, reading them again at
  // each change the server reports (Damage) rather than at a pace of its
  // own. False when they have not come after limitMs, which only a program
  // that never draws them reaches; *shown holds the last pixels read.
  bool WaitForPixels(uint64_t window, int width, int height, const std::vector<uint32_t>& expected,
                     uint32_t limitMs, std::vector<uint32_t>* shown);
  // Sends the window manager's ping (_NET_WM_PING) to a window, as a
  // desktop does to see whether a program still answers, and waits for the
  // reply; false when none came within limitMs.
  bool AnswersPing(uint64_t window, uint32_t limitMs);
  // The clipboard's text (UTF-8), asked for as another program pastes it;
  // false when its owner gave none within limitMs.
  bool ReadClipboard(std::string* text, uint32_t limitMs);
  // Asks for a top-level window to be moved, its top-left corner to (x, y):
  // carried out by the server itself, or by a window manager.
  void MoveWindow(uint64_t window, int x, int y);
  // Waits until nothing has been drawn into the window for quietMs (Damage),
  // as a person waits for a new window to settle before using it (a toolkit
  // fills in a file list after its window is up). False when it still draws
  // after limitMs.
  bool WaitUntilStill(uint64_t window, uint32_t quietMs, uint32_t limitMs);

 private:
  // Connects the test and the engine to the server that has started.
  bool Connect(std::string* why);
  // The key that types the keysym: one of the keyboard's, or a spare key
  // given it (0 when none is left).
  unsigned KeyFor(unsigned long keysym);
  // Presses the keys in turn, `hold` running after each goes down (told
  // whether it is the last), then lets them go in reverse.
  void TypeKeys(const std::vector<unsigned long>& keysyms, const std::function<void(bool last)>& hold);

  VirtualDisplay mDisplay;
  void* mConnection = nullptr;
  bool mRunning = false;
  // What Connect changed, given back by Stop.
  int mKeptFatalLevels = 0;
  bool mHadGlibDebug = false;
  std::string mKeptGlibDebug;
  // Spare keys given keysyms, by keysym.
  std::map<unsigned long, unsigned> mBoundKeys;
};
