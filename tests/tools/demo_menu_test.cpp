// The demo's menu bar: its tree, its items driving the game, and a player
// working its menus on a desktop.
#include "demo/demo_menu.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/input_state.h"
#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "demo/demo_game.h"
#include "layer/layer_record.h"
#include "oscmd/menu_sets.h"
#include "platform/audio_device.h"
#include "sound/sound_device.h"
#include "shell/menu_presenter.h"
#include "shell/window_objects.h"
#include "sound/sound_ring.h"
#include "support/desktops.h"
#include "support/dialog_recorder.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "support/x11_session.h"

namespace {

constexpr DemoTiming kQuick{10, 20, 30};

void StartDemo(ScriptRunner& game) {
  game.mData = DemoScript(kQuick);
  game.mEnv.Write(DemoPictures());
  game.mEnv.Write(DemoSounds());
  ASSERT_TRUE(game.Load());
  SetAudioOutputMode(AudioOutputMode::Manual);
  g_SoundSetting = 1;
  ASSERT_EQ(InitDirectSound(), 1);
  ASSERT_TRUE(InitSoundRequestRing());
  ASSERT_TRUE(game.Frame());
}

const LayerRecord* Layer(const char* path) {
  ObjectTreeNode* node = FindObjectByPath(g_LayerRoot, path, kPathLeaf);
  return node != nullptr ? static_cast<const LayerRecord*>(node->mPayload) : nullptr;
}

TEST(DemoMenuTest, TheTreeBuildsIntoABarWithSceneAndHelp) {
  ScriptRunner game;
  StartDemo(game);
  char path[kObjectPathBytes];
  ASSERT_GE(NormalizeObjectPath(path, kDemoMenuPath, "M0", 0), 0);
  ASSERT_EQ(SetMenuBarFromTree(path, nullptr), 0);
  ASSERT_NE(g_AttachedMenuBar, nullptr);
  ASSERT_EQ(g_AttachedMenuBar->mItems.size(), 2u);
  EXPECT_EQ(g_AttachedMenuBar->mItems[0].mText, "&Scene");
  const MenuHandle* scene = g_AttachedMenuBar->mItems[0].mSubMenu;
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->mItems.size(), 3u);
  EXPECT_EQ(scene->mItems[0].mId, static_cast<uint32_t>(kDemoMenuNext));
  EXPECT_TRUE(scene->mItems[1].mSeparator);
  EXPECT_EQ(scene->mItems[2].mId, static_cast<uint32_t>(kDemoMenuQuit));
  const MenuHandle* help = g_AttachedMenuBar->mItems[1].mSubMenu;
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->mItems.size(), 1u);
  EXPECT_FALSE(help->mItems[0].mEnabled);
  EXPECT_EQ(g_LastErrorText, "");
}

TEST(DemoMenuTest, NextSceneStepsOnAndQuitEnds) {
  ScriptRunner game;
  StartDemo(game);
  for (int frame = 0; frame < kQuick.mSceneFrames + 2; ++frame) ASSERT_TRUE(game.Frame());
  int64_t redX = Layer("W0/red")->mX;
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(game.Frame());
  EXPECT_EQ(Layer("W0/red")->mX, redX) << "waiting between scenes";
  // The window procedure stores the chosen item's id.
  g_LastMenuCommand = kDemoMenuNext;
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(game.Frame());
  EXPECT_GT(Layer("W0/red")->mX, redX) << "Next scene stepped to scene 2";
  EXPECT_EQ(g_LastMenuCommand, 0) << "the choice was taken";
  g_LastMenuCommand = kDemoMenuQuit;
  EXPECT_LE(game.RunUntilQuit(3), 2) << "Quit ends the program";
  EXPECT_EQ(g_LastErrorText, "");
}

// A player works the demo's menus on a private X server, bare and under a
// window manager, typing keys as a person types them. Read back from the
// server: the menu windows it shows and where its keyboard focus is; from
// the game: the keys its script saw and whether it still runs.
class DemoDesktopMenuTest : public testing::TestWithParam<Desktop> {};

// The loop runs on for a while: what was not there after it is not coming.
void RunFor(uint32_t ms) {
  RunLoopUntil([] { return false; }, ms);
}

// What a key or a click brings comes within a few passes of the loop; only
// a hang reaches this.
constexpr uint32_t kLimitMs = ScaleLimitForSanitizers(10000);
bool Eventually(const std::function<bool()>& done) { return RunLoopUntil(done, kLimitMs); }
bool MenuOpens() { return Eventually([] { return IsMenuSessionOpen(); }); }
bool MenuCloses() { return Eventually([] { return !IsMenuSessionOpen(); }); }

TEST_P(DemoDesktopMenuTest, KeysOpenTheMenusTheyMarkStayWithThemAndTheGameKeepsTheKeyboard) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  const bool managed = GetParam().mWindowManager;
  if (managed) {
    ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
  }
  DialogRecorder dialogs;
  dialogs.mTextAnswers.push_back({kDialogOk, "Hanako"});
  // The first scene outlasts the test: only Escape (or the menu's Quit) ends
  // it.
  const DemoTiming timing{1000000, 1000000, 1000000};
  TempFolder folder{false};
  std::vector<GameFile> files = BuildScriptDataFiles(DemoScript(timing));
  for (GameFile& picture : DemoPictures()) files.push_back(std::move(picture));
  for (GameFile& sound : DemoSounds()) files.push_back(std::move(sound));
  ASSERT_TRUE(WriteGamePack(folder.Path() + "/data.qpf", files));
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
  WindowObject* object = g_WindowTable[0];
  ASSERT_NE(object, nullptr);
  const uint64_t main = X11Session::XWindowOf(object->mWindow);
  ASSERT_TRUE(Eventually([&] { return x11.IsMapped(main) && g_AttachedMenuBar != nullptr; }));
  const MenuHandle* scene = g_AttachedMenuBar->mItems[0].mSubMenu;
  const MenuHandle* help = g_AttachedMenuBar->mItems[1].mSubMenu;

  // A window manager answers keys, clicks and new windows in its own time:
  // the next step waits for it, as a person waits for the desktop, or what
  // it does (such as giving the keyboard to the window clicked) would come
  // after the step.
  auto settle = [&] { ASSERT_TRUE(x11.WaitForWindowManager(kLimitMs, [] { RunLoopPass(); })); };
  auto giveFocusBack = [&] {
    settle();
    x11.FocusWindow(main);
    ASSERT_TRUE(Eventually([&] { return object->mActive != 0; }));
  };
  // Another program's window, away from the game's; a window manager gives
  // it the focus as it comes.
  const uint64_t other = x11.CreatePlainWindow(60, 40);
  giveFocusBack();

  auto type = [&](const std::vector<unsigned long>& keys) {
    x11.PressKeys(keys, [] { RunLoopPass(); });
    settle();
    RunFor(100);
  };
  // The menu windows the server shows.
  auto menuWindows = [&] {
    std::vector<uint64_t> shown;
    for (uint64_t child : x11.StackingOrder()) {
      if (!x11.IsMapped(child)) continue;
      for (const std::string& kind : x11.AtomList(child, "_NET_WM_WINDOW_TYPE")) {
        if (kind == "_NET_WM_WINDOW_TYPE_POPUP_MENU") shown.push_back(child);
      }
    }
    return shown;
  };
  auto shownMenus = [&] { return menuWindows().size(); };
  // The keyboard is back on the game: with the server's focus, and the
  // game active.
  auto expectGameHasTheKeyboard = [&] {
    EXPECT_EQ(x11.FocusedWindow(), main) << "the X focus";
    EXPECT_TRUE(Eventually([&] { return object->mActive != 0; })) << "the game is active";
    EXPECT_EQ(g_QuitFlag.load(), 0) << "the game runs";
  };
  constexpr int kKeyDown = 0x28;
  constexpr int kKeyEscape = 0x1B;

  {
    SCOPED_TRACE("Alt and F10 alone open nothing");
    for (unsigned long key : {XK_Alt_L, XK_F10}) {
      type({key});
      EXPECT_FALSE(IsMenuSessionOpen()) << key;
      EXPECT_EQ(shownMenus(), 0u) << key;
    }
    expectGameHasTheKeyboard();
  }
  {
    SCOPED_TRACE("Alt+H opens Help; Escape closes it and is not the game's");
    int64_t escapes = g_InputPressCount[kKeyEscape];
    type({XK_Alt_L, XK_h});
    ASSERT_TRUE(MenuOpens());
    EXPECT_EQ(GetMenuPanelMenu(0), help);
    std::vector<uint64_t> shown = menuWindows();
    ASSERT_EQ(shown.size(), 1u);
    // The drop-down is drawn on the screen: its frame, its background, and
    // its first item selected.
    std::vector<uint32_t> corner = x11.ReadPixels(shown[0], 3, 3);
    ASSERT_EQ(corner.size(), 9u);
    EXPECT_EQ(corner[0], kMenuFrameColour);
    EXPECT_EQ(corner[4], kMenuBackColour);
    EXPECT_EQ(corner[8], kMenuHighlightColour);
    EXPECT_EQ(x11.FocusedWindow(), main) << "the menu window takes no focus";
    type({XK_Escape});
    EXPECT_TRUE(MenuCloses());
    EXPECT_EQ(shownMenus(), 0u);
    EXPECT_EQ(g_InputPressCount[kKeyEscape], escapes) << "the Escape that closed the menu reached the game";
    expectGameHasTheKeyboard();
  }
  {
    SCOPED_TRACE("Down in the Scene drop-down moves in it and not in the game");
    int64_t downs = g_InputPressCount[kKeyDown];
    type({XK_Alt_L, XK_s});
    ASSERT_TRUE(MenuOpens());
    ASSERT_EQ(GetMenuPanelMenu(0), scene);
    EXPECT_EQ(GetMenuPanelSelection(0), 0);
    type({XK_Down});
    EXPECT_TRUE(Eventually([] { return GetMenuPanelSelection(0) == 2; })) << "Quit, past the separator";
    EXPECT_EQ(g_InputPressCount[kKeyDown], downs) << "Down reached the game";
    type({XK_Escape});
    EXPECT_TRUE(MenuCloses());
    expectGameHasTheKeyboard();
    // The game's keys are its own again.
    type({XK_Down});
    EXPECT_TRUE(Eventually([&] { return g_InputPressCount[kKeyDown] == downs + 1; })) << "Down, with no menu open";
  }
  {
    SCOPED_TRACE("Alt+Space opens the window menu where no window manager keeps it");
    type({XK_Alt_L, XK_space});
    if (managed) {
      // The window manager's own window menu has the keys until Escape.
      EXPECT_FALSE(IsMenuSessionOpen());
    } else {
      ASSERT_TRUE(MenuOpens());
      ASSERT_NE(GetMenuPanelMenu(0), nullptr);
      EXPECT_EQ(GetMenuPanelMenu(0)->mItems[0].mId, kSizeResetCommand);
      EXPECT_EQ(shownMenus(), 1u);
    }
    int64_t escapes = g_InputPressCount[kKeyEscape];
    type({XK_Escape});
    EXPECT_TRUE(MenuCloses());
    EXPECT_EQ(shownMenus(), 0u);
    EXPECT_EQ(g_InputPressCount[kKeyEscape], escapes);
    expectGameHasTheKeyboard();
  }
  {
    SCOPED_TRACE("Alt+F4 asks the close question, with no menu beside it");
    dialogs.mBoxAnswers.push_back(kAnswerNo);
    size_t boxes = dialogs.mBoxes.size();
    type({XK_Alt_L, XK_F4});
    ASSERT_TRUE(Eventually([&] { return dialogs.mBoxes.size() == boxes + 1; }));
    EXPECT_EQ(dialogs.mBoxes.back().mText, "終了します。よろしいですか？");
    EXPECT_FALSE(IsMenuSessionOpen());
    EXPECT_EQ(shownMenus(), 0u);
    expectGameHasTheKeyboard();
  }
  {
    SCOPED_TRACE("Alt+Tab leaves no menu open");
    type({XK_Alt_L, XK_Tab});
    EXPECT_FALSE(IsMenuSessionOpen());
    EXPECT_EQ(shownMenus(), 0u);
    giveFocusBack();
  }
  {
    SCOPED_TRACE("the menu closes when another window takes the keyboard");
    type({XK_Alt_L, XK_h});
    ASSERT_TRUE(MenuOpens());
    x11.FocusWindow(other);
    EXPECT_TRUE(MenuCloses());
    EXPECT_EQ(shownMenus(), 0u);
    giveFocusBack();
  }
  // Clicks on the desktop beside the game window and into another program.
  std::vector<int> game = x11.Geometry(main);
  std::vector<int> beside = x11.Geometry(other);
  ASSERT_EQ(game.size(), 4u);
  ASSERT_EQ(beside.size(), 4u);
  const int clicks[][2] = {{game[0] + game[2] + 20, game[1] + game[3] / 2},
                           {beside[0] + beside[2] / 2, beside[1] + beside[3] / 2}};
  for (const auto& at : clicks) {
    SCOPED_TRACE(testing::Message() << "a click outside the menus at " << at[0] << ", " << at[1]);
    type({XK_Alt_L, XK_h});
    ASSERT_TRUE(MenuOpens());
    x11.ClickAt(at[0], at[1], [] { RunLoopPass(); });
    settle();
    EXPECT_TRUE(MenuCloses());
    EXPECT_EQ(shownMenus(), 0u);
    giveFocusBack();
  }
  if (managed) {
    SCOPED_TRACE("minimised, the window takes its menu along");
    type({XK_Alt_L, XK_h});
    ASSERT_TRUE(MenuOpens());
    x11.Iconify(main);
    EXPECT_TRUE(MenuCloses());
    EXPECT_EQ(shownMenus(), 0u);
  }
  x11.DestroyPlainWindow(other);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DemoDesktopMenuTest, testing::ValuesIn(kDesktops), DesktopName);

}  // namespace
