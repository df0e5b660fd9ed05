// The script's edit control in the game window as a player meets it on an
// X server, bare and under openbox: it takes the keyboard when clicked, and
// keys held as a person holds them, clicks and drags (XTest) move its caret,
// select, cut, copy, paste and undo as in a one-line edit control; its text
// scrolls to keep the caret in view and a selection is drawn inverted (read
// back from the server's pixels); an input method's composition is shown at
// the caret, where the input method is told to put its candidates. Keys
// typed into it are its own, not the game window's (the script's last key),
// but for the system keys of the window's menus. In full screen it is
// scaled with the picture. The script reads each result through sub-command
// 10105, and the clipboard is read as another program would.
#include <SDL.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/display_state.h"
#include "core/input_state.h"
#include "oscmd/os_utility_on_screen.h"
#include "platform/clipboard.h"
#include "platform/edit_field.h"
#include "platform/window.h"
#include "shell/menu_presenter.h"
#include "support/screen_text.h"

namespace {

// Where the tests put the control in the picture (a game without a menu
// bar, so the picture starts at the window's top).
constexpr int kControlX = 20;
constexpr int kControlY = 40;
constexpr int kControlHeight = 24;
// Its text starts this far inside its frame, in a 14-pixel face: a
// single-byte character 7 pixels wide, a double-byte one 14, one cell high
// in the middle of the control.
constexpr int kTextLeft = 3;
constexpr int kCell = 14;
constexpr int kTextTop = (kControlHeight - kCell) / 2;
constexpr uint32_t kBlack = 0x000000;
// What the clipboard holds before each case, to tell a copy that did not
// happen.
const std::string kUntouched = "untouched";

class EditControlOnScreenTest : public OsUtilityOnScreenTest {
 protected:
  static void Pump() { RunLoopPass(); }
  // What a key or a click brings comes within a few passes of the loop.
  static void Settle() {
    RunLoopUntil([] { return false; }, 150);
  }

  // The control with the text, `width` wide, with the keyboard.
  void MakeControl(const std::string& text, int width) {
    controlWidth = width;
    SetArguments(text, "", {kControlX, kControlY, width, kControlHeight});
    RunSubCommand(10102, kRunForText);
    RunSubCommand(20005, kRunForText);
    place = x11.Geometry(game);
    ASSERT_EQ(place.size(), 4u);
  }
  void SetControlText(const std::string& text) {
    SetArguments(text, "");
    RunSubCommand(10104, kRunForText);
  }
  std::string ControlText() {
    RunSubCommand(10105, kRunForText);
    return TextVar(kTextArguments, kTextOut);
  }
  // The last key the game's window was given, as the script reads it (and
  // clears it).
  int64_t ReadLastKey() {
    RunSubCommand(0, kRunLastKey);
    return IntVar(kNumberArguments, kNumberOut);
  }
  void Press(const KeyStrokes& keys) {
    for (const std::vector<unsigned long>& stroke : keys) x11.PressKeys(stroke, Pump);
    Settle();
  }
  std::string Clipboard() {
    std::string text;
    return GetPlatformClipboardText(&text) ? text : "(no text)";
  }

  // A point of the screen on the control's text line, `x` pixels from the
  // start of its text.
  int ScreenX(int x) const { return place[0] + kControlX + kTextLeft + x; }
  int ScreenY() const { return place[1] + kControlY + kControlHeight / 2; }
  // A click that follows another one soon near it is a double click: a
  // person's single clicks come further apart.
  void AfterTheLastClick() {
    RunLoopUntil([&] { return std::chrono::steady_clock::now() > lastPress + std::chrono::milliseconds(700); }, 1000);
    lastPress = std::chrono::steady_clock::now();
  }
  void ClickText(int x) {
    AfterTheLastClick();
    x11.ClickAt(ScreenX(x), ScreenY(), Pump);
    Settle();
  }
  void DoubleClickText(int x) {
    AfterTheLastClick();
    x11.ClickAt(ScreenX(x), ScreenY(), Pump);
    x11.ClickAt(ScreenX(x), ScreenY(), Pump);
    lastPress = std::chrono::steady_clock::now();
    Settle();
  }
  void DragText(int fromX, int toX) {
    AfterTheLastClick();
    x11.DragFromTo(ScreenX(fromX), ScreenY(), ScreenX(toX), ScreenY(), Pump);
    Settle();
  }

  // The control's pixels as the server shows them, row by row.
  std::vector<uint32_t> ReadControl() {
    std::vector<uint32_t> window = x11.ReadPixels(game, place[2], place[3]);
    std::vector<uint32_t> control;
    if (window.size() != static_cast<size_t>(place[2]) * static_cast<size_t>(place[3])) return control;
    for (int y = kControlY; y < kControlY + kControlHeight; ++y) {
      for (int x = kControlX; x < kControlX + controlWidth; ++x) {
        control.push_back(window[static_cast<size_t>(y) * static_cast<size_t>(place[2]) + static_cast<size_t>(x)]);
      }
    }
    return control;
  }
  uint32_t At(const std::vector<uint32_t>& control, int x, int y) const {
    return control[static_cast<size_t>(y) * static_cast<size_t>(controlWidth) + static_cast<size_t>(x)];
  }
  // Columns of the control whose whole text line is black: the caret (no
  // letter fills a column from the cell's top to its bottom).
  std::vector<int> CaretColumns(const std::vector<uint32_t>& control) const {
    std::vector<int> columns;
    if (control.size() != static_cast<size_t>(controlWidth) * kControlHeight) return columns;
    for (int x = 1; x + 1 < controlWidth; ++x) {
      bool black = true;
      for (int y = kTextTop; y < kTextTop + kCell && black; ++y) black = At(control, x, y) == kBlack;
      if (black) columns.push_back(x);
    }
    return columns;
  }
  // The share of the text line's pixels from x0 to x1 (control columns)
  // that are black.
  double BlackShare(const std::vector<uint32_t>& control, int x0, int x1) const {
    if (control.size() != static_cast<size_t>(controlWidth) * kControlHeight || x1 <= x0) return -1;
    int black = 0;
    for (int y = kTextTop; y < kTextTop + kCell; ++y) {
      for (int x = x0; x < x1; ++x) black += At(control, x, y) == kBlack ? 1 : 0;
    }
    return static_cast<double>(black) / ((x1 - x0) * kCell);
  }
  // What a person reads inside the control's frame, beside a caret at
  // either end of the text area (which a reader takes for a stroke of the
  // letter it touches).
  std::string ReadControlText(const std::vector<uint32_t>& control) const {
    std::vector<uint32_t> inside;
    const int x0 = kTextLeft + 1;
    const int x1 = controlWidth - kTextLeft;
    for (int y = 1; y + 1 < kControlHeight; ++y) {
      for (int x = x0; x < x1; ++x) inside.push_back(At(control, x, y));
    }
    return ReadTextInPixels(inside, x1 - x0, kControlHeight - 2, "eng");
  }
  // Waits until the control shows what `shows` looks for; the last pixels
  // read are in `control`.
  bool WaitUntilControlShows(const std::function<bool(const std::vector<uint32_t>&)>& shows,
                             std::vector<uint32_t>* control) {
    return RunLoopUntil(
        [&] {
          *control = ReadControl();
          return shows(*control);
        },
        kLimitMs);
  }

  int controlWidth = 0;
  std::vector<int> place;
  std::chrono::steady_clock::time_point lastPress{};
};

// The script's edit control in the game window (a game with a menu bar):
// a click into it gives it the keyboard and is not the game's click; a
// click beside it leaves the keyboard with it, as with an edit control in a
// window; the script's focus sub-commands still give and take the keyboard;
// and while a menu is open its clicks and keys are the menu's.
TEST_P(EditControlOnScreenTest, EditControlTakesTheKeyboardWhenClicked) {
  ASSERT_NO_FATAL_FAILURE(StartGame(true));
  auto type = [&](const std::string& letters) { Press(Typed(letters)); };
  const std::vector<int> window = x11.Geometry(game);
  ASSERT_EQ(window.size(), 4u);
  // The control at (20, 40), 160 x 24, in the window's picture, which starts
  // below the menu bar's band.
  SetArguments("ab", "", {20, 40, 160, 24});
  RunSubCommand(10102, kRunForText);
  {
    SCOPED_TRACE("where the control is drawn");
    // Read back from the server: the control's grey frame, 160 x 24, stands
    // where the script put it in the picture, below the band.
    constexpr uint32_t kFrame = 0x808080;
    constexpr uint32_t kInside = 0xFFFFFF;
    const int width = window[2];
    const int height = window[3];
    std::vector<uint32_t> shown;
    auto at = [&](int x, int y) { return shown[static_cast<size_t>(y * width + x)]; };
    // The top of a frame whose left edge is at x = 20, or -1.
    auto frameTop = [&] {
      if (shown.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return -1;
      for (int top = 0; top + 24 <= height; ++top) {
        bool frame = true;
        for (int x = 20; x < 180 && frame; ++x) frame = at(x, top) == kFrame && at(x, top + 23) == kFrame;
        for (int y = top; y < top + 24 && frame; ++y) frame = at(20, y) == kFrame && at(179, y) == kFrame;
        if (frame && at(170, top + 12) == kInside) return top;
      }
      return -1;
    };
    EXPECT_TRUE(RunLoopUntil(
        [&] {
          shown = x11.ReadPixels(game, width, height);
          return frameTop() == kMenuBandHeight + 40;
        },
        kLimitMs))
        << "the control's frame is drawn with its top at " << frameTop() << " in the window, not at "
        << kMenuBandHeight + 40;
  }
  auto click = [&](int x, int y) {
    AfterTheLastClick();
    x11.ClickAt(window[0] + x, window[1] + y, Pump);
    Settle();
  };
  // Past the control's text, so that the caret goes to its end.
  auto clickControl = [&] { click(160, kMenuBandHeight + 52); };
  int titleLeft = 0;
  int titleRight = 0;
  ASSERT_TRUE(MenuBandTitleSpan(g_AttachedMenuBar, 0, &titleLeft, &titleRight));
  auto openMenu = [&] {
    click((titleLeft + titleRight) / 2, kMenuBandHeight / 2);
    ASSERT_TRUE(RunLoopUntil([] { return IsMenuSessionOpen(); }, kLimitMs)) << "the menu did not open";
  };

  {
    SCOPED_TRACE("keys before any click");
    type("x");
    EXPECT_EQ(ControlText(), "ab");
  }
  {
    SCOPED_TRACE("a click into the control");
    g_LastMouseButton = 0;
    clickControl();
    EXPECT_EQ(g_LastMouseButton, 0u) << "the click into the control reached the game";
    type("cd");
    EXPECT_EQ(ControlText(), "abcd");
  }
  {
    SCOPED_TRACE("a click beside the control");
    click(200, 150);
    EXPECT_EQ(g_LastMouseButton, 1u) << "the game's click";
    type("e");
    EXPECT_EQ(ControlText(), "abcde");
  }
  {
    SCOPED_TRACE("keys while a menu is open");
    ASSERT_NO_FATAL_FAILURE(openMenu());
    type("x");
    x11.PressKeys({XK_Escape}, Pump);
    EXPECT_TRUE(RunLoopUntil([] { return !IsMenuSessionOpen(); }, kLimitMs)) << "Escape did not close the menu";
    EXPECT_EQ(ControlText(), "abcde");
    type("f");
    EXPECT_EQ(ControlText(), "abcdef");
  }
  {
    SCOPED_TRACE("the script takes the keyboard away");
    RunSubCommand(20006, kRunForText);
    type("x");
    EXPECT_EQ(ControlText(), "abcdef");
  }
  {
    SCOPED_TRACE("a click into the control while a menu is open closes the menu");
    ASSERT_NO_FATAL_FAILURE(openMenu());
    clickControl();
    EXPECT_TRUE(RunLoopUntil([] { return !IsMenuSessionOpen(); }, kLimitMs)) << "the menu stayed open";
    type("x");
    EXPECT_EQ(ControlText(), "abcdef");
    clickControl();
    type("g");
    EXPECT_EQ(ControlText(), "abcdefg");
  }
  EXPECT_TRUE(x11.IsWithin(x11.FocusedWindow(), game)) << "the game lost the keyboard";
}

// The text the script sets, at the creation or later, has the caret before
// it: what the player types first goes in front of it. The control holds
// back what the player types or pastes past its 256 bytes, and not the text
// the script sets: a read gives the set text (up to the read's own 259
// bytes), keys typed into a longer text are refused and keys that shorten
// it taken; a Japanese character takes two bytes, and one that would
// straddle the limit stays out whole; a paste puts in what fits of the
// clipboard's first line.
TEST_P(EditControlOnScreenTest, EditControlLimitsTypingNotTheScriptsText) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  const std::string kA = "\x82\xA0";  // あ
  const std::string longer = std::string(250, 'k') + kA + kA + kA + kA;  // 258 bytes
  const KeyStrokes home = {{XK_Home}};
  const KeyStrokes end = {{XK_End}};
  const KeyStrokes paste = {{XK_Control_L, XK_v}};
  struct ControlCase {
    const char* mName;
    int64_t mSetBy;  // 10102 (the creation) or 10104
    std::string mText;
    KeyStrokes mKeys;
    std::string mExpected;
    std::string mClipboard = {};  // Shift-JIS
  };
  const ControlCase cases[] = {
      {"a letter typed after the creation", 10102, "abcdefghij", Typed("z"), "zabcdefghij"},
      {"a letter typed after the text was set", 10104, "abcdefghij", Typed("z"), "zabcdefghij"},
      {"300 bytes set at the creation", 10102, std::string(300, 'k'), {}, std::string(259, 'k')},
      {"258 bytes set later, letters typed before and after them", 10104, longer,
       home + Typed("x") + end + Typed("x"), longer},
      {"258 bytes, two characters taken away, three letters typed", 10104, longer,
       end + KeyStrokes{{XK_BackSpace}, {XK_BackSpace}} + Typed("xyz"), std::string(250, 'k') + kA + kA + "xy"},
      {"Japanese typed after 253 bytes", 10104, std::string(253, 'k'),
       end + TypedCharacters({0x3042, 0x3044}) + Typed("z"), std::string(253, 'k') + kA + "z"},
      {"lines pasted after 250 bytes", 10104, std::string(250, 'k'), end + paste, std::string(250, 'k') + "012345",
       "0123456789\r\nsecond line"},
      {"lines pasted into a short text: the first", 10102, "k", end + paste, "kab", "ab\ncd"},
  };
  for (const ControlCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    if (!entry.mClipboard.empty()) {
      ASSERT_TRUE(SetPlatformClipboardText(entry.mClipboard));
    }
    SetArguments(entry.mSetBy == 10102 ? entry.mText : "", "", {20, 40, 160, 24});
    RunSubCommand(10102, kRunForText);
    if (entry.mSetBy == 10104) {
      SetArguments(entry.mText, "");
      RunSubCommand(10104, kRunForText);
    }
    RunSubCommand(20005, kRunForText);
    Press(entry.mKeys);
    EXPECT_TRUE(SameText(ControlText(), entry.mExpected));
  }
}

// The keys of a one-line edit control: Shift with the arrows, Home and End
// selects; typing, Backspace and Delete replace the selection; Control+C and
// Control+Insert copy, Control+X and Shift+Delete cut, Control+V and
// Shift+Insert paste over the selection; Control+Z undoes the last change
// and a second one takes the undo back. A double-byte character is selected,
// cut and erased whole.
TEST_P(EditControlOnScreenTest, KeysSelectCutCopyPasteAndUndo) {
  const std::string kA = "\x82\xA0";  // あ
  const KeyStrokes shiftLeft = {{XK_Shift_L, XK_Left}};
  const KeyStrokes shiftRight = {{XK_Shift_L, XK_Right}};
  const KeyStrokes shiftHome = {{XK_Shift_L, XK_Home}};
  const KeyStrokes shiftEnd = {{XK_Shift_L, XK_End}};
  const KeyStrokes home = {{XK_Home}};
  const KeyStrokes end = {{XK_End}};
  const KeyStrokes undo = {{XK_Control_L, XK_z}};
  struct KeyCase {
    const char* mName;
    std::string mText;  // set by the script
    KeyStrokes mKeys;
    std::string mExpected;
    std::string mClipboard = kUntouched;
  };
  const KeyCase cases[] = {
      {"Shift+Left twice, then a letter typed over the selection", "abcd", end + shiftLeft + shiftLeft + Typed("x"),
       "abx"},
      {"Shift+Home, then Delete", "abcd", end + shiftHome + KeyStrokes{{XK_Delete}}, ""},
      {"Home, Shift+Right, Shift+End, then Backspace", "abcd",
       home + KeyStrokes{{XK_Right}} + shiftRight + shiftEnd + KeyStrokes{{XK_BackSpace}}, "a"},
      {"Control+C copies the selection, Control+V pastes it", "abcd",
       end + shiftLeft + KeyStrokes{{XK_Control_L, XK_c}} + end + KeyStrokes{{XK_Control_L, XK_v}}, "abcdd", "d"},
      {"Control+Insert copies, Shift+Insert pastes over the selection", "abc",
       shiftEnd + KeyStrokes{{XK_Control_L, XK_Insert}} + end + shiftLeft + KeyStrokes{{XK_Shift_L, XK_Insert}},
       "ababc", "abc"},
      {"Control+X cuts", "abcd", end + shiftLeft + shiftLeft + KeyStrokes{{XK_Control_L, XK_x}}, "ab", "cd"},
      {"Shift+Delete cuts", "abcd", home + shiftRight + KeyStrokes{{XK_Shift_L, XK_Delete}}, "bcd", "a"},
      {"Control+C without a selection copies nothing", "abcd", KeyStrokes{{XK_Control_L, XK_c}}, "abcd"},
      {"Control+Z takes back what was typed", "ab", end + Typed("cd") + undo, "ab"},
      {"a second Control+Z takes the undo back", "ab", end + Typed("cd") + undo + undo, "abcd"},
      {"Control+Z brings a cut selection back", "abcd",
       end + shiftLeft + shiftLeft + KeyStrokes{{XK_Control_L, XK_x}} + undo, "abcd", "cd"},
      {"a double-byte character is selected and cut whole", "a" + kA + "b",
       end + KeyStrokes{{XK_Left}} + shiftLeft + KeyStrokes{{XK_Control_L, XK_x}}, "ab", kA},
      {"Control+Left and Control+Right step by words", "one two three",
       home + KeyStrokes{{XK_Control_L, XK_Right}} + KeyStrokes{{XK_Control_L, XK_Shift_L, XK_Right}} +
           KeyStrokes{{XK_Control_L, XK_x}},
       "one three", "two "},
  };
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("", 160));
  for (const KeyCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    ASSERT_TRUE(SetPlatformClipboardText(kUntouched));
    SetControlText(entry.mText);
    Press(entry.mKeys);
    EXPECT_TRUE(SameText(ControlText(), entry.mExpected));
    EXPECT_EQ(Clipboard(), entry.mClipboard);
  }
}

// The mouse of a one-line edit control: a click puts the caret at the
// nearest character boundary, a drag selects, a double click selects a
// word with the blanks after it; what is typed then goes there. A key that
// changes the text while the button of a double click is held ends the
// drag by words: the pointer's moves then select from where the change left
// the caret, and never half a character.
TEST_P(EditControlOnScreenTest, ClicksPlaceTheCaretAndDragsSelect) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("", 160));
  {
    SCOPED_TRACE("a click nearer the boundary after c than the one before it");
    SetControlText("abcdef");
    ClickText(3 * 7 - 2);
    Press(Typed("z"));
    EXPECT_EQ(ControlText(), "abczdef");
  }
  {
    SCOPED_TRACE("a click past the middle of a character goes after it");
    SetControlText("abcdef");
    ClickText(3 * 7 + 4);
    Press(Typed("z"));
    EXPECT_EQ(ControlText(), "abcdzef");
  }
  {
    SCOPED_TRACE("a drag from after a to after d, then Control+X");
    ASSERT_TRUE(SetPlatformClipboardText(kUntouched));
    SetControlText("abcdef");
    DragText(1 * 7 + 1, 4 * 7 - 1);
    Press({{XK_Control_L, XK_x}});
    EXPECT_EQ(ControlText(), "aef");
    EXPECT_EQ(Clipboard(), "bcd");
  }
  {
    SCOPED_TRACE("a drag leftwards, then a letter typed over the selection");
    SetControlText("abcdef");
    DragText(5 * 7, 2 * 7);
    Press(Typed("z"));
    EXPECT_EQ(ControlText(), "abzf");
  }
  {
    SCOPED_TRACE("a double click on a word, then a letter typed over it");
    SetControlText("one two three");
    DoubleClickText(5 * 7 + 3);
    Press(Typed("z"));
    EXPECT_EQ(ControlText(), "one zthree");
  }
  {
    SCOPED_TRACE("a double click held on the comma, Delete, the pointer moved onto a, then let go");
    const std::string kA = "\x82\xA0";  // あ
    const std::string kI = "\x82\xA2";  // い
    ASSERT_TRUE(SetPlatformClipboardText(kUntouched));
    SetControlText("a," + kA + kI);
    AfterTheLastClick();
    x11.ClickAt(ScreenX(7 + 3), ScreenY(), Pump);
    x11.PressButton(1, true);
    Settle();
    Press({{XK_Delete}});
    x11.MovePointerTo(ScreenX(3), ScreenY());
    Settle();
    x11.PressButton(1, false);
    lastPress = std::chrono::steady_clock::now();
    Settle();
    Press({{XK_Control_L, XK_c}});
    EXPECT_TRUE(SameText(Clipboard(), "a"));
    Press(Typed("z"));
    EXPECT_TRUE(SameText(ControlText(), "z" + kA + kI));
  }
}

// A control the script closes leaves the window: its place shows the
// game's picture again, with no new frame of the game's drawn there.
TEST_P(EditControlOnScreenTest, AClosedControlLeavesThePictureUnderIt) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("ab", 120));
  auto shows = [&](uint32_t colour) {
    std::vector<uint32_t> control = ReadControl();
    return std::count(control.begin(), control.end(), colour);
  };
  EXPECT_TRUE(RunLoopUntil([&] { return shows(0xFFFFFF) > 0; }, kLimitMs)) << "the control is not drawn";
  RunSubCommand(10103, kRunForText);
  EXPECT_TRUE(RunLoopUntil([&] { return shows(kBlack) == static_cast<long>(ReadControl().size()); }, kLimitMs))
      << "the closed control is still shown";
}

// In a control narrower than its text the view follows the caret: after
// letters typed past the right edge the caret and the last letters are
// shown, Home brings the first letters back and End the last again; Enter
// types nothing and brings the first letters back, the caret staying at the
// end until a key shows it again; and a text set by the script, at the
// creation or later, shows its start with the caret there.
TEST_P(EditControlOnScreenTest, TheTextScrollsToKeepTheCaretInView) {
  if (FindTextReader().empty()) GTEST_SKIP() << "tesseract is not installed";
  constexpr int kWidth = 110;
  // The text area's last column, where the caret stands at the end.
  const int lastColumn = kWidth - 3;
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("", kWidth));
  // 13 letters fill 91 of the text area's 105 pixels; four more go past.
  SetControlText("abcdefghijklm");
  Press(KeyStrokes{{XK_End}} + Typed("nopq"));
  EXPECT_EQ(ControlText(), "abcdefghijklmnopq");
  std::vector<uint32_t> control;
  auto caretAt = [&](int low, int high) {
    return [this, low, high](const std::vector<uint32_t>& shown) {
      std::vector<int> columns = CaretColumns(shown);
      return columns.size() == 1 && columns[0] >= low && columns[0] <= high;
    };
  };
  {
    SCOPED_TRACE("letters typed past the right edge");
    EXPECT_TRUE(WaitUntilControlShows(caretAt(lastColumn - 1, lastColumn), &control))
        << "the caret is not at the right edge: " << testing::PrintToString(CaretColumns(control));
    std::string read = ReadControlText(control);
    EXPECT_NE(read.find("mnopq"), std::string::npos) << "the last letters are not shown: " << read;
    EXPECT_EQ(read.find("ab"), std::string::npos) << "the first letters are still shown: " << read;
  }
  {
    SCOPED_TRACE("Home");
    Press({{XK_Home}});
    EXPECT_TRUE(WaitUntilControlShows(caretAt(kTextLeft - 1, kTextLeft), &control))
        << "the caret is not at the left edge: " << testing::PrintToString(CaretColumns(control));
    std::string read = ReadControlText(control);
    EXPECT_NE(read.find("ab"), std::string::npos) << "the first letters are not shown: " << read;
    EXPECT_EQ(read.find("nopq"), std::string::npos) << "the last letters are still shown: " << read;
  }
  {
    SCOPED_TRACE("End");
    Press({{XK_End}});
    EXPECT_TRUE(WaitUntilControlShows(caretAt(lastColumn - 1, lastColumn), &control))
        << "the caret is not at the right edge: " << testing::PrintToString(CaretColumns(control));
    std::string read = ReadControlText(control);
    EXPECT_NE(read.find("mnopq"), std::string::npos) << "the last letters are not shown: " << read;
  }
  {
    SCOPED_TRACE("Enter: the view goes back to the start, the caret stays at the end");
    Press({{XK_Return}});
    EXPECT_TRUE(WaitUntilControlShows([&](const auto& shown) { return CaretColumns(shown).empty(); }, &control))
        << "the caret is drawn at " << testing::PrintToString(CaretColumns(control));
    std::string read = ReadControlText(control);
    EXPECT_NE(read.find("ab"), std::string::npos) << "the first letters are not shown: " << read;
    EXPECT_EQ(read.find("nopq"), std::string::npos) << "the last letters are still shown: " << read;
    Press(Typed("r"));
    EXPECT_EQ(ControlText(), "abcdefghijklmnopqr") << "Enter typed something, or moved the caret";
    EXPECT_TRUE(WaitUntilControlShows(caretAt(lastColumn - 1, lastColumn), &control))
        << "the caret is not back at the right edge: " << testing::PrintToString(CaretColumns(control));
  }
  {
    SCOPED_TRACE("a long text set by the script shows its start, the caret before it");
    SetControlText("0123456789defghijklmnopq");
    EXPECT_TRUE(WaitUntilControlShows(caretAt(kTextLeft - 1, kTextLeft), &control))
        << "the caret is not at the left edge: " << testing::PrintToString(CaretColumns(control));
    std::string read = ReadControlText(control);
    // The caret beside the 0 hides it from a reader.
    EXPECT_NE(read.find("12345"), std::string::npos) << "the start of the text is not shown: " << read;
    EXPECT_EQ(read.find("mnopq"), std::string::npos) << "the end of the text is shown: " << read;
  }
  {
    SCOPED_TRACE("the arrows, in a control five letters wide, made with its text");
    ASSERT_NO_FATAL_FAILURE(MakeControl("abcdefgh", 40));
    const int narrowLast = 40 - 3;
    EXPECT_TRUE(WaitUntilControlShows(caretAt(kTextLeft - 1, kTextLeft), &control))
        << "the new control's caret is not at the left edge: " << testing::PrintToString(CaretColumns(control));
    for (int step = 0; step < 6; ++step) x11.PressKeys({XK_Right}, Pump);
    Settle();
    EXPECT_TRUE(WaitUntilControlShows(caretAt(narrowLast - 1, narrowLast), &control))
        << "Right did not bring the caret to the right edge: " << testing::PrintToString(CaretColumns(control));
    for (int step = 0; step < 5; ++step) x11.PressKeys({XK_Left}, Pump);
    Settle();
    EXPECT_TRUE(WaitUntilControlShows(caretAt(kTextLeft - 1, kTextLeft), &control))
        << "Left did not bring the caret to the left edge: " << testing::PrintToString(CaretColumns(control));
  }
}

// A selection is drawn inverted (light letters on black) while the control
// has the keyboard, whether Shift with a key or a drag made it; the rest of
// the text stays dark on white.
TEST_P(EditControlOnScreenTest, TheSelectionIsDrawnInverted) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("abcdefgh", 160));
  std::vector<uint32_t> control;
  // Selected cells are mostly black with light letters; others mostly white.
  auto inverted = [this](const std::vector<uint32_t>& shown, int fromCharacter, int toCharacter) {
    const int x0 = kTextLeft + fromCharacter * 7;
    const int x1 = kTextLeft + toCharacter * 7;
    return BlackShare(shown, x0, x1) > 0.6 && BlackShare(shown, x0, x1) < 0.98;
  };
  auto plain = [this](const std::vector<uint32_t>& shown, int fromCharacter, int toCharacter) {
    return BlackShare(shown, kTextLeft + fromCharacter * 7, kTextLeft + toCharacter * 7) < 0.3;
  };
  {
    SCOPED_TRACE("Shift+End selects the whole text");
    Press({{XK_Shift_L, XK_End}});
    EXPECT_TRUE(WaitUntilControlShows([&](const auto& shown) { return inverted(shown, 0, 8) && plain(shown, 8, 16); },
                                      &control))
        << "black share of the text " << BlackShare(control, kTextLeft, kTextLeft + 56) << ", after it "
        << BlackShare(control, kTextLeft + 56, kTextLeft + 112);
  }
  {
    SCOPED_TRACE("Right drops the selection");
    Press({{XK_Right}});
    EXPECT_TRUE(WaitUntilControlShows([&](const auto& shown) { return plain(shown, 0, 8); }, &control))
        << "black share of the text " << BlackShare(control, kTextLeft, kTextLeft + 56);
  }
  {
    SCOPED_TRACE("a drag over c to f");
    DragText(2 * 7, 6 * 7);
    EXPECT_TRUE(WaitUntilControlShows(
        [&](const auto& shown) { return plain(shown, 0, 2) && inverted(shown, 2, 6) && plain(shown, 6, 8); }, &control))
        << "black shares: before " << BlackShare(control, kTextLeft, kTextLeft + 14) << ", selected "
        << BlackShare(control, kTextLeft + 14, kTextLeft + 42) << ", after "
        << BlackShare(control, kTextLeft + 42, kTextLeft + 56);
  }
  {
    SCOPED_TRACE("the control loses the keyboard");
    RunSubCommand(20006, kRunForText);
    EXPECT_TRUE(WaitUntilControlShows([&](const auto& shown) { return plain(shown, 0, 8); }, &control))
        << "black share of the text " << BlackShare(control, kTextLeft, kTextLeft + 56);
  }
}

// Text an input method composes is shown at the caret, underlined, before
// it is part of the control's text; the input method is told where the
// caret is drawn, so its candidates stand by it, in a scrolled view too;
// the composed text then goes in as typed text does.
TEST_P(EditControlOnScreenTest, ComposedTextIsShownAtTheCaret) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("ab", 160));
  Press({{XK_End}});
  const unsigned windowId = SDL_GetWindowID(GetSdlWindow(g_WindowTable[0]->mWindow));
  auto compose = [&](const std::string& utf8, int caret) {
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    event.edit.windowID = windowId;
    SDL_strlcpy(event.edit.text, utf8.c_str(), sizeof event.edit.text);
    event.edit.start = caret;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    Settle();
  };
  auto commit = [&](const std::string& utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId;
    SDL_strlcpy(event.text.text, utf8.c_str(), sizeof event.text.text);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    Settle();
  };
  // Where the input method was told the caret is: its column and top on
  // the window.
  auto told = [] {
    std::pair<int, int> point;
    GetEditFieldTextInputPoint(&point.first, &point.second);
    return point;
  };
  // The caret drawn at one column of the control, the input method told of
  // the same place on the window.
  auto caretAt = [&](const std::vector<uint32_t>& shown, int column) {
    return CaretColumns(shown) == std::vector<int>{column} &&
           told() == std::make_pair(kControlX + column, kControlY + kTextTop);
  };
  std::vector<uint32_t> control;
  {
    SCOPED_TRACE("three characters composed after ab, the caret after the first");
    ASSERT_NO_FATAL_FAILURE(compose("\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93", 1));  // にほん
    const int composedFrom = kTextLeft + 14;
    EXPECT_TRUE(WaitUntilControlShows(
        [&](const auto& shown) {
          bool underlined = true;
          for (int x = composedFrom; x < composedFrom + 3 * kCell; ++x) {
            underlined = underlined && At(shown, x, kTextTop + kCell - 1) == kBlack;
          }
          return underlined && caretAt(shown, composedFrom + kCell);
        },
        &control))
        << "caret columns " << testing::PrintToString(CaretColumns(control)) << ", the input method told x "
        << told().first;
    EXPECT_EQ(ControlText(), "ab") << "the composition is not text yet";
  }
  {
    SCOPED_TRACE("the composition typed in");
    ASSERT_NO_FATAL_FAILURE(commit("\xE6\x97\xA5\xE6\x9C\xAC"));  // 日本
    ASSERT_NO_FATAL_FAILURE(compose("", 0));
    EXPECT_EQ(ControlText(), "ab\x93\xFA\x96\x7B");
    EXPECT_TRUE(WaitUntilControlShows([&](const auto& shown) { return caretAt(shown, kTextLeft + 14 + 28); },
                                      &control))
        << "caret columns " << testing::PrintToString(CaretColumns(control));
  }
  {
    SCOPED_TRACE("a composition past the right edge scrolls the view");
    SetControlText(std::string(18, 'k'));  // 126 of the text area's 155 pixels
    Press({{XK_End}});
    ASSERT_NO_FATAL_FAILURE(compose("\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93", 3));
    EXPECT_TRUE(WaitUntilControlShows([&](const auto& shown) { return caretAt(shown, 160 - 3); }, &control))
        << "caret columns " << testing::PrintToString(CaretColumns(control)) << ", the input method told x "
        << told().first;
    ASSERT_NO_FATAL_FAILURE(compose("", 0));
    EXPECT_EQ(ControlText(), std::string(18, 'k'));
  }
}

// The menu window the server shows, 0 for none.
uint64_t ShownMenuWindow(X11Session& x11) {
  for (uint64_t window : x11.StackingOrder()) {
    if (!x11.IsMapped(window)) continue;
    for (const std::string& kind : x11.AtomList(window, "_NET_WM_WINDOW_TYPE")) {
      if (kind == "_NET_WM_WINDOW_TYPE_POPUP_MENU") return window;
    }
  }
  return 0;
}

// A right click on the control opens its own menu, a menu window on the
// server at the click: Undo, Cut, Copy, Paste, Delete and Select All, each
// drawn greyed while it can do nothing. A choice made with the mouse, with
// the arrows and Enter, or with an item's letter acts on the control's text
// and the clipboard as the control's keys do; Escape and a click elsewhere
// close the menu and change nothing. The game sees none of it: no click or
// key of the menu reaches its input or its scripts, and it keeps the
// keyboard.
TEST_P(EditControlOnScreenTest, ARightClickOpensTheControlsOwnMenu) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("abcd", 160));
  ResetPlatformClipboard();
  // The game's slots of the buttons and of the keys the menu takes.
  const std::vector<int> slots = {1, 2, 0x0D, 0x1B, 0x26, 0x28, 'A', 'C', 'D', 'P', 'T', 'U'};
  std::vector<int64_t> pressesBefore;
  for (int slot : slots) pressesBefore.push_back(g_InputPressCount[slot]);
  g_LastMouseButton = 0;
  g_LastKeyDown = 0;

  auto menuWindow = [&] { return ShownMenuWindow(x11); };
  uint64_t shown = 0;
  std::vector<int> menuPlace;
  auto openMenu = [&] {
    AfterTheLastClick();
    x11.ClickAt(ScreenX(20), ScreenY(), Pump, 3);
    ASSERT_TRUE(RunLoopUntil([&] { return IsMenuSessionOpen() && (shown = menuWindow()) != 0; }, kLimitMs))
        << "no menu came";
    menuPlace = x11.Geometry(shown);
    ASSERT_EQ(menuPlace.size(), 4u);
    EXPECT_LE(std::abs(menuPlace[0] - ScreenX(20)) + std::abs(menuPlace[1] - ScreenY()), 2)
        << "the menu is not at the click: " << testing::PrintToString(menuPlace);
    std::vector<std::string> texts;
    for (const MenuItem& item : GetMenuPanelMenu(0)->mItems) texts.push_back(item.mText);
    EXPECT_EQ(texts, (std::vector<std::string>{"元に戻す(&U)", "", "切り取り(&T)", "コピー(&C)", "貼り付け(&P)",
                                               "削除(&D)", "", "すべて選択(&A)"}));
  };
  auto expectClosed = [&] {
    EXPECT_TRUE(RunLoopUntil([&] { return !IsMenuSessionOpen() && menuWindow() == 0; }, kLimitMs))
        << "the menu stayed open";
  };
  // How each item is drawn on the server, '+' available (dark letters),
  // '-' greyed; the separators as '|'.
  auto itemsDrawn = [&] {
    const MenuHandle* menu = GetMenuPanelMenu(0);
    std::string drawn;
    if (menu == nullptr) return drawn;
    const std::vector<uint32_t> pixels = x11.ReadPixels(shown, menuPlace[2], menuPlace[3]);
    if (pixels.size() != static_cast<size_t>(menuPlace[2]) * static_cast<size_t>(menuPlace[3])) return drawn;
    for (size_t item = 0; item < menu->mItems.size(); ++item) {
      if (menu->mItems[item].mSeparator) {
        drawn += '|';
        continue;
      }
      int top = 0;
      int bottom = 0;
      MenuPanelItemSpan(menu, static_cast<int>(item), &top, &bottom);
      const auto from = pixels.begin() + top * menuPlace[2];
      const auto to = pixels.begin() + bottom * menuPlace[2];
      const auto dark = std::count(from, to, kMenuTextColour);
      const auto grey = std::count(from, to, kMenuGreyColour);
      drawn += dark > 20 && grey == 0 ? '+' : grey > 20 && dark == 0 ? '-' : '?';
    }
    return drawn;
  };
  auto expectItems = [&](const std::string& expected) {
    std::string drawn;
    EXPECT_TRUE(RunLoopUntil([&] { return (drawn = itemsDrawn()) == expected; }, kLimitMs))
        << "the items are drawn " << drawn << ", not " << expected << " (Undo | Cut Copy Paste Delete | Select All)";
  };
  auto clickItem = [&](EditFieldCommand command) {
    const MenuHandle* menu = GetMenuPanelMenu(0);
    ASSERT_NE(menu, nullptr);
    for (size_t item = 0; item < menu->mItems.size(); ++item) {
      if (menu->mItems[item].mId != static_cast<uint32_t>(command)) continue;
      int top = 0;
      int bottom = 0;
      MenuPanelItemSpan(menu, static_cast<int>(item), &top, &bottom);
      AfterTheLastClick();
      x11.ClickAt(menuPlace[0] + menuPlace[2] / 2, menuPlace[1] + (top + bottom) / 2, Pump);
      return;
    }
    FAIL() << "no item " << static_cast<int>(command);
  };

  auto keys = [&](const KeyStrokes& strokes) { return [&, strokes] { Press(strokes); }; };
  auto click = [&](EditFieldCommand command) { return [&, command] { clickItem(command); }; };
  struct MenuStep {
    const char* mName;
    std::string mItems;  // as itemsDrawn gives them
    std::function<void()> mChoose;
    std::string mText;       // the control's afterwards
    std::string mClipboard;  // the clipboard's afterwards
  };
  const MenuStep steps[] = {
      {"nothing selected, nothing to undo, no text on the clipboard: Select All with the mouse", "-|----|+",
       click(EditFieldCommand::kSelectAll), "abcd", "(no text)"},
      {"all selected: Copy by its letter", "-|++-+|-", keys({{XK_c}}), "abcd", "abcd"},
      {"Cut by the arrows and Enter", "-|++++|-", keys({{XK_Down}, {XK_Down}, {XK_Return}}), "", "abcd"},
      {"an empty text: Undo by its letter", "+|--+-|-", keys({{XK_u}}), "abcd", "abcd"},
      {"Delete with the mouse", "+|++++|-",
       [&] {
         ASSERT_TRUE(SetPlatformClipboardText("xy"));
         clickItem(EditFieldCommand::kDelete);
       },
       "", "xy"},
      {"Paste by its letter", "+|--+-|-", keys({{XK_p}}), "xy", "xy"},
      {"Escape closes the menu", "+|--+-|+", keys({{XK_Escape}}), "xy", "xy"},
      {"a click elsewhere closes the menu", "+|--+-|+",
       [&] {
         AfterTheLastClick();
         x11.ClickAt(place[0] + 200, place[1] + 150, Pump);
       },
       "xy", "xy"},
  };
  for (const MenuStep& step : steps) {
    SCOPED_TRACE(step.mName);
    ASSERT_NO_FATAL_FAILURE(openMenu());
    expectItems(step.mItems);
    step.mChoose();
    expectClosed();
    EXPECT_EQ(ControlText(), step.mText);
    EXPECT_EQ(Clipboard(), step.mClipboard);
  }
  for (size_t index = 0; index < slots.size(); ++index) {
    EXPECT_EQ(g_InputPressCount[slots[index]], pressesBefore[index])
        << "the game's input saw slot " << slots[index] << " pressed";
  }
  EXPECT_EQ(g_LastMouseButton, 0u) << "a click reached the game's window";
  EXPECT_EQ(g_LastKeyDown, 0u) << "a key reached the game's window";
  EXPECT_TRUE(x11.IsWithin(x11.FocusedWindow(), game)) << "the game lost the keyboard";
}

// The menu key and Shift+F10 open the focused control's menu from the
// keyboard, in the middle of the control (there is no pointer to open it
// at); the game's window sees neither key.
TEST_P(EditControlOnScreenTest, TheMenuKeyAndShiftF10OpenTheControlsMenuInItsMiddle) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("abcd", 160));
  // The control takes the keyboard from a click.
  AfterTheLastClick();
  x11.ClickAt(ScreenX(40), ScreenY(), Pump);
  Settle();
  const int middleX = place[0] + kControlX + 160 / 2;
  const int middleY = place[1] + kControlY + kControlHeight / 2;
  struct Opening {
    const char* mName;
    KeyStrokes mKeys;
    uint8_t mVirtualKey;  // the key the game's window must not see
  };
  const Opening openings[] = {{"the menu key", {{XK_Menu}}, 0x5D}, {"Shift+F10", {{XK_Shift_L, XK_F10}}, 0x79}};
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.mName);
    g_LastKeyDown = 0;
    Press(opening.mKeys);
    uint64_t shown = 0;
    ASSERT_TRUE(RunLoopUntil([&] { return IsMenuSessionOpen() && (shown = ShownMenuWindow(x11)) != 0; }, kLimitMs))
        << "no menu came";
    EXPECT_NE(g_LastKeyDown, opening.mVirtualKey) << "the key reached the game's window";
    const std::vector<int> menuPlace = x11.Geometry(shown);
    ASSERT_EQ(menuPlace.size(), 4u);
    EXPECT_LE(std::abs(menuPlace[0] - middleX) + std::abs(menuPlace[1] - middleY), 2)
        << "the menu is not in the control's middle: " << testing::PrintToString(menuPlace);
    Press({{XK_Escape}});
    EXPECT_TRUE(RunLoopUntil([&] { return !IsMenuSessionOpen() && ShownMenuWindow(x11) == 0; }, kLimitMs))
        << "the menu stayed open";
  }
  EXPECT_EQ(ControlText(), "abcd");
  EXPECT_TRUE(x11.IsWithin(x11.FocusedWindow(), game)) << "the game lost the keyboard";
}

// Keys typed into the control that has the keyboard are the control's: the
// game's window is not given them, and the script's last key (system
// variable 145) stays as it was, whether the control types them (Space, a
// letter, a digit) or not (Enter, Escape, Tab, F5). The game's key slots,
// which read the keyboard's state, see every one of them; and once the
// control has lost the keyboard the game's window is given each key again.
TEST_P(EditControlOnScreenTest, KeysTypedIntoTheControlAreNotTheGameWindowsKeys) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("", 160));
  struct KeyCase {
    const char* mName;
    unsigned long mKeysym;
    int64_t mVirtualKey;
    std::string mTyped;  // into the control that has the keyboard
  };
  const KeyCase cases[] = {
      {"Enter", XK_Return, 0x0D, ""}, {"Escape", XK_Escape, 0x1B, ""}, {"Tab", XK_Tab, 0x09, ""},
      {"Space", XK_space, 0x20, " "}, {"a", XK_a, 0x41, "a"},          {"5", XK_5, 0x35, "5"},
      {"F5", XK_F5, 0x74, ""},
  };
  for (const bool focused : {true, false}) {
    SCOPED_TRACE(focused ? "the control has the keyboard" : "the control has lost the keyboard");
    RunSubCommand(focused ? 20005 : 20006, kRunForText);
    for (const KeyCase& entry : cases) {
      SCOPED_TRACE(entry.mName);
      SetControlText("");
      ReadLastKey();
      const int64_t presses = g_InputPressCount[entry.mVirtualKey];
      Press({{entry.mKeysym}});
      EXPECT_EQ(ReadLastKey(), focused ? 0 : entry.mVirtualKey) << "the script's last key";
      EXPECT_EQ(g_InputPressCount[entry.mVirtualKey], presses + 1) << "the game's key slot";
      EXPECT_EQ(ControlText(), focused ? entry.mTyped : "");
    }
  }
}

// While the control has the keyboard the system keys still reach the
// window's menus: Alt with a title's letter opens the menu band's menu,
// Alt+Space the window menu (where no window manager keeps the key for its
// own), and Alt or F10 alone open nothing. None of them types into the
// control or is the script's last key, and the control keeps the keyboard.
TEST_P(EditControlOnScreenTest, SystemKeysStillOpenTheWindowsMenusFromTheControl) {
  ASSERT_NO_FATAL_FAILURE(StartGame(true));
  ASSERT_NO_FATAL_FAILURE(MakeControl("ab", 160));
  ASSERT_FALSE(g_AttachedMenuBar->mItems.empty());
  const MenuHandle* gameMenu = g_AttachedMenuBar->mItems[0].mSubMenu;
  const bool managed = GetParam().mWindowManager;
  ReadLastKey();
  struct SystemKeyCase {
    const char* mName;
    KeyStrokes mKeys;
    const char* mOpens;  // the first item of the menu that opens; null for none
  };
  const SystemKeyCase cases[] = {
      {"Alt with the title's letter", {{XK_Alt_L, XK_g}}, "&Quit"},
      {"Alt+Space", {{XK_Alt_L, XK_space}}, managed ? nullptr : "ウィンドウサイズ初期化"},
      {"Alt alone", {{XK_Alt_L}}, nullptr},
      {"F10 alone", {{XK_F10}}, nullptr},
  };
  for (const SystemKeyCase& entry : cases) {
    SCOPED_TRACE(entry.mName);
    Press(entry.mKeys);
    if (entry.mOpens == nullptr) {
      EXPECT_FALSE(IsMenuSessionOpen()) << "a menu opened";
      // The window manager's own menu, if one came, goes.
      if (managed) Press({{XK_Escape}});
    } else {
      ASSERT_TRUE(RunLoopUntil([] { return IsMenuSessionOpen(); }, kLimitMs)) << "no menu opened";
      const MenuHandle* menu = GetMenuPanelMenu(0);
      ASSERT_NE(menu, nullptr);
      ASSERT_FALSE(menu->mItems.empty());
      EXPECT_EQ(menu->mItems[0].mText, entry.mOpens);
      if (std::string(entry.mOpens) == "&Quit") {
        EXPECT_EQ(menu, gameMenu);
      }
      Press({{XK_Escape}});
      EXPECT_TRUE(RunLoopUntil([] { return !IsMenuSessionOpen(); }, kLimitMs)) << "Escape did not close the menu";
    }
    EXPECT_EQ(ControlText(), "ab");
    EXPECT_EQ(ReadLastKey(), 0);
  }
  // The caret still stands before the text the script set.
  Press(Typed("c"));
  EXPECT_EQ(ControlText(), "cab") << "the control lost the keyboard";
}

INSTANTIATE_TEST_SUITE_P(Desktops, EditControlOnScreenTest, testing::ValuesIn(kDesktops), DesktopName);

// The control belongs to the game's picture: in full screen, where the
// picture is scaled to the monitor between bars, the control stands at its
// place in the scaled picture at the picture's scale (its frame, text and
// caret, read back from the server), and takes its clicks, drags and right
// click there, the menu opening at the click (from the keyboard, in the
// middle of the control as it is shown). Back in the window it is at its
// old place and size, and takes them there again.
class EditControlFullScreenTest : public EditControlOnScreenTest {
 protected:
  // The 320 x 240 picture fills the screen's height: 1066 x 800, between
  // bars of 107 pixels.
  static constexpr int kScreenWide = 1280;
  static constexpr int kScreenHigh = 800;
  static constexpr int kPictureLeft = 107;
  static constexpr int kPictureWidth = 1066;

  EditControlFullScreenTest() { screen = "1280x800x24"; }

  // A point of the picture on the full screen.
  static int FullX(int x) { return kPictureLeft + x * kPictureWidth / 320; }
  static int FullY(int y) { return y * kScreenHigh / 240; }

  void SwitchFullScreen(bool on, const std::vector<int>& windowed) {
    SetArguments("", "", {on ? 1 : 0});
    RunSubCommand(0, kRunFullScreen);
    const std::vector<int> wanted = on ? std::vector<int>{0, 0, kScreenWide, kScreenHigh} : windowed;
    ASSERT_TRUE(RunLoopUntil([&] { return (g_FullScreen != 0) == on && x11.Geometry(game) == wanted; }, kLimitMs))
        << "the window is at " << testing::PrintToString(x11.Geometry(game));
    place = wanted;
  }
  // The control's frame (grey, more than a pixel thick in full screen) on
  // the window's pixels, with (x0, y0)-(x1, y1) its outer edges; white
  // inside it towards its right end (past the text) and the picture, not
  // the control, just outside it.
  static bool ShowsControl(const std::vector<uint32_t>& pixels, int width, int x0, int y0, int x1, int y1) {
    constexpr uint32_t kFrame = 0x808080;
    constexpr uint32_t kInside = 0xFFFFFF;
    auto at = [&](int x, int y) {
      const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      return index < pixels.size() ? pixels[index] : 1u;
    };
    const int midX = (x0 + x1) / 2;
    const int midY = (y0 + y1) / 2;
    const int innerRight = x1 - (x1 - x0) / 16;
    return at(x0, midY) == kFrame && at(x1 - 1, midY) == kFrame && at(midX, y0) == kFrame &&
           at(midX, y1 - 1) == kFrame && at(innerRight, midY) == kInside && at(x0 - 1, midY) == kBlack &&
           at(x1, midY) == kBlack && at(midX, y0 - 1) == kBlack && at(midX, y1) == kBlack;
  }
  std::vector<uint32_t> ReadWindow() { return x11.ReadPixels(game, place[2], place[3]); }
};

TEST_P(EditControlFullScreenTest, TheControlIsScaledWithThePictureInFullScreen) {
  ASSERT_NO_FATAL_FAILURE(StartGame(false));
  ASSERT_NO_FATAL_FAILURE(MakeControl("abcdef", 160));
  const std::vector<int> windowed = place;
  // The control in the window, its caret after f.
  Press({{XK_End}});
  std::vector<uint32_t> windowedControl;
  ASSERT_TRUE(WaitUntilControlShows(
      [&](const std::vector<uint32_t>& shown) { return CaretColumns(shown) == std::vector<int>{kTextLeft + 6 * 7}; },
      &windowedControl))
      << "the caret is drawn at " << testing::PrintToString(CaretColumns(windowedControl));
  std::vector<uint32_t> pixels;
  auto showsControlAt = [&](int x0, int y0, int x1, int y1) {
    return RunLoopUntil(
        [&] {
          pixels = ReadWindow();
          return ShowsControl(pixels, place[2], x0, y0, x1, y1);
        },
        kLimitMs);
  };
  const auto menuWindow = [&] { return ShownMenuWindow(x11); };
  // The menu opens with its corner at the point of the screen.
  auto expectMenuAt = [&](int x, int y) {
    uint64_t shown = 0;
    ASSERT_TRUE(RunLoopUntil([&] { return IsMenuSessionOpen() && (shown = menuWindow()) != 0; }, kLimitMs))
        << "no menu came";
    const std::vector<int> menuPlace = x11.Geometry(shown);
    ASSERT_EQ(menuPlace.size(), 4u);
    EXPECT_LE(std::abs(menuPlace[0] - x) + std::abs(menuPlace[1] - y), 2)
        << "the menu is at " << testing::PrintToString(menuPlace) << ", not at " << x << ", " << y;
    Press({{XK_Escape}});
    EXPECT_TRUE(RunLoopUntil([&] { return !IsMenuSessionOpen() && menuWindow() == 0; }, kLimitMs))
        << "the menu stayed open";
  };

  ASSERT_NO_FATAL_FAILURE(SwitchFullScreen(true, windowed));
  // The control's outer edges and its text line, scaled with the picture.
  const int left = FullX(kControlX);
  const int top = FullY(kControlY);
  const int right = FullX(kControlX + 160);
  const int bottom = FullY(kControlY + kControlHeight);
  const int middleY = FullY(kControlY + kControlHeight / 2);
  // A point of the control's text line, `x` pixels of the picture from the
  // start of its text.
  auto textX = [&](int x) { return FullX(kControlX + kTextLeft + x); };
  {
    SCOPED_TRACE("the control in full screen");
    EXPECT_TRUE(showsControlAt(left, top, right, bottom))
        << "the control is not drawn at " << left << ", " << top << " - " << right << ", " << bottom;
    // Box, text and caret at the picture's scale: each pixel of the control
    // in the window is the colour of the block it became on the screen
    // (read at the block's middle).
    int differing = 0;
    EXPECT_TRUE(RunLoopUntil(
        [&] {
          pixels = ReadWindow();
          differing = 0;
          for (int y = 0; y < kControlHeight; ++y) {
            for (int x = 0; x < 160; ++x) {
              const int screenX = left + (2 * x + 1) * (right - left) / (2 * 160);
              const int screenY = top + (2 * y + 1) * (bottom - top) / (2 * kControlHeight);
              const size_t index = static_cast<size_t>(screenY) * static_cast<size_t>(place[2]) + screenX;
              differing += pixels.at(index) != At(windowedControl, x, y) ? 1 : 0;
            }
          }
          return differing == 0;
        },
        kLimitMs))
        << differing << " pixels of the control differ from the control in the window, scaled";
    // The input method is told of the caret where it is drawn.
    int toldX = 0;
    int toldY = 0;
    GetEditFieldTextInputPoint(&toldX, &toldY);
    EXPECT_TRUE(std::abs(toldX - textX(6 * 7)) <= 1 && std::abs(toldY - FullY(kControlY + kTextTop)) <= 1)
        << "the input method was told of the caret at " << toldX << ", " << toldY << ", not at " << textX(6 * 7)
        << ", " << FullY(kControlY + kTextTop);
  }
  auto click = [&](int x, int y, unsigned button = 1) {
    AfterTheLastClick();
    x11.ClickAt(x, y, Pump, button);
    Settle();
  };
  {
    SCOPED_TRACE("a click at the scaled place puts the caret there");
    click(textX(3 * 7 - 2), middleY);
    Press(Typed("z"));
    EXPECT_EQ(ControlText(), "abczdef");
  }
  {
    SCOPED_TRACE("a drag at the scaled place selects");
    ASSERT_TRUE(SetPlatformClipboardText(kUntouched));
    SetControlText("abcdef");
    AfterTheLastClick();
    x11.DragFromTo(textX(1 * 7 + 1), middleY, textX(4 * 7 - 1), middleY, Pump);
    Settle();
    Press({{XK_Control_L, XK_x}});
    EXPECT_EQ(ControlText(), "aef");
    EXPECT_EQ(Clipboard(), "bcd");
  }
  {
    SCOPED_TRACE("a right click at the scaled place opens the control's menu at the click");
    g_LastMouseButton = 0;
    const int64_t rightPresses = g_InputPressCount[2];
    click(textX(20), middleY, 3);
    ASSERT_NO_FATAL_FAILURE(expectMenuAt(textX(20), middleY));
    EXPECT_EQ(g_LastMouseButton, 0u) << "the click reached the game's window";
    EXPECT_EQ(g_InputPressCount[2], rightPresses) << "the game's slot of the right button saw the click";
  }
  {
    SCOPED_TRACE("Shift+F10 opens it in the middle of the control as it is shown");
    Press({{XK_Shift_L, XK_F10}});
    ASSERT_NO_FATAL_FAILURE(expectMenuAt((left + right) / 2, (top + bottom) / 2));
  }

  ASSERT_NO_FATAL_FAILURE(SwitchFullScreen(false, windowed));
  {
    SCOPED_TRACE("back in the window");
    SetControlText("abcdef");
    EXPECT_TRUE(showsControlAt(kControlX, kControlY, kControlX + 160, kControlY + kControlHeight))
        << "the control is not back at its place and size";
    ClickText(3 * 7 - 2);
    Press(Typed("z"));
    EXPECT_EQ(ControlText(), "abczdef");
    g_LastMouseButton = 0;
    click(ScreenX(20), ScreenY(), 3);
    ASSERT_NO_FATAL_FAILURE(expectMenuAt(ScreenX(20), ScreenY()));
    EXPECT_EQ(g_LastMouseButton, 0u) << "the click reached the game";
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, EditControlFullScreenTest, testing::ValuesIn(kDesktops), DesktopName);

}  // namespace
