// Errors that a thread reports while it holds the process-wide lock, in the
// real program on a real X server: the sound thread that cannot read a sound
// file, and the thread that steps the frames (the main thread, or the script
// thread with threaded stepping) making a sound in a group that does not
// exist. The error box comes, is read and answered from the keyboard, and the
// program ends as the fatal report says; or a termination signal ends the box
// and the program. Before, a box asked for on another thread waited for the
// main thread, which waited for the lock, and the game hung without a box.
// The box comes over a full-screen game too, bare and under a window manager
// (which minimised the game, and its box with it, when the box took the
// keyboard), and the game's window answers the window manager's ping while
// the box is up.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_codec.h"
#include "support/command_table.h"
#include "support/fixture_game.h"
#include "support/run_program.h"
#include "support/screen_text.h"
#include "support/script_assembler.h"
#include "support/script_data_builder.h"
#include "support/sound_fixtures.h"
#include "support/temp_folder.h"
#include "support/x11_session.h"

namespace {

// Far more than any box takes to come or go, even under load: only a box
// that never comes (or a program that never ends) reaches it.
constexpr uint32_t kLimitMs = ScaleLimitForSanitizers(30000);

constexpr const char* kGameTitle = "Error box test";
constexpr const char* kErrorDialogCaption = "ORVANE Debug Info.";
constexpr const char* kSoundBoxCaption = "DEBUG Message";

enum class Fault {
  // A loose sound file beside the pack that its mode closes to the player:
  // the sound thread's load reports it.
  kUnreadableSoundFile,
  // A sound in a group that was never made: the sound's creation reports
  // it, on the thread that steps the frames.
  kSoundInAMissingGroup,
};

struct ErrorBoxCase {
  const char* mName;
  Fault mFault;
  uint32_t mThreadedStep;
  // Words the error box shows, read off the screen, and the language read.
  const char* mWords;
  const char* mLanguage;
  // The boxes that follow the error box before the program ends (answered
  // with Enter too).
  std::vector<const char*> mFollowingBoxes;
  // A termination signal ends the error box (and whatever follows) instead
  // of a key.
  bool mEndedBySignal;
  // The game is in full screen when the fault comes, on a desktop with or
  // without a window manager.
  bool mFullScreen = false;
  bool mWindowManager = false;
  // The player reads the boxes that follow the error box for longer than
  // the end of the program gives a thread that does not end.
  bool mSlowPlayer = false;
};

// Longer than the end gives a hung thread (five seconds).
constexpr auto kSlowPlayerReadsFor = std::chrono::seconds(6);

void PrintTo(const ErrorBoxCase& entry, std::ostream* out) { *out << entry.mName; }

void WriteGame(const std::string& folder, const ErrorBoxCase& entry) {
  ScriptData data = NewFixtureGameData();
  data.mConfig.mTitle = kGameTitle;
  data.mConfig.mThreadedStep = entry.mThreadedStep;
  data.mConfig.mSoundSetting = 1;
  ScriptAssembler main(StandardCommandTable(), 0);
  main.Label("SYSTEM_START");
  // The game's window is on the screen when the fault comes.
  if (entry.mFullScreen) main.Op("window", {{"window", Num(0)}, {"fullscreen", Num(1)}});
  main.Op("wait", {{"frames", Num(30)}});
  const char* path = entry.mFault == Fault::kSoundInAMissingGroup ? "nogroup/se" : "se";
  main.Op("sound", {{"path", Str(path)}, {"file", Str("se.wav")}, {"play", Num(1)}});
  main.Label("idle");
  main.Op("wait", {{"frames", Num(1)}});
  main.Jump(Str("idle"));
  AddScript(data, main, "main.txt");
  ASSERT_TRUE(WriteGamePack(folder + "/data.qpf", BuildScriptDataFiles(data)));
  if (entry.mFault != Fault::kUnreadableSoundFile) return;
  std::vector<uint8_t> wav = MakePcmWav(1, 44100, 16, Pcm16Bytes(std::vector<int16_t>(4410, 8000)));
  std::string loose = folder + "/se.wav";
  std::ofstream(loose, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                               static_cast<std::streamsize>(wav.size()));
  ASSERT_EQ(chmod(loose.c_str(), 0), 0);
}

// The pixels of a box once its drawing has settled: nothing drawn into it
// for a while, and more than one colour shown.
std::vector<uint32_t> SettledPixels(X11Session& x11, uint64_t window, int width, int height) {
  std::vector<uint32_t> pixels;
  auto drawn = [&] {
    x11.WaitUntilStill(window, 300, 5000);
    pixels = x11.ReadPixels(window, width, height);
    return std::any_of(pixels.begin(), pixels.end(), [&](uint32_t pixel) { return pixel != pixels[0]; });
  };
  WaitUntil(drawn, kLimitMs);
  return pixels;
}

class ErrorBoxProgramTest : public testing::TestWithParam<ErrorBoxCase> {};

TEST_P(ErrorBoxProgramTest, TheBoxComesAndIsAnsweredAndTheProgramEnds) {
  const ErrorBoxCase& entry = GetParam();
  if (FindTextReader().empty()) GTEST_SKIP() << "tesseract is not installed";
  X11Session x11;
  std::string why;
  if (!x11.Start(&why)) GTEST_SKIP() << why;
  if (entry.mWindowManager) {
    ASSERT_TRUE(x11.StartWindowManager(&why)) << why;
  }
  TempFolder runtime{false};
  TempFolder game{false};
  ASSERT_NO_FATAL_FAILURE(WriteGame(game.Path(), entry));
  BackgroundProgram program = StartProgramBoundByFileModes(
      {ORVANE_BINARY_PATH, game.Path()}, {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          "DISPLAY=" + x11.DisplayName(), "XDG_RUNTIME_DIR=" + runtime.Path()});

  // A box is answered as a player answers it: Enter once the box has the
  // keyboard (a key typed before it has goes elsewhere), after reading it
  // for as long as the player reads. Whether the box went.
  auto answerWithEnter = [&](uint64_t answered, bool readSlowly) {
    WaitUntil([&] { return x11.IsWithin(x11.FocusedWindow(), answered); }, kLimitMs);
    if (readSlowly) std::this_thread::sleep_for(kSlowPlayerReadsFor);
    x11.PressKeys({XK_Return});
    return WaitUntil([&] { return !x11.IsMapped(answered); }, kLimitMs);
  };
  uint64_t box = 0;
  auto boxOrEnd = [&] {
    box = x11.FindMappedWindowNamed(kErrorDialogCaption);
    return box != 0 || !IsProgramRunning(program);
  };
  bool shown = WaitUntil(boxOrEnd, kLimitMs) && box != 0;
  std::string read;
  bool boxWent = false;
  bool gameShown = false;
  bool pingAnswered = false;
  std::vector<const char*> missedBoxes;
  std::vector<const char*> stayedBoxes;
  if (shown) {
    // The game's window stays on the screen under its box (a full-screen
    // one is not minimised with the box) and is served meanwhile.
    const uint64_t gameWindow = x11.FindMappedWindowNamed(kGameTitle);
    gameShown = gameWindow != 0;
    pingAnswered = gameShown && x11.AnswersPing(gameWindow, kLimitMs);
    std::vector<int> place = x11.Geometry(box);
    if (place.size() == 4) {
      read = ReadTextInPixels(SettledPixels(x11, box, place[2], place[3]), place[2], place[3], entry.mLanguage);
    }
    if (entry.mEndedBySignal) {
      kill(program.mPid, SIGTERM);
      boxWent = WaitUntil([&] { return !x11.IsMapped(box); }, kLimitMs);
    } else {
      boxWent = answerWithEnter(box, false);
    }
    for (const char* caption : entry.mFollowingBoxes) {
      uint64_t next = 0;
      auto nextOrEnd = [&] {
        next = x11.FindMappedWindowNamed(caption);
        return next != 0 || !IsProgramRunning(program);
      };
      if (!WaitUntil(nextOrEnd, kLimitMs) || next == 0) {
        missedBoxes.push_back(caption);
        continue;
      }
      if (!answerWithEnter(next, entry.mSlowPlayer)) stayedBoxes.push_back(caption);
    }
  }
  ProgramResult ended = FinishProgram(&program, kLimitMs);
  ASSERT_NE(ended.mExitCode, 126) << "the program could not be made to honour file modes";
  ASSERT_TRUE(shown) << "no error box came\n" << ended.mOutput;
  EXPECT_TRUE(gameShown) << "the game's window is not on the screen under the box";
  EXPECT_TRUE(pingAnswered) << "the game's window did not answer the window manager's ping";
  EXPECT_NE(read.find(ConvertCp932ToUtf8(entry.mWords)), std::string::npos)
      << entry.mWords << " is not in what is read: " << read;
  EXPECT_TRUE(boxWent) << "the error box stayed on the screen";
  EXPECT_EQ(missedBoxes, std::vector<const char*>{}) << "these boxes never came";
  EXPECT_EQ(stayedBoxes, std::vector<const char*>{}) << "these boxes stayed on the screen";
  EXPECT_FALSE(ended.mTimedOut) << "the program did not end\n" << ended.mOutput;
  // What a player who started the game from a terminal reads there: no
  // toolkit's warning beside the report.
  EXPECT_EQ(ToolkitMessages(ended.mOutput), std::vector<std::string>{});
  // Nor a thread said to be hung while it waited for the player.
  EXPECT_EQ(ended.mOutput.find("did not end"), std::string::npos) << ended.mOutput;
  if (entry.mEndedBySignal) {
    // Closed as a close request closes it, then ended as the signal ends a
    // program: a launcher tells it from a run that ended by itself.
    EXPECT_EQ(ended.mExitCode, StatusOfSignal(SIGTERM)) << ended.mOutput;
  } else {
    EXPECT_EQ(ended.mExitCode, 1) << "a fatal report ends the run with a failure status\n" << ended.mOutput;
  }
}

const ErrorBoxCase kCases[] = {
    {"SoundThreadDefaultStepping", Fault::kUnreadableSoundFile, 0, "[se.wav]ファイル", "jpn", {kSoundBoxCaption},
     false},
    {"SoundThreadThreadedStepping", Fault::kUnreadableSoundFile, 1, "[se.wav]ファイル", "jpn", {kSoundBoxCaption},
     false},
    {"SoundThreadSlowPlayer", Fault::kUnreadableSoundFile, 0, "[se.wav]ファイル", "jpn", {kSoundBoxCaption}, false,
     false, false, true},
    {"SoundThreadEndedBySignal", Fault::kUnreadableSoundFile, 0, "[se.wav]ファイル", "jpn", {}, true},
    {"MainThread", Fault::kSoundInAMissingGroup, 0, "E100230", "eng", {}, false},
    {"ScriptThread", Fault::kSoundInAMissingGroup, 1, "E100230", "eng", {}, false},
    {"SoundThreadFullScreenBare", Fault::kUnreadableSoundFile, 0, "[se.wav]ファイル", "jpn", {kSoundBoxCaption},
     false, true, false},
    {"SoundThreadFullScreenOpenbox", Fault::kUnreadableSoundFile, 0, "[se.wav]ファイル", "jpn", {kSoundBoxCaption},
     false, true, true},
    {"SoundThreadThreadedSteppingFullScreenOpenbox", Fault::kUnreadableSoundFile, 1, "[se.wav]ファイル", "jpn",
     {kSoundBoxCaption}, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Threads, ErrorBoxProgramTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ErrorBoxCase>& info) { return info.param.mName; });

}  // namespace
