// The game's window while one of its boxes is up, in the real program on a
// real X server, bare and under openbox: a box of the script on the main
// thread (default stepping) and on the script thread (threaded stepping),
// the close question on the main thread while the script thread waits, and
// the sound thread's box while the thread that steps the frames waits for
// the sound thread. The window is the box's owner, as the owner of a modal
// dialog is on the system the game was made for: it answers the window
// manager's ping, the clipboard text the script put there is pasted at once
// by another program and into the game's own input dialog, a part the box
// uncovers shows the game's picture again, and a click or a key on the
// window while the box is up reaches neither the game nor its script once
// the box has gone. Before, nothing served the window while a box was up:
// a desktop that pings offered to kill the game, a box dragged across it
// left trails, a paste waited until the box closed, and the clicks came to
// the script afterwards.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "core/message_ids.h"
#include "oscmd/oscmd_test_util.h"
#include "support/command_table.h"
#include "support/desktops.h"
#include "support/fixture_game.h"
#include "support/run_program.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"
#include "support/sound_fixtures.h"
#include "support/temp_folder.h"
#include "support/x11_session.h"

namespace {

// Far more than anything here takes, even on a loaded machine: only a
// window that is never served (or a box that never comes) reaches it.
constexpr uint32_t kLimitMs = ScaleLimitForSanitizers(15000);

constexpr const char* kTitle = "Owner test";
// The title once the script has taken note of the input it had so far.
constexpr const char* kReadyTitle = "Owner test ready";
constexpr const char* kBoxCaption = "Over the game";
constexpr const char* kSoundBoxCaption = "DEBUG Message";
constexpr const char* kInputCaption = "Paste here";
constexpr const char* kClipText = "clip 42 ORVANE";
// The game's picture fills its 320 x 240 window; the screen is 800 x 600,
// so the box (centred on the game) can be moved clear of it.
constexpr int kGameWidth = 320;
constexpr int kGameHeight = 240;
constexpr uint32_t kPictureColour = 0x3070B0;

// System variables: the last key down and mouse button, and the press
// counts of slots (the left button's, keys' by their codes).
constexpr int kLastKeyDown = 145;
constexpr int kLastMouseButton = 146;
constexpr int kPressCountBase = 281;
constexpr int kLeftButtonPresses = kPressCountBase + 1;
constexpr int kEnterPresses = kPressCountBase + 0x0D;
constexpr int kEscapePresses = kPressCountBase + 0x1B;
constexpr int kKeyKPresses = kPressCountBase + 0x4B;
constexpr int kKeyZPresses = kPressCountBase + 0x5A;
constexpr int kInputVariables[] = {kLastKeyDown,   kLastMouseButton, kLeftButtonPresses, kEnterPresses,
                                   kEscapePresses, kKeyKPresses,     kKeyZPresses};
constexpr uint16_t kReport = 1000;  // string
constexpr uint16_t kAnswer = 1001;  // string

enum class BoxKind {
  // The script's message box: on the main thread with default stepping,
  // on the script thread with threaded stepping.
  kScriptBox,
  // The close question, which the close box brings: always on the main
  // thread.
  kCloseQuestion,
  // The sound thread's box for a sound file it cannot play, while the
  // thread that steps the frames waits for the sound to load.
  kSoundThreadBox,
};

struct OwnerCase {
  const char* mName;
  BoxKind mKind;
  uint32_t mThreadedStep;
  bool mWindowManager;
};

void PrintTo(const OwnerCase& entry, std::ostream* out) { *out << entry.mName; }

// A game of one colour that puts text on the clipboard and brings its box.
// After a box of the script or the close question it reports in its title
// whether any input of the time the box was up reached it, then asks for a
// line in the input dialog and shows the answer in its title. The sound
// thread's box ends the game.
ScriptData OwnerGame(const OwnerCase& entry) {
  ScriptData data = NewTaggedGameData();
  data.mConfig.mTitle = kTitle;
  data.mConfig.mWidth = kGameWidth;
  data.mConfig.mHeight = kGameHeight;
  data.mConfig.mThreadedStep = entry.mThreadedStep;
  data.mConfig.mSoundSetting = 1;
  data.mDefinitions.push_back(DefineVariable(kReport, 3, {}));
  data.mDefinitions.push_back(DefineVariable(kAnswer, 3, {}));
  for (int variable : kInputVariables) data.mDefinitions.push_back(DefineVariable(static_cast<uint16_t>(variable), 1, {}));
  ScriptAssembler code(StandardCommandTable(), 0);
  code.Label("SYSTEM_START");
  AddFilledLayer(code, "picture", kGameWidth, kGameHeight, 0xFF000000 | kPictureColour);
  code.Op("clip_copy", {{"on", Num(1)}, {"text", Str(kClipText)}});
  code.Op("wait", {{"frames", Num(10)}});
  for (int variable : kInputVariables) code.Op("assign", {{"target", Var(variable)}, {"value", Num(0)}});
  code.Op("window", {{"window", Num(0)}, {"title", Str(kReadyTitle)}});
  switch (entry.mKind) {
    case BoxKind::kScriptBox:
      code.Op("msgbox", {{"caption", Str(kBoxCaption)}, {"text", Str("Reading.")}});
      break;
    case BoxKind::kCloseQuestion:
      // The close question comes and goes meanwhile (answered No); then Z,
      // typed into the game, lets the script go on.
      code.Loop(Num(-1));
      code.If(Bin(Var(kKeyZPresses), Num(0), '!'));
      code.Break();
      code.EndIf();
      code.Op("wait", {{"frames", Num(1)}});
      code.EndLoop();
      break;
    case BoxKind::kSoundThreadBox:
      code.Op("sound", {{"path", Str("se")}, {"file", Str("bad.ogg")}, {"play", Num(1)}});
      break;
  }
  // The frames after the box see what it left behind.
  code.Op("wait", {{"frames", Num(30)}});
  code.Op("assign", {{"target", Var(kReport)}, {"value", Str("after the box:")}});
  auto note = [&](const Expr& seen, const char* what) {
    code.If(seen);
    code.Op("assign", {{"target", Var(kReport)}, {"value", Bin(Var(kReport), Str(what), '+')}});
    code.EndIf();
  };
  note(Bin(Var(kLastMouseButton), Num(0), '!'), " a button");
  note(Bin(Var(kLeftButtonPresses), Num(0), '!'), " a left press");
  // The key that answered the box was the box's.
  note(Bin(Var(kEnterPresses), Num(0), '!'), " an Enter press");
  note(Bin(Var(kEscapePresses), Num(0), '!'), " an Escape press");
  note(Bin(Var(kLastKeyDown), Num(0x4B), '='), " K down");
  note(Bin(Var(kLastKeyDown), Num(0x0D), '='), " Enter down");
  note(Bin(Var(kLastKeyDown), Num(0x1B), '='), " Escape down");
  note(Bin(Var(kKeyKPresses), Num(0), '!'), " a K press");
  code.Op("window", {{"window", Num(0)}, {"title", Var(kReport)}});
  code.Op("msgbox", {{"caption", Str(kInputCaption)},
                     {"text", Str("Paste:")},
                     {"default", Str("")},
                     {"input", Num(1)},
                     {"input_out", Var(kAnswer)}});
  code.Op("window", {{"window", Num(0)}, {"title", Bin(Str("answer "), Var(kAnswer), '+')}});
  code.Label("idle");
  code.Op("wait", {{"frames", Num(1)}});
  code.Jump(Str("idle"));
  AddScript(data, code, "main.txt");
  return data;
}

// An Ogg Vorbis file whose first bytes are damaged: its load fails on the
// sound thread, which shows its box.
void WriteDamagedSound(const std::string& folder) {
  std::vector<uint8_t> ogg = EncodeVorbis(SineTone(1, 8000, 8000, 200), 1, 8000);
  for (size_t i = 0; i < 60 && i < ogg.size(); ++i) ogg[i] ^= 0x5A;
  std::ofstream(folder + "/bad.ogg", std::ios::binary)
      .write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
}

class BoxOwnerTest : public testing::TestWithParam<OwnerCase> {
 protected:
  void SetUp() override {
    std::string why;
    if (!x11.Start(&why)) GTEST_SKIP() << why;
    if (GetParam().mWindowManager) {
      ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
    }
  }
  void TearDown() override {
    if (program.mPid < 0) return;
    // Whatever failed, the program goes with the test, and what it printed
    // tells why.
    if (IsProgramRunning(program)) kill(program.mPid, SIGKILL);
    ProgramResult ended = FinishProgram(&program, kLimitMs);
    if (HasFailure()) std::cerr << "the program printed:\n" << ended.mOutput;
  }

  // Starts the game and waits until its window shows its picture.
  void StartGame() {
    ASSERT_TRUE(WriteGamePack(game.Path() + "/data.qpf", BuildScriptDataFiles(OwnerGame(GetParam()))));
    if (GetParam().mKind == BoxKind::kSoundThreadBox) WriteDamagedSound(game.Path());
    program = StartProgram({ORVANE_BINARY_PATH, game.Path()},
                           {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x11.DisplayName(),
                            "XDG_RUNTIME_DIR=" + runtime.Path()});
    ASSERT_TRUE(WaitUntil([&] { return (window = x11.FindMappedWindowNamed(kTitle)) != 0; }, kLimitMs))
        << "the game's window did not come";
    std::vector<uint32_t> shown;
    ASSERT_TRUE(x11.WaitForPixels(window, kGameWidth, kGameHeight, Picture(), kLimitMs, &shown))
        << "the game's picture did not come";
    place = x11.Geometry(window);
    ASSERT_EQ(place.size(), 4u);
  }

  static std::vector<uint32_t> Picture() {
    return std::vector<uint32_t>(static_cast<size_t>(kGameWidth) * kGameHeight, kPictureColour);
  }

  // Waits for the box; the close question is brought with the close box.
  void WaitForBox() {
    switch (GetParam().mKind) {
      case BoxKind::kCloseQuestion:
        ASSERT_EQ(TitleStartingWith(kReadyTitle), kReadyTitle);
        x11.SendCloseRequest(window);
        // The question bears the game's title.
        ASSERT_TRUE(WaitUntil(
            [&] {
              for (const char* title : {kTitle, kReadyTitle}) {
                for (uint64_t named : x11.FindMappedWindowsNamed(title)) {
                  if (named != window) box = named;
                }
              }
              return box != 0;
            },
            kLimitMs))
            << "the close question did not come";
        break;
      case BoxKind::kScriptBox:
      case BoxKind::kSoundThreadBox: {
        const char* caption = GetParam().mKind == BoxKind::kScriptBox ? kBoxCaption : kSoundBoxCaption;
        ASSERT_TRUE(WaitUntil([&] { return (box = x11.FindMappedWindowNamed(caption)) != 0; }, kLimitMs))
            << "the box did not come";
        break;
      }
    }
    ASSERT_TRUE(x11.WaitUntilStill(box, 300, kLimitMs)) << "the box never settled";
  }

  // What the window does for the desktop while the box is up.
  void ExpectServed() {
    EXPECT_TRUE(x11.AnswersPing(window, kLimitMs)) << "the game's window did not answer the window manager's ping";
    std::string pasted;
    EXPECT_TRUE(x11.ReadClipboard(&pasted, kLimitMs)) << "another program could not paste the game's text";
    EXPECT_EQ(pasted, kClipText);
    // The box, centred on the game, goes to the screen's top-left corner,
    // clear of the game.
    x11.MoveWindow(box, 0, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
          std::vector<int> at = x11.Geometry(box);
          return at.size() == 4 && at[1] + at[3] <= place[1];
        },
        kLimitMs))
        << "the box did not move clear of the game";
    std::vector<uint32_t> shown;
    EXPECT_TRUE(x11.WaitForPixels(window, kGameWidth, kGameHeight, Picture(), kLimitMs, &shown))
        << "where the box was the game's picture did not come back";
  }

  // A click and a key on the game's window, then the box answered from the
  // keyboard, as a player answers it.
  void ClickTypeAndAnswer(const std::vector<unsigned long>& answer) {
    x11.ClickAt(place[0] + kGameWidth / 2, place[1] + kGameHeight / 2);
    x11.FocusWindow(window);
    x11.PressKeys({XK_k});
    x11.FocusWindow(box);
    ASSERT_TRUE(WaitUntil([&] { return x11.IsWithin(x11.FocusedWindow(), box); }, kLimitMs));
    for (unsigned long key : answer) x11.PressKeys({key});
    EXPECT_TRUE(WaitUntil([&] { return !x11.IsMapped(box); }, kLimitMs)) << "the box stayed";
  }

  // The game's title once it starts with `prefix`.
  std::string TitleStartingWith(const std::string& prefix) {
    std::string title;
    WaitUntil(
        [&] {
          title = x11.TextProperty(window, "_NET_WM_NAME");
          return title.rfind(prefix, 0) == 0;
        },
        kLimitMs);
    return title;
  }

  X11Session x11;
  TempFolder runtime{false};
  TempFolder game{false};
  BackgroundProgram program;
  uint64_t window = 0;
  uint64_t box = 0;
  std::vector<int> place;
};

TEST_P(BoxOwnerTest, TheGameWindowIsServedAndTakesNoInputWhileABoxIsUp) {
  const OwnerCase& entry = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartGame());
  ASSERT_NO_FATAL_FAILURE(WaitForBox());
  ASSERT_NO_FATAL_FAILURE(ExpectServed());
  // The close question is answered No (the second button): the game goes on.
  const std::vector<unsigned long> answer = entry.mKind == BoxKind::kCloseQuestion
                                                ? std::vector<unsigned long>{XK_Tab, XK_Return}
                                                : std::vector<unsigned long>{XK_Return};
  ASSERT_NO_FATAL_FAILURE(ClickTypeAndAnswer(answer));

  if (entry.mKind == BoxKind::kSoundThreadBox) {
    // The sound thread's box ends the game, as a close does.
    ProgramResult ended = FinishProgram(&program, kLimitMs);
    program.mPid = -1;
    EXPECT_FALSE(ended.mTimedOut) << ended.mOutput;
    EXPECT_EQ(ended.mExitCode, 0) << ended.mOutput;
    EXPECT_EQ(ToolkitMessages(ended.mOutput), std::vector<std::string>{});
    return;
  }
  if (entry.mKind == BoxKind::kCloseQuestion) {
    // Once the box has gone, a key of the game's lets the script go on:
    // typed when the window manager has handed the keyboard on after the
    // box (a hand-over of its own afterwards would take the key away).
    ASSERT_TRUE(x11.WaitForWindowManager(kLimitMs));
    x11.FocusWindow(window);
    ASSERT_TRUE(WaitUntil([&] { return x11.FocusedWindow() == window; }, kLimitMs));
    // Held until the script has gone on: the game samples its keyboard once
    // a frame, in its own time.
    x11.PressKeysUntil(
        {XK_z}, [&] { return x11.TextProperty(window, "_NET_WM_NAME").rfind("after the box:", 0) == 0; }, kLimitMs);
  }
  EXPECT_EQ(TitleStartingWith("after the box:"), "after the box:")
      << "input of the time the box was up reached the script";

  {
    SCOPED_TRACE("the game's own input dialog pastes");
    uint64_t input = 0;
    ASSERT_TRUE(WaitUntil([&] { return (input = x11.FindMappedWindowNamed(kInputCaption)) != 0; }, kLimitMs))
        << "the input dialog did not come";
    ASSERT_TRUE(x11.WaitUntilStill(input, 300, kLimitMs));
    x11.PressKeys({XK_Control_L, XK_v});
    x11.PressKeys({XK_Return});
    EXPECT_EQ(TitleStartingWith("answer "), std::string("answer ") + kClipText);
  }

  kill(program.mPid, SIGTERM);
  ProgramResult ended = FinishProgram(&program, kLimitMs);
  program.mPid = -1;
  EXPECT_FALSE(ended.mTimedOut) << ended.mOutput;
  EXPECT_EQ(ended.mExitCode, StatusOfSignal(SIGTERM)) << ended.mOutput;
  EXPECT_EQ(ToolkitMessages(ended.mOutput), std::vector<std::string>{});
}

const OwnerCase kCases[] = {
    {"ScriptBoxOnTheMainThreadBare", BoxKind::kScriptBox, 0, false},
    {"ScriptBoxOnTheMainThreadOpenbox", BoxKind::kScriptBox, 0, true},
    {"ScriptBoxOnTheScriptThreadBare", BoxKind::kScriptBox, 1, false},
    {"ScriptBoxOnTheScriptThreadOpenbox", BoxKind::kScriptBox, 1, true},
    {"CloseQuestionWithTheScriptThreadBare", BoxKind::kCloseQuestion, 1, false},
    {"CloseQuestionWithTheScriptThreadOpenbox", BoxKind::kCloseQuestion, 1, true},
    {"SoundThreadBoxWhileTheMainThreadWaitsBare", BoxKind::kSoundThreadBox, 0, false},
    {"SoundThreadBoxWhileTheMainThreadWaitsOpenbox", BoxKind::kSoundThreadBox, 0, true},
    {"SoundThreadBoxWhileTheScriptThreadWaitsOpenbox", BoxKind::kSoundThreadBox, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Desktops, BoxOwnerTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OwnerCase>& info) { return info.param.mName; });

}  // namespace
