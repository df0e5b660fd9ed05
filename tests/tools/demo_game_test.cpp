// The demo game that the run command starts: its script runs to its end
// without a report, moving its layers frame by frame and playing its music
// and click, and the program shows it and ends on its own.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/input_state.h"
#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/display_state.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "demo/demo_game.h"
#include "demo/demo_name.h"
#include "demo/demo_zoom.h"
#include "layer/layer_record.h"
#include "layer/text_setup.h"
#include "oscmd/menu_sets.h"
#include "platform/audio_device.h"
#include "platform/audio_mixer.h"
#include "platform/window.h"
#include "script/script_data.h"
#include "script/task_step.h"
#include "script/variables.h"
#include "shell/engine_reset.h"
#include "shell/frame.h"
#include "shell/menu_presenter.h"
#include "shell/window_objects.h"
#include "sound/sound_device.h"
#include "sound/sound_record.h"
#include "sound/sound_ring.h"
#include "sound/sound_thread.h"
#include "support/dialog_recorder.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/run_program.h"
#include "support/script_runner.h"
#include "support/temp_folder.h"
#include "support/text_fonts.h"
#include "support/x11_session.h"

namespace {

// True when the text holds a message tag: "E", six digits, "[".
bool HasMessageTag(const std::string& text) {
  for (size_t at = text.find('E'); at != std::string::npos; at = text.find('E', at + 1)) {
    size_t digits = 0;
    while (at + 1 + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1 + digits]))) ++digits;
    if (digits == 6 && at + 7 < text.size() && text[at + 7] == '[') return true;
  }
  return false;
}

const LayerRecord* Layer(const char* path) {
  ObjectTreeNode* node = FindObjectByPath(g_LayerRoot, path, kPathLeaf);
  return node != nullptr ? static_cast<const LayerRecord*>(node->mPayload) : nullptr;
}

const SoundRecord* Sound(const char* path) {
  char normalised[kObjectPathBytes];
  if (NormalizeObjectPath(normalised, path, "S0", 0) < 0) return nullptr;
  ObjectTreeNode* node = FindObjectByPath(g_SoundRoot, normalised, kPathLeaf);
  return node != nullptr ? static_cast<const SoundRecord*>(node->mPayload) : nullptr;
}

constexpr DemoTiming kQuick{10, 20, 30};

// Loads the quick demo and runs its first frame; with fonts, the font list
// is made as start-up makes it.
void StartDemo(ScriptRunner& game, bool fonts = false) {
  game.mData = DemoScript(kQuick);
  game.mEnv.Write(DemoPictures());
  game.mEnv.Write(DemoSounds());
  ASSERT_TRUE(game.Load());
  if (fonts) InitFontList();
  // Sound on the manual mixer, the test stepping the sound thread's poll.
  SetAudioOutputMode(AudioOutputMode::Manual);
  g_SoundSetting = 1;  // start-up reads it from the engine configuration
  ASSERT_EQ(InitDirectSound(), 1);
  ASSERT_TRUE(InitSoundRequestRing());
  ASSERT_TRUE(game.Frame());
}

TEST(DemoGameTest, ScenesRunInTurnAndTheGameEndsAfterItsIdleTime) {
  ScriptRunner game;
  StartDemo(game);
  EXPECT_EQ(RunSoundPoll(), 0);
  for (const char* path : {"bgm", "se/click"}) {
    SCOPED_TRACE(path);
    const SoundRecord* record = Sound(path);
    ASSERT_NE(record, nullptr);
    EXPECT_GE(record->mState, SOUND_STATE_FADING);
    EXPECT_NE(record->mBuffer, nullptr);
  }
  EXPECT_EQ(Sound("bgm")->mDecodedKind, 1);
  EXPECT_EQ(Sound("bgm")->mLoopTarget, 0);
  std::vector<float> mix(2 * 4410);
  RenderAudioMix(mix.data(), 4410);
  float loudest = 0;
  for (float value : mix) loudest = std::max(loudest, std::abs(value));
  EXPECT_GT(loudest, 0.05f);
  for (const char* path : {"W0/sky", "W0/sun", "W0/red", "W0/band", "W0/green", "W0/square"}) {
    SCOPED_TRACE(path);
    ASSERT_NE(Layer(path), nullptr);
    EXPECT_NE(Layer(path)->mPixels, nullptr);
  }
  EXPECT_EQ(Layer("W0/sky")->mWidth, kDemoWidth);
  EXPECT_EQ(Layer("W0/sky")->mHeight, kDemoHeight);
  EXPECT_EQ(Layer("W0/band")->mHasAlpha, 1);
  // Scene 1: only the sun moves.
  int64_t sunOpacity = Layer("W0/sun")->mOpacity;
  int64_t sunY = Layer("W0/sun")->mY;
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(game.Frame());
  EXPECT_EQ(Layer("W0/sun")->mOpacity - sunOpacity, 10);
  EXPECT_EQ(sunY - Layer("W0/sun")->mY, 5);
  EXPECT_EQ(Layer("W0/red")->mOpacity, 0);
  // Without input the whole demo runs to its end and stops there.
  int frames = game.RunUntilQuit(DemoLength(kQuick) + 20);
  EXPECT_GE(frames, DemoLength(kQuick) - 10);
  EXPECT_LT(frames, DemoLength(kQuick) + 20) << "the demo must end on its own";
  EXPECT_EQ(Layer("W0/square")->mY, -80 + 2 * kQuick.mSceneFrames) << "the last scene ran";
  EXPECT_GT(Layer("W0/band")->mOpacity, 0);
  // The green character's copy grew by a pixel a frame through the last
  // scene, centred on its point, and faded in out of a blur; its middle (flat
  // for wider than the blur) is the character's.
  const LayerRecord* zoom = Layer("W0/zoom");
  const LayerRecord* green = Layer("W0/green");
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(zoom->mPixels, nullptr);
  EXPECT_EQ(zoom->mWidth, kDemoZoomBaseWidth + kQuick.mSceneFrames);
  EXPECT_EQ(zoom->mHeight, kDemoZoomBaseHeight + kQuick.mSceneFrames);
  EXPECT_EQ(zoom->mX, kDemoZoomCentreX - zoom->mWidth / 2);
  EXPECT_EQ(zoom->mY, kDemoZoomCentreY - zoom->mHeight / 2);
  EXPECT_EQ(zoom->mOpacity, 3 * kQuick.mSceneFrames);
  auto middle = [](const LayerRecord* record) {
    const uint8_t* pixel = record->mPixels + ((record->mHeight / 2) * record->mWidth + record->mWidth / 2) * 4;
    return std::vector<uint8_t>(pixel, pixel + 4);
  };
  EXPECT_EQ(middle(zoom), middle(green));
  EXPECT_EQ(g_LastErrorText, "");
}

// The demo fades its music out at the end and ends only once the fade and
// the last click have run out: the end closes the sound device.
TEST(DemoGameTest, TheDemoEndsOnlyAfterItsMusicHasFadedOut) {
  ScriptRunner game;
  StartDemo(game);
  // The sound side in step with the frames: a frame's output at 60 frames a
  // second, then a poll. The sounds are looked at as the last frame left
  // them: after it, the quit flag silences everything anyway.
  constexpr uint32_t kFrameOutput = kMixRate / 60;
  std::vector<float> mix(2 * kFrameOutput);
  bool ended = false;
  for (int frame = 0; !ended && frame < DemoLength(kQuick) + 20; ++frame) {
    ended = !game.Frame();
    if (ended) break;
    RenderAudioMix(mix.data(), kFrameOutput);
    ASSERT_EQ(RunSoundPoll(), 0);
  }
  ASSERT_TRUE(ended) << "the demo must end on its own";
  for (const char* path : {"bgm", "se/click"}) {
    SCOPED_TRACE(path);
    ASSERT_NE(Sound(path), nullptr);
    EXPECT_EQ(Sound(path)->mState, SOUND_STATE_IDLE) << "still sounding when the demo ended";
  }
  EXPECT_EQ(g_LastErrorText, "");
}

TEST(DemoGameTest, TheDemoAsksForThePlayersName) {
  ScriptRunner game;
  const std::string name = "\x89\xd4\x8e\x71";  // 花子
  game.mEnv.mDialogs.mTextAnswers.push_back({kDialogOk, name});
  StartDemo(game);
  ASSERT_EQ(game.mEnv.mDialogs.mTextDialogs.size(), 1u);
  const TextDialogRequest& request = game.mEnv.mDialogs.mTextDialogs[0];
  EXPECT_EQ(request.mKind, TextDialogKind::kInput);
  EXPECT_EQ(request.mText, kDemoDefaultName);
  EXPECT_EQ(TextVar(kDemoNameVariable), name);
}

TEST(DemoGameTest, AKeyPressStepsToTheNextSceneAndEscapeEnds) {
  ScriptRunner game;
  StartDemo(game);
  for (int frame = 0; frame < kQuick.mSceneFrames + 2; ++frame) ASSERT_TRUE(game.Frame());
  // Waiting between scenes: nothing moves until a key is pressed.
  int64_t redX = Layer("W0/red")->mX;
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(game.Frame());
  EXPECT_EQ(Layer("W0/red")->mX, redX);
  g_InputCounter[0] = 1;
  ASSERT_TRUE(game.Frame());
  g_InputCounter[0] = 2;
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(game.Frame());
  EXPECT_GT(Layer("W0/red")->mX, redX) << "the key stepped to scene 2";
  g_InputCounter[27] = 1;
  EXPECT_LE(game.RunUntilQuit(3), 2) << "Escape ends the program";
  EXPECT_EQ(g_LastErrorText, "");
}

// The demo's pack in a game folder, as the demo builder writes it.
bool WriteDemoPack(const std::string& folder, const DemoTiming& timing = kQuick) {
  std::vector<GameFile> files = BuildScriptDataFiles(DemoScript(timing));
  for (GameFile& picture : DemoPictures()) files.push_back(std::move(picture));
  for (GameFile& sound : DemoSounds()) files.push_back(std::move(sound));
  return WriteGamePack(folder + "/data.qpf", files);
}

// The window shows exactly the composed picture of the running demo.
TEST(DemoGameTest, TheWindowShowsTheComposedScene) {
  ResetEngineState();
  DialogRecorder dialogs;
  dialogs.mTextAnswers.push_back({kDialogOk, "Hanako"});
  TempFolder folder{false};
  ASSERT_TRUE(WriteDemoPack(folder.Path()));
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
  for (int pass = 0; pass < 8; ++pass) ASSERT_TRUE(RunLoopPass());
  const WindowObject* window = g_WindowTable[0];
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->mShownLayerSet, nullptr);
  const auto* frame = static_cast<const LayerRecord*>(window->mShownLayerSet->mPayload);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->mWidth, kDemoWidth);
  ASSERT_EQ(frame->mHeight, kDemoHeight);
  std::vector<uint8_t> screen(static_cast<size_t>(kDemoWidth) * kDemoHeight * 4);
  ASSERT_TRUE(ReadPlatformWindowPixels(window->mWindow, 0, 0, kDemoWidth, kDemoHeight, screen.data()));
  int differing = 0;
  for (size_t pixel = 0; pixel < screen.size() / 4; ++pixel) {
    for (int channel = 0; channel < 3; ++channel) {
      if (screen[pixel * 4 + channel] != frame->mPixels[pixel * 4 + channel]) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_STREQ(window->mTitle, "ORVANE demo - Hanako");
  // The scene itself: the sky lightens downwards.
  EXPECT_LT(screen[2], screen[(static_cast<size_t>(kDemoHeight - 1) * kDemoWidth) * 4 + 2]);
}

// The demo's main window as a player finds it on a desktop, read back from
// the X server: framed, with the player's name in its title, on the task
// bar, and its window menu opening on Alt+Space typed into it.
TEST(DemoGameTest, TheMainWindowHasItsTitleBarAndOpensTheWindowMenuOnAltSpace) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  DialogRecorder dialogs;
  dialogs.mTextAnswers.push_back({kDialogOk, "Hanako"});
  TempFolder folder{false};
  ASSERT_TRUE(WriteDemoPack(folder.Path()));
  EndGameAtExit endGame;  // before the server goes
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
  for (int pass = 0; pass < 8; ++pass) ASSERT_TRUE(RunLoopPass());
  uint64_t window = X11Session::XWindowOf(g_WindowTable[0]->mWindow);
  ASSERT_TRUE(x11.IsMapped(window));
  EXPECT_EQ(x11.TextProperty(window, "_NET_WM_NAME"), "ORVANE demo - Hanako");
  std::vector<std::string> kinds = x11.AtomList(window, "_NET_WM_WINDOW_TYPE");
  EXPECT_EQ(kinds, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
  std::vector<std::string> states = x11.AtomList(window, "_NET_WM_STATE");
  EXPECT_EQ(std::count(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR"), 0) << "on the task bar";
  // The window manager's decorations: flags, functions, decorations; a
  // frameless window asks for none. The session's server knows their atom,
  // as a desktop's does, so every window's request is there to read.
  std::vector<long> motif = x11.LongsProperty(window, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u) << "no decoration hints on the server";
  EXPECT_TRUE((motif[0] & 2) == 0 || motif[2] != 0) << "asks for no frame";

  x11.FocusWindow(window);
  x11.PressKeys({XK_Alt_L, XK_space}, [] { RunLoopPass(); });
  for (int pass = 0; pass < 1000 && !IsMenuSessionOpen(); ++pass) ASSERT_TRUE(RunLoopPass());
  ASSERT_TRUE(IsMenuSessionOpen());
  const MenuHandle* menu = GetMenuPanelMenu(0);
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->mItems.empty());
  EXPECT_EQ(menu->mItems[0].mId, kSizeResetCommand) << "the size reset comes first";
  // The menu is on the screen: a pop-up menu window the server shows.
  int popUps = 0;
  for (uint64_t child : x11.StackingOrder()) {
    if (child == window || !x11.IsMapped(child)) continue;
    for (const std::string& kind : x11.AtomList(child, "_NET_WM_WINDOW_TYPE")) {
      if (kind == "_NET_WM_WINDOW_TYPE_POPUP_MENU") ++popUps;
    }
  }
  EXPECT_EQ(popUps, 1);
}

// The rows of the main window from the top down to (not including) row
// `rows`, as the player sees them.
std::vector<uint8_t> ReadWindowRows(int rows) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kDemoWidth) * rows * 4);
  if (!ReadPlatformWindowPixels(g_WindowTable[0]->mWindow, 0, 0, kDemoWidth, rows, pixels.data())) pixels.clear();
  return pixels;
}

// The pixels whose colour differs by more than a level in some channel.
// The compositor draws the first and last pixels of a row that lie off its
// word boundary weighing even a clear pixel's colour by 1/256, so the
// colour hidden under a picture's clear pixels may move what lies below by
// a level there; no one sees that.
int VisiblyDifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int differing = 0;
  for (size_t pixel = 0; pixel < std::min(a.size(), b.size()) / 4; ++pixel) {
    for (int channel = 0; channel < 3; ++channel) {
      if (std::abs(a[pixel * 4 + channel] - b[pixel * 4 + channel]) > 1) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

// S in the middle of the second scene, then L a little later: the window
// shows the red disc as it showed when it was saved (its picture, its place,
// its soft edge over the sky), and nothing of it, nor of the picture it was
// loaded from, at the top of the window.
TEST(DemoGameTest, TheLoadKeyShowsTheRedDiscAsItWasSaved) {
  ResetEngineState();
  DialogRecorder dialogs;
  dialogs.mTextAnswers.push_back({kDialogOk, "Hanako"});
  TempFolder folder{false};
  // Scenes long enough for the disc to come wholly in and fade up fully;
  // the wait between scenes a frame long.
  constexpr DemoTiming kLongScenes{120, 1, 30};
  ASSERT_TRUE(WriteDemoPack(folder.Path(), kLongScenes));
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
  g_FrameRate = 500;  // the test's frames need not wait for the clock
  // Every frame is drawn: on a loaded machine frames fall behind that
  // clock, and a frame skipped to catch up would leave the window showing an
  // earlier one when it is read.
  g_FrameSkip = 0;
  // Down to the message band, where only the red disc moves in the second
  // scene (the green one and the band's fade are below it).
  constexpr int kRowsAboveBand = 340;
  for (int pass = 0; pass < 400 && (Layer("W0/red") == nullptr || Layer("W0/red")->mOpacity < 256); ++pass) {
    ASSERT_TRUE(RunLoopPass());
  }
  ASSERT_EQ(Layer("W0/red")->mOpacity, 256);
  ASSERT_EQ(Layer("W0/red")->mHasAlpha, 1);
  const int saveSlot = g_ScriptKeyTable[kDemoSaveKey];
  const int loadSlot = g_ScriptKeyTable[kDemoLoadKey];
  g_InputPressCount[saveSlot] = 1;
  ASSERT_TRUE(RunLoopPass());
  ASSERT_EQ(g_InputPressCount[saveSlot], 0) << "the script takes the press";
  const int64_t savedX = Layer("W0/red")->mX;
  const int64_t savedY = Layer("W0/red")->mY;
  const std::vector<uint8_t> saved = ReadWindowRows(kRowsAboveBand);
  ASSERT_FALSE(saved.empty());
  // The disc moves on across the window.
  for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(RunLoopPass());
  ASSERT_GT(Layer("W0/red")->mX, savedX + 40);
  ASSERT_GT(VisiblyDifferingPixels(ReadWindowRows(kRowsAboveBand), saved), 1000);
  // The load is taken in the scene's step before the disc's move, as the
  // save was: the frame puts the disc where the saved frame showed it.
  g_InputPressCount[loadSlot] = 1;
  ASSERT_TRUE(RunLoopPass());
  ASSERT_EQ(g_InputPressCount[loadSlot], 0) << "the script takes the press";
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_EQ(Layer("W0/red")->mX, savedX);
  EXPECT_EQ(Layer("W0/red")->mY, savedY);
  std::vector<uint8_t> loaded = ReadWindowRows(kRowsAboveBand);
  ASSERT_FALSE(loaded.empty());
  // The disc's square: the disc as saved, its clear corners showing the sky.
  auto square = [&](const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> pixels;
    for (int64_t y = savedY; y < savedY + 90; ++y) {
      auto start = rows.begin() + (y * kDemoWidth + savedX) * 4;
      pixels.insert(pixels.end(), start, start + 90 * 4);
    }
    return pixels;
  };
  EXPECT_EQ(VisiblyDifferingPixels(square(loaded), square(saved)), 0) << "the disc is not as it was saved";
  // Nor anything else: no disc, nor the picture it was loaded from, at the
  // top of the window.
  EXPECT_EQ(VisiblyDifferingPixels(loaded, saved), 0) << "the window differs from the saved frame";
}

// F takes the demo's window to full screen, covering the screen, and back
// to its place while the scenes go on.
TEST(DemoGameTest, TheFullScreenKeySwitchesFullScreenOnAndOff) {
  X11Session x11;
  std::string why;
  if (!x11.Start(&why, "1280x800x24")) GTEST_SKIP() << why;
  DialogRecorder dialogs;
  dialogs.mTextAnswers.push_back({kDialogOk, "Hanako"});
  TempFolder folder{false};
  ASSERT_TRUE(WriteDemoPack(folder.Path(), DemoTiming{120, 1, 30}));
  EndGameAtExit endGame;  // before the server goes
  ASSERT_EQ(StartGameInProcess(folder.Path()), 0) << g_LastErrorText;
  for (int pass = 0; pass < 10; ++pass) ASSERT_TRUE(RunLoopPass());
  const uint64_t window = X11Session::XWindowOf(g_WindowTable[0]->mWindow);
  const std::vector<int> windowed = x11.Geometry(window);
  const int slot = g_ScriptKeyTable[kDemoFullScreenKey];
  for (uint8_t wanted : {1, 0}) {
    g_InputPressCount[slot] = 1;
    ASSERT_TRUE(RunLoopPass());
    EXPECT_EQ(g_InputPressCount[slot], 0) << "the script takes the press";
    EXPECT_EQ(g_FullScreen, wanted);
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(RunLoopPass());
    const std::vector<int> expected = wanted != 0 ? std::vector<int>{0, 0, 1280, 800} : windowed;
    EXPECT_EQ(x11.Geometry(window), expected);
  }
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_TRUE(dialogs.mBoxes.empty());
}

TEST(DemoGameTest, TheProgramRunsTheDemoPackToItsEnd) {
  TempFolder runtime{false};
  TempFolder folder{false};
  ASSERT_TRUE(WriteDemoPack(folder.Path()));
  ProgramResult result = RunProgram({ORVANE_BINARY_PATH, folder.Path()}, UnattendedProgramEnvironment(runtime.Path()),
                                    ScaleLimitForSanitizers(60000));
  EXPECT_FALSE(result.mTimedOut);
  EXPECT_EQ(result.mExitCode, 0) << result.mOutput;
  // Every message of the demo is tagged "E<number>[...]": none may show.
  EXPECT_FALSE(HasMessageTag(result.mOutput)) << result.mOutput;
  ResetEngineState();
}

// The message band carries the line of Japanese text from the first frame:
// ink in each of its nine cells, the rest of the band as loaded.
TEST(DemoGameTest, TheMessageBandShowsTheJapaneseLine) {
  ScriptRunner game;
  ProjectFonts fonts;
  ASSERT_TRUE(fonts.Loaded());
  StartDemo(game, true);
  EXPECT_EQ(g_LastErrorText, "");
  const LayerRecord* band = Layer("W0/band");
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(band->mWidth, kDemoWidth);
  auto pixel = [&](int x, int y) { return band->mPixels + (static_cast<size_t>(y) * band->mWidth + x) * 4; };
  // As loaded: B = 30 + y / 4, G = R = 10, alpha 150.
  auto plain = [&](int x, int y) {
    const uint8_t* p = pixel(x, y);
    return p[0] == 30 + y / 4 && p[1] == 10 && p[2] == 10 && p[3] == 150;
  };
  constexpr int kCharacters = 9;
  for (int c = 0; c < kCharacters; ++c) {
    SCOPED_TRACE(c);
    int ink = 0;
    for (int y = kDemoTextY; y < kDemoTextY + kDemoTextSize; ++y) {
      for (int x = kDemoTextX + c * kDemoTextSize; x < kDemoTextX + (c + 1) * kDemoTextSize; ++x) {
        // The glyph colour (R 0xFF) blended over the band's R of 10.
        ink += pixel(x, y)[2] > 100 ? 1 : 0;
      }
    }
    EXPECT_GT(ink, 3);
  }
  int touched = 0;
  for (int y = 0; y < band->mHeight; ++y) {
    for (int x = 0; x < band->mWidth; ++x) {
      bool inLine = x >= kDemoTextX - 2 && x < kDemoTextX + kCharacters * kDemoTextSize + 2 && y >= kDemoTextY - 2 &&
                    y < kDemoTextY + kDemoTextSize + 2;
      if (!inLine) touched += plain(x, y) ? 0 : 1;
    }
  }
  EXPECT_EQ(touched, 0);
}

TEST(DemoGameTest, TheSaveKeyKeepsTheRedDiscAndTheLoadKeyBringsItBack) {
  ScriptRunner game;
  StartDemo(game);
  // Into scene 2: a click steps past the wait.
  for (int frame = 0; frame < kQuick.mSceneFrames + 2; ++frame) ASSERT_TRUE(game.Frame());
  g_InputCounter[1] = 1;
  ASSERT_TRUE(game.Frame());
  g_InputCounter[1] = 2;
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(game.Frame());
  const int saveSlot = g_ScriptKeyTable[kDemoSaveKey];
  const int loadSlot = g_ScriptKeyTable[kDemoLoadKey];
  g_InputPressCount[saveSlot] = 1;
  ASSERT_TRUE(game.Frame()) << g_LastErrorText;
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_EQ(g_InputPressCount[saveSlot], 0) << "the script takes the press";
  int64_t savedX = GetIntElement(kDemoRedXVariable, 0);
  for (int frame = 0; frame < 4; ++frame) ASSERT_TRUE(game.Frame());
  ASSERT_GT(Layer("W0/red")->mX, savedX);
  g_InputPressCount[loadSlot] = 1;
  // A load ends the task's frame: the next frame puts the disc back.
  game.Frame();
  game.Frame();
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_GE(GetIntElement(kDemoRedXVariable, 0), savedX);
  EXPECT_LE(GetIntElement(kDemoRedXVariable, 0), savedX + 3 * 2);
  EXPECT_GE(Layer("W0/red")->mX, savedX);
  EXPECT_LE(Layer("W0/red")->mX, savedX + 3 * 2);
  EXPECT_EQ(Layer("W0/red")->mWidth, 90);
  EXPECT_LT(game.RunUntilQuit(DemoLength(kQuick) + 20), DemoLength(kQuick) + 20);
  EXPECT_EQ(g_LastErrorText, "");
}

}  // namespace
