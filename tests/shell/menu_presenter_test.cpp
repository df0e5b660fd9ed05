// The menus as the user sees them: the band of the menu bar, the strip in
// full screen, drop-downs and popups, and navigation by keys and clicks.
#include "shell/menu_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/display_state.h"
#include "core/input_state.h"
#include "core/object_tree.h"
#include "core/settings.h"
#include "core/window_table.h"
#include "oscmd/menu_record.h"
#include "oscmd/menu_sets.h"
#include "platform/font_faces.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "shell/engine_reset.h"
#include "shell/frame.h"
#include "shell/display.h"
#include "shell/menus.h"
#include "shell/window_objects.h"
#include "support/test_window.h"

namespace {

constexpr uint64_t kDown = 0x28;
constexpr uint64_t kUp = 0x26;
constexpr uint64_t kRight = 0x27;
constexpr uint64_t kLeft = 0x25;
constexpr uint64_t kEnter = 0x0D;
constexpr uint64_t kEscape = 0x1B;

uint32_t PixelAt(PlatformWindow* window, int x, int y) {
  unsigned char pixel[4] = {};
  EXPECT_TRUE(ReadPlatformWindowPixels(window, x, y, 1, 1, pixel));
  return static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8) |
         (static_cast<uint32_t>(pixel[2]) << 16);
}

// Fixture for the menu presenter tests. SetUp builds a 320 x 240 test main window, the object
// trees, the menu strip window and the menu tree "M0" with a File and a View title. TearDown
// clears full screen and resets the engine state so that no global carries over into the next
// test.
class MenuPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mMain = CreateTestMainWindow("MenuPresenterTest");
    ASSERT_NE(mMain, nullptr);
    // Add creates its nodes under g_MenuRoot, so the object trees must exist, with 0 meaning
    // success, before any Add.
    ASSERT_EQ(CreateObjectTrees(), 0);
    CreateMenuStripWindow();
    // File: Open (11), a separator, Save (12, disabled), Recent > Last (14), &Quit (15).
    // View: Grid (21, checked).
    Add("file", true, "&File", 0, 1);
    Add("file/open", false, "Open", 11, 1);
    Add("file/line", false, "", 0, 2);
    // Save is disabled, so Enter on it must leave the session open.
    Add("file/save", false, "Save", 12, 3)->mEnabled = 0;
    Add("file/recent", true, "Recent", 0, 4);
    Add("file/recent/last", false, "Last", 14, 1);
    Add("file/quit", false, "&Quit", 15, 5);
    Add("view", true, "&View", 0, 2);
    // Grid's id 21 is what choosing View's only item delivers, through g_LastMenuCommand or
    // TakeMenuChoice.
    Add("view/grid", false, "Grid", 21, 1)->mChecked = 1;
  }
  void TearDown() override {
    g_FullScreen = 0;
    ResetEngineState();
  }

  // Creates the node "M0/<path>" with sibling key `key`, marked as a group when `group` is set. It
  // attaches a record with the text and command id, and returns the record so that callers can set
  // fields such as mEnabled or mChecked. Groups are given id 0.
  MenuItemRecord* Add(const std::string& path, bool group, const char* text, int64_t id, int64_t key) {
    ObjectTreeNode* node = CreateTreeNode(g_MenuRoot, ("M0/" + path).c_str(), key, group ? 1 : 0);
    EXPECT_NE(node, nullptr);
    MenuItemRecord* record = CreateMenuItemRecord(node, text);
    record->mCommandId = id;
    return record;
  }
  // Attaches the tree "M0" as the main window's menu bar. An empty tree name removes the bar, as
  // the first test does further down.
  void AttachBar() { ASSERT_EQ(SetMenuBarFromTree("M0", mMain->mWindow), 0); }
  // Points into g_AttachedMenuBar, so it is only valid after AttachBar.
  MenuHandle* FileMenu() { return g_AttachedMenuBar->mItems[0].mSubMenu; }
  // Hands a key-down straight to the presenter, bypassing the message queue. The result says
  // whether the presenter consumed it.
  bool Key(uint64_t key) { return MenuPresenterTakesMessage(mMain->mWindow, kMsgKeyDown, key, 0); }
  // Dispatches the messages that wait, as the message loop does.
  void PumpMessages() {
    // Messages that handlers post while dispatching are handled in the same call, because the loop
    // runs until the queue is empty.
    WindowMessage message{};
    while (PeekWindowMessage() && GetWindowMessage(&message)) DispatchWindowMessage(message);
  }

  WindowObject* mMain = nullptr;
};

TEST_F(MenuPresenterTest, TheBandIsDrawnAboveTheClientAreaWhichKeepsItsSize) {
  AttachBar();
  PlatformWindow* window = mMain->mWindow;
  // The bar adds its own rows above the client area: the top inset grows by the band's height,
  // while the client size stays 320 x 240.
  EXPECT_EQ(GetPlatformWindowTopInset(window), kMenuBandHeight);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(GetPlatformWindowClientSize(window, &width, &height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  // The band's rows have negative y: background, and the line along its foot.
  EXPECT_EQ(PixelAt(window, width - 2, -kMenuBandHeight + 2), kMenuBackColour);
  EXPECT_EQ(PixelAt(window, width - 2, -1), kMenuFrameColour);
  // The titles' text in black, where a font is installed.
  int left = 0;
  int right = 0;
  ASSERT_TRUE(MenuBandTitleSpan(g_AttachedMenuBar, 0, &left, &right));
  EXPECT_GT(right, left);
  // Ink is only counted when a matching font is found; without one, the title's text may leave no
  // black pixels.
  if (!MatchJapaneseSansFamily().empty()) {
    std::vector<unsigned char> band(static_cast<size_t>(right - left) * kMenuBandHeight * 4);
    ASSERT_TRUE(ReadPlatformWindowPixels(window, left, -kMenuBandHeight, right - left, kMenuBandHeight, band.data()));
    int ink = 0;
    // Counts the pixels whose three colour bytes are all zero, that is pure black, ignoring the
    // fourth byte.
    for (size_t i = 0; i < band.size(); i += 4) ink += (band[i] | band[i + 1] | band[i + 2]) == 0 ? 1 : 0;
    EXPECT_GT(ink, 10) << "the title's text is drawn";
  }
  // Hit testing by x: left + 1 falls in title 0, and right + 1 already falls in title 1.
  EXPECT_EQ(MenuBandTitleAt(g_AttachedMenuBar, left + 1), 0);
  EXPECT_EQ(MenuBandTitleAt(g_AttachedMenuBar, right + 1), 1);

  // An open title is drawn highlighted.
  ASSERT_TRUE(OpenMenuBarTitle(0));
  EXPECT_EQ(PixelAt(window, left + 1, -kMenuBandHeight + 4), kMenuHighlightColour);
  // Escape ends the session that OpenMenuBarTitle started, and the title's highlight goes back to
  // the band background.
  MenuPresenterTakesMessage(window, kMsgKeyDown, kEscape, 0);
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(PixelAt(window, left + 1, -kMenuBandHeight + 4), kMenuBackColour);

  // Removing the menu bar gives the rows back.
  ASSERT_EQ(SetMenuBarFromTree("", window), 0);
  EXPECT_EQ(GetPlatformWindowTopInset(window), 0);
}

// RenderMenuPanel draws the panel off screen with item 0 as its selection. The test then checks
// the frame, the selected row, the separator and the same panel in a real popup window.
TEST_F(MenuPresenterTest, APanelIsDrawnWithItsFrameSelectionSeparatorAndGreyItems) {
  AttachBar();
  MenuHandle* file = FileMenu();
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels = RenderMenuPanel(file, 0, &width, &height);
  // The buffer is row-major with 4 bytes per pixel, the same packing PixelAt reads.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * 4);
  auto at = [&](int x, int y) {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  };
  EXPECT_EQ(at(0, 0), kMenuFrameColour);
  EXPECT_EQ(at(width - 1, height - 1), kMenuFrameColour);
  int top = 0;
  int bottom = 0;
  ASSERT_TRUE(MenuPanelItemSpan(file, 0, &top, &bottom));
  EXPECT_EQ(bottom - top, kMenuItemHeight);
  EXPECT_EQ(at(3, top + 1), kMenuHighlightColour) << "the selected item";
  ASSERT_TRUE(MenuPanelItemSpan(file, 1, &top, &bottom));
  EXPECT_EQ(bottom - top, kMenuSeparatorHeight);
  // The separator's middle row is a grey line across the panel, while its row near the left edge
  // stays background.
  EXPECT_EQ(at(width / 2, (top + bottom) / 2), kMenuGreyColour) << "the separator line";
  EXPECT_EQ(at(3, top + 1), kMenuBackColour);
  // Hit testing by y returns the separator's index 1 as well; skipping separators is left to
  // navigation.
  EXPECT_EQ(MenuPanelItemAt(file, top + 1), 1);

  // The same panel in a menu window of its own.
  ASSERT_TRUE(OpenMenuPopup(file, 40, 50));
  PlatformWindow* panel = GetMenuPanelWindow(0);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(PixelAt(panel, 0, 0), kMenuFrameColour);
  // A popup opens with nothing selected; the first Down then selects item 0.
  EXPECT_EQ(PixelAt(panel, 3, 3), kMenuBackColour) << "nothing selected yet";
  Key(kDown);
  EXPECT_EQ(GetMenuPanelSelection(0), 0);
  EXPECT_EQ(PixelAt(panel, 3, 3), kMenuHighlightColour);
  Key(kEscape);
  EXPECT_FALSE(IsMenuSessionOpen());
  // A cancelled session leaves 0 as the choice.
  EXPECT_EQ(TakeMenuChoice(), 0u);
}

// Trace with File's indexes: Down gives 0, and the second Down skips separator 1 to reach 2
// (Save). Enter on the disabled Save does nothing. Down reaches 3 (Recent), and Right opens its
// sub-menu with item 0 selected. Left closes it, Enter reopens it, and Enter chooses Last (14).
TEST_F(MenuPresenterTest, ArrowsSkipSeparatorsAndEnterOpensSubMenusAndChooses) {
  AttachBar();
  // The window count taken before opening shows that choosing destroys the popup windows again.
  int windows = CountPlatformWindows();
  ASSERT_TRUE(OpenMenuPopup(FileMenu(), 0, 0));
  EXPECT_EQ(CountPlatformWindows(), windows + 1);
  Key(kDown);
  Key(kDown);
  EXPECT_EQ(GetMenuPanelSelection(0), 2) << "the separator is stepped over";
  Key(kEnter);
  EXPECT_TRUE(IsMenuSessionOpen()) << "a disabled item is not chosen";
  Key(kDown);
  Key(kRight);
  ASSERT_EQ(CountMenuPanels(), 2);
  EXPECT_EQ(GetMenuPanelSelection(1), 0);
  Key(kLeft);
  EXPECT_EQ(CountMenuPanels(), 1);
  Key(kEnter);
  ASSERT_EQ(CountMenuPanels(), 2);
  Key(kEnter);
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(TakeMenuChoice(), 14u);
  EXPECT_EQ(CountPlatformWindows(), windows) << "the menu windows are gone";

  // Up from the top wraps to the last item; a mnemonic chooses at once.
  ASSERT_TRUE(OpenMenuPopup(FileMenu(), 0, 0));
  // With nothing selected, Up goes to the last item, 4 (Quit).
  Key(kUp);
  EXPECT_EQ(GetMenuPanelSelection(0), 4);
  // 'Q' matches the & letter of "&Quit" and chooses it without Enter.
  Key('Q');
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(TakeMenuChoice(), 15u);
}

TEST_F(MenuPresenterTest, ClicksChooseAnItemAndAClickElsewhereCancels) {
  AttachBar();
  MenuHandle* file = FileMenu();
  ASSERT_TRUE(OpenMenuPopup(file, 0, 0));
  PlatformWindow* panel = GetMenuPanelWindow(0);
  int top = 0;
  int bottom = 0;
  ASSERT_TRUE(MenuPanelItemSpan(file, 4, &top, &bottom));
  // Coordinates are relative to the panel window. Moving the pointer over an item selects it, and
  // a press followed by a release on it chooses it.
  MenuPresenterTakesMessage(panel, kMsgMouseMove, 0, MakePointParam(10, top + 2));
  EXPECT_EQ(GetMenuPanelSelection(0), 4);
  MenuPresenterTakesMessage(panel, kMsgLeftButtonDown, 0, MakePointParam(10, top + 2));
  MenuPresenterTakesMessage(panel, kMsgLeftButtonUp, 0, MakePointParam(10, top + 2));
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(TakeMenuChoice(), 15u);

  ASSERT_TRUE(OpenMenuPopup(file, 0, 0));
  // A click outside the panel closes the session and is consumed, returning true, so the game
  // never sees it.
  EXPECT_TRUE(MenuPresenterTakesMessage(mMain->mWindow, kMsgLeftButtonDown, 0, MakePointParam(200, 200)))
      << "the click that closes the menu does not reach the game";
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(TakeMenuChoice(), 0u);
}

// Goes through posted messages and PumpMessages, so the presenter is reached by dispatch and the
// chosen id ends in g_LastMenuCommand.
TEST_F(MenuPresenterTest, TheMenuBarRoutesTheChosenIdToTheScriptsCommand) {
  AttachBar();
  g_LastMenuCommand = 0;
  int left = 0;
  int right = 0;
  ASSERT_TRUE(MenuBandTitleSpan(g_AttachedMenuBar, 1, &left, &right));
  // A click on the second title, in the band above the client area.
  PostWindowMessage(mMain->mWindow, kMsgLeftButtonDown, 0, MakePointParam(left + 2, -5));
  PumpMessages();
  ASSERT_TRUE(IsMenuSessionOpen());
  EXPECT_EQ(CountMenuPanels(), 1);
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kEnter, 0);
  PumpMessages();
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(g_LastMenuCommand, 21);

  // Alt with a title's letter opens that title; Right moves to the next;
  // Escape closes.
  g_LastMenuCommand = 0;
  // A system key-down with 'F' matches "&File", opening it with item 0 selected.
  PostWindowMessage(mMain->mWindow, kMsgSysKeyDown, 'F', 0);
  PumpMessages();
  ASSERT_TRUE(IsMenuSessionOpen());
  EXPECT_EQ(GetMenuPanelMenu(0), FileMenu());
  EXPECT_EQ(GetMenuPanelSelection(0), 0);
  // Right in a top-level drop-down moves on to the next title's menu.
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kRight, 0);
  PumpMessages();
  EXPECT_EQ(GetMenuPanelMenu(0), g_AttachedMenuBar->mItems[1].mSubMenu);
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kEscape, 0);
  PumpMessages();
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(g_LastMenuCommand, 0);
  // Both messages are queued before one pump, and their order holds: Enter reaches the View
  // session that 'V' opened and chooses Grid (21).
  PostWindowMessage(mMain->mWindow, kMsgSysKeyDown, 'V', 0);
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kEnter, 0);
  PumpMessages();
  EXPECT_EQ(g_LastMenuCommand, 21);
}

// BuildPopupSet fills the script popup set from the File node. TrackPendingPopup shows it and
// consumes the already queued messages, returning the chosen id or 0.
TEST_F(MenuPresenterTest, APendingPopupWaitsForTheUsersChoice) {
  AttachBar();
  ObjectTreeNode* file = nullptr;
  // Walks the children of the root's first child, the tree "M0", to find the node named "file".
  for (ObjectTreeNode* node = g_MenuRoot->mFirstChild->mFirstChild; node != nullptr; node = node->mNextSibling) {
    if (std::string(node->mName) == "file") file = node;
  }
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(BuildPopupSet(kScriptPopupSet, file), 0);
  // Down selects Open (index 0), and Enter chooses its id 11. Escape in the next round yields 0.
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kDown, 0);
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kEnter, 0);
  EXPECT_EQ(TrackPendingPopup(kScriptPopupSet), 11);
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kEscape, 0);
  EXPECT_EQ(TrackPendingPopup(kScriptPopupSet), 0);
  // The tray set was never built, so tracking it returns 0 at once.
  EXPECT_EQ(TrackPendingPopup(kTrayPopupSet), 0) << "an empty set shows nothing";
}

// In full screen the band has no rows: UpdateMenuStrip shows the strip over the picture only while
// mCursorY lies in the top band.
TEST_F(MenuPresenterTest, InFullScreenTheStripShowsOnlyWhileTheCursorIsInTheTopBand) {
  AttachBar();
  g_FullScreen = 1;
  PlatformWindow* window = mMain->mWindow;
  mMain->mCursorY = 100;
  UpdateMenuStrip();
  EXPECT_EQ(GetPlatformWindowTopInset(window), 0) << "no rows of its own in full screen";
  EXPECT_FALSE(IsMenuStripShown());
  // Filling the picture with black makes any strip pixel stand out.
  FillPlatformWindow(window, 0x000000);
  mMain->mCursorY = 3;
  UpdateMenuStrip();
  EXPECT_TRUE(IsMenuStripShown());
  EXPECT_EQ(PixelAt(window, 318, 2), kMenuBackColour) << "the strip lies over the picture";
  // A click on the strip opens a title.
  EXPECT_TRUE(MenuPresenterTakesMessage(window, kMsgLeftButtonDown, 0, MakePointParam(2, 5)));
  EXPECT_TRUE(IsMenuSessionOpen());
  MenuPresenterTakesMessage(window, kMsgKeyDown, kEscape, 0);
  mMain->mCursorY = 100;
  UpdateMenuStrip();
  EXPECT_FALSE(IsMenuStripShown());
  // Back in a window the band returns.
  g_FullScreen = 0;
  // UpdateMenuStrip also gives the band its rows back once full screen is off.
  UpdateMenuStrip();
  EXPECT_EQ(GetPlatformWindowTopInset(window), kMenuBandHeight);
}

// The frame's sample has the cursor in the top band, but the cursor is no
// longer there (the sample is stale, as while the game is in the
// background): the strip is not shown, and nothing of it reaches the
// screen for that frame.
TEST_F(MenuPresenterTest, AStripThatTheCursorsPlaceHidesAgainIsNeverDrawn) {
  AttachBar();
  g_FullScreen = 1;
  PlatformWindow* window = mMain->mWindow;
  mMain->mCursorY = 100;
  UpdateMenuStrip();
  FillPlatformWindow(window, 0x000000);
  // The desktop's cursor lies 200 rows below the top of the client area.
  int x = 0;
  int y = 0;
  int cursorY = 0;
  ASSERT_TRUE(GetGlobalCursorPosition(&x, &cursorY));
  // Moves the window so that the desktop cursor is 200 rows below its top. The sample mCursorY = 3
  // then disagrees with the real cursor, and the strip must stay hidden with the black fill
  // untouched.
  SetPlatformWindowPosition(window, 0, cursorY - 200);
  ASSERT_TRUE(GetPlatformWindowPosition(window, &x, &y));
  ASSERT_EQ(y, cursorY - 200);
  mMain->mCursorY = 3;
  UpdateMenuStrip();
  EXPECT_FALSE(IsMenuStripShown());
  EXPECT_EQ(PixelAt(window, 318, 2), 0u) << "the strip was drawn";
}

}  // namespace

// The window menu: the size reset above a separator, then minimise and close.
class WindowMenuTest : public MenuPresenterTest {
 protected:
  // Gives the main window a caption, a system menu and a minimise box. WindowMenuTest's tests rely
  // on this to get a window menu.
  void SetUp() override {
    MenuPresenterTest::SetUp();
    // A framed main window has a system menu; the pop-up style has none.
    SetWindowStyle(mMain->mWindow, kWindowStyleCaption | kWindowStyleSysMenu | kWindowStyleMinimizeBox);
  }
  // Posts a system key-down and dispatches it, as the message loop would.
  void SysKey(uint64_t key) {
    PostWindowMessage(mMain->mWindow, kMsgSysKeyDown, key, 0);
    PumpMessages();
  }
  // The items of the open window menu: id, or 0 for a separator.
  std::vector<uint32_t> OpenItems() {
    std::vector<uint32_t> ids;
    const MenuHandle* menu = GetMenuPanelMenu(0);
    if (menu == nullptr) return ids;
    for (const MenuItem& item : menu->mItems) ids.push_back(item.mSeparator ? 0 : item.mId);
    return ids;
  }
  // The window menu's items in order: the size reset (30001), a separator, minimise and close.
  const std::vector<uint32_t> kWindowMenuIds{30001, 0, kSysCommandMinimize, kSysCommandClose};
};

TEST_F(WindowMenuTest, AltSpaceOpensItAndTheSizeResetTakesTheSystemCommandsPath) {
  // With g_GpuDrawing set, choosing the size reset also sets g_DeviceResetPending; the test clears
  // the flag again at its end.
  g_GpuDrawing = 1;
  g_DeviceResetPending = 0;
  g_LastMenuCommand = 0;
  // This system key opens the window menu with item 0, the size reset, selected, so Enter chooses
  // it.
  SysKey(0x20);
  ASSERT_TRUE(IsMenuSessionOpen());
  EXPECT_EQ(OpenItems(), kWindowMenuIds);
  EXPECT_EQ(GetMenuPanelMenu(0)->mItems[0].mText, "ウィンドウサイズ初期化");
  EXPECT_EQ(GetMenuPanelSelection(0), 0);
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kEnter, 0);
  PumpMessages();
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(g_LastMenuCommand, 30001);
  EXPECT_EQ(g_DeviceResetPending, 1) << "GPU drawing resets its device";
  g_GpuDrawing = 0;
}

TEST_F(WindowMenuTest, CloseGoesThroughTheCloseStates) {
  mMain->mCloseState = 0;
  g_CloseRequest = 0;
  SysKey(0x20);
  // 'C' chooses close. With close state 0 this raises g_CloseRequest for the script instead of
  // destroying the window.
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, 'C', 0);
  PumpMessages();
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(g_CloseRequest, 1) << "close state 0 tells the script";
  EXPECT_NE(GetMainPlatformWindow(), nullptr);
}

TEST_F(WindowMenuTest, AltAndF10AloneOpenNothingWithOrWithoutAMenuBar) {
  // Both key codes are tried first without a bar and then with one; AttachBar runs only in the
  // second pass.
  for (bool bar : {false, true}) {
    if (bar) AttachBar();
    for (uint64_t key : {uint64_t{0x12}, uint64_t{0x79}}) {
      SysKey(key);
      EXPECT_FALSE(IsMenuSessionOpen()) << "menu bar " << bar << ", key " << key;
    }
  }
  // Alt held with a title's letter opens it; Space with Alt still held then
  // asks for the window menu.
  SysKey('F');
  ASSERT_TRUE(IsMenuSessionOpen());
  EXPECT_EQ(GetMenuPanelMenu(0), FileMenu());
  // A system key pressed while File's drop-down is open replaces it with the window menu.
  SysKey(0x20);
  ASSERT_TRUE(IsMenuSessionOpen());
  EXPECT_EQ(OpenItems(), kWindowMenuIds);
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kEscape, 0);
  PumpMessages();
  EXPECT_FALSE(IsMenuSessionOpen());
}

TEST_F(WindowMenuTest, AltF4WithAMenuOpenClosesTheMenuAndThenTheWindow) {
  AttachBar();
  mMain->mCloseState = 0;
  g_CloseRequest = 0;
  // For either opener, the next system key ends the session and raises the close request. The
  // request is cleared before the next pass.
  for (uint64_t opener : {uint64_t{'F'}, uint64_t{0x20}}) {
    SysKey(opener);
    ASSERT_TRUE(IsMenuSessionOpen()) << opener;
    SysKey(0x73);
    EXPECT_FALSE(IsMenuSessionOpen()) << opener;
    EXPECT_EQ(g_CloseRequest, 1) << "close state 0 tells the script";
    g_CloseRequest = 0;
  }
}

TEST_F(WindowMenuTest, ARightClickBesideTheTitlesOpensItAndOnATitleDoesNot) {
  AttachBar();
  int left = 0;
  int right = 0;
  ASSERT_TRUE(MenuBandTitleSpan(g_AttachedMenuBar, 0, &left, &right));
  // A right click on a title opens nothing, while one at x = 300 in the band, beside the titles,
  // opens the window menu with no selection.
  PostWindowMessage(mMain->mWindow, kMsgRightButtonDown, 0, MakePointParam(left + 2, -5));
  PumpMessages();
  EXPECT_FALSE(IsMenuSessionOpen());
  PostWindowMessage(mMain->mWindow, kMsgRightButtonDown, 0, MakePointParam(300, -5));
  PumpMessages();
  ASSERT_TRUE(IsMenuSessionOpen());
  EXPECT_EQ(OpenItems(), kWindowMenuIds);
  EXPECT_EQ(GetMenuPanelSelection(0), -1) << "opened by the mouse, nothing is selected";
  // A right click in the picture is the script's.
  PostWindowMessage(mMain->mWindow, kMsgKeyDown, kEscape, 0);
  PostWindowMessage(mMain->mWindow, kMsgRightButtonDown, 0, MakePointParam(300, 50));
  PumpMessages();
  EXPECT_FALSE(IsMenuSessionOpen());
  EXPECT_EQ(g_LastMouseButton, 2u);
}

TEST_F(MenuPresenterTest, APopUpStyleMainWindowHasNoWindowMenu) {
  // This style has no system menu, so neither the system key nor a right click on the band opens a
  // window menu.
  SetWindowStyle(mMain->mWindow, kWindowStylePopup | kWindowStyleClipChildren);
  AttachBar();
  PostWindowMessage(mMain->mWindow, kMsgSysKeyDown, 0x20, 0);
  PostWindowMessage(mMain->mWindow, kMsgRightButtonDown, 0, MakePointParam(300, -5));
  PumpMessages();
  EXPECT_FALSE(IsMenuSessionOpen());
}

// An open menu closes when the game loses the keyboard or is minimised; it
// stays for the game's other news.
TEST_F(MenuPresenterTest, AnOpenMenuClosesWhenTheGameLosesTheKeyboardOrIsMinimised) {
  AttachBar();
  // Each case posts one window message to an open title menu and says whether the menu must close;
  // none of them chooses anything.
  struct Case {
    const char* mName;
    uint32_t mMessage;
    uint64_t mWParam;
    bool mCloses;
  };
  const Case cases[] = {
      {"activated", kMsgActivate, 1, false},
      {"deactivated", kMsgActivate, 0, true},
      {"minimised", kMsgSysCommand, kSysCommandMinimize, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    ASSERT_TRUE(OpenMenuBarTitle(0));
    PostWindowMessage(mMain->mWindow, c.mMessage, c.mWParam, 0);
    PumpMessages();
    EXPECT_EQ(IsMenuSessionOpen(), !c.mCloses);
    EXPECT_EQ(CountMenuPanels(), c.mCloses ? 0 : 1);
    EXPECT_EQ(TakeMenuChoice(), 0u);
    // Escape closes a menu that stayed open, so that every case starts with no session.
    MenuPresenterTakesMessage(mMain->mWindow, kMsgKeyDown, kEscape, 0);
  }
}
