// The first second of sound: a game started in the process as the program
// starts it, on a sound device that begins to play some time after it was
// started, as a sound server that has been idle does. What the script asks
// for from its first frame on is heard at the script's time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "platform/audio_mixer.h"
#include "sound/sound_device.h"
#include "sound/sound_record.h"
#include "support/fixture_game.h"
#include "support/in_process_game.h"
#include "support/late_audio_device.h"
#include "support/script_runner.h"
#include "support/shell_step_times.h"
#include "support/sound_fixtures.h"

namespace {

// The script's beeps: each this long, one every kBeepIntervalMs by the
// script's millisecond wait from its first frame.
constexpr uint32_t kBeepMs = 100;
constexpr int32_t kBeepIntervalMs = 500;
constexpr int kBeeps = 3;
// The device's start after its open: later than the first frame would come
// without waiting for it, well within the limit start-up waits.
constexpr uint32_t kDeviceStartDelayMs = 800;
static_assert(kDeviceStartDelayMs < kSoundOutputStartLimitMs);
// What the time of the script's frames and of the device's blocks leaves
// open: a wait ends with the frame after its time, and a sound starts with
// the device's next block.
constexpr double kToleranceMs = 60;

const SoundRecord* FindSoundRecord(const char* path) {
  char normalised[kObjectPathBytes];
  if (NormalizeObjectPath(normalised, path, "S0", 0) < 0) return nullptr;
  ObjectTreeNode* node = FindObjectByPath(g_SoundRoot, normalised, kPathLeaf);
  return node != nullptr ? static_cast<const SoundRecord*>(node->mPayload) : nullptr;
}

std::string BeepPath(int beep) { return "beep" + std::to_string(beep); }

// A game with sound whose first frame plays a beep, and then one every
// kBeepIntervalMs, each on a sound of its own, written as a pack into the
// runner's folder.
void WriteBeepingGame(ScriptRunner& game) {
  ScriptAssembler code = game.Script(0);
  code.Label("SYSTEM_START");
  for (int beep = 0; beep < kBeeps; ++beep) {
    if (beep > 0) code.Op("wait", {{"ms", Num(kBeepIntervalMs)}});
    code.Op("sound", {{"path", Str(BeepPath(beep))}, {"file", Str("beep.wav")}, {"play", Num(1)},
                      {"loops", Num(1)}});
  }
  code.Loop(Num(-1));
  code.Op("wait", {{"frames", Num(1)}});
  code.EndLoop();
  game.Add(code);
  game.mData.mConfig.mSoundSetting = 1;
  std::vector<GameFile> files = BuildScriptDataFiles(game.mData);
  std::vector<int16_t> beep(kMixRate * kBeepMs / 1000, 12000);
  files.push_back(GameFile{"beep.wav", MakePcmWav(1, kMixRate, 16, Pcm16Bytes(beep))});
  ASSERT_TRUE(WriteGamePack(game.mEnv.Folder() + "/data.qpf", files));
}

// The stretches of sound in the output (ms of output, start and end), each
// after at least 200 ms of silence.
struct Stretch {
  double mStartMs;
  double mEndMs;
};

std::vector<Stretch> SoundStretches(const std::vector<float>& output) {
  constexpr size_t kSilentBefore = kMixRate / 5;
  std::vector<Stretch> stretches;
  size_t silent = kSilentBefore;
  for (size_t frame = 0; frame < output.size() / 2; ++frame) {
    if (std::abs(output[2 * frame]) < 0.05f) {
      ++silent;
      continue;
    }
    double ms = frame * 1000.0 / kMixRate;
    if (silent >= kSilentBefore) stretches.push_back({ms, ms});
    stretches.back().mEndMs = ms;
    silent = 0;
  }
  return stretches;
}

std::string ReadDebugLog(const std::string& folder) {
  std::ifstream in(folder + "/debuglog.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SoundOutputStartTest, BeepsAskedForFromTheFirstFrameOnAreHeardAtTheScriptsTime) {
  LateAudioDevice device(kDeviceStartDelayMs);
  ScriptRunner game;
  WriteBeepingGame(game);
  EndGameAtExit endGame;
  ASSERT_EQ(StartGameInProcess(game.mEnv.Folder()), 0);
  const std::string last = BeepPath(kBeeps - 1);
  ASSERT_TRUE(RunLoopUntil([&] { return FindSoundRecord(last.c_str()) != nullptr; }, 10000));
  // The last beep comes out of the device.
  RunLoopUntil([] { return false; }, 2 * kBeepMs);
  EXPECT_TRUE(device.IsOpen());
  std::vector<Stretch> heard = SoundStretches(device.Output());
  std::ostringstream list;
  for (const Stretch& stretch : heard) list << stretch.mStartMs << "-" << stretch.mEndMs << " ms; ";
  ASSERT_EQ(heard.size(), static_cast<size_t>(kBeeps)) << "sound heard at " << list.str();
  for (int beep = 1; beep < kBeeps; ++beep) {
    EXPECT_NEAR(heard[beep].mStartMs - heard[beep - 1].mStartMs, kBeepIntervalMs, kToleranceMs)
        << "beep " << beep << "; sound heard at " << list.str();
  }
  EXPECT_EQ(ReadDebugLog(game.mEnv.Folder()).find("did not start playing"), std::string::npos);
}

// A device that never plays holds start-up no longer than the limit; the game
// then runs as it would, its sound commands answered, and the log says why
// it started late.
TEST(SoundOutputStartTest, ADeviceThatNeverPlaysHoldsTheStartOnlyForTheLimit) {
  LateAudioDevice device(LateAudioDevice::kNever);
  ScriptRunner game;
  WriteBeepingGame(game);
  EndGameAtExit endGame;
  ShellStepTimes steps;
  ASSERT_EQ(StartGameInProcess(game.mEnv.Folder()), 0);
  // The wait is timed on its own, between the steps around it: a loaded
  // machine stretches start-up's other steps, not the wait.
  ASSERT_TRUE(steps.Reached("sound output") && steps.Reached("script thread"));
  auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(steps.Began("script thread") -
                                                                        steps.Began("sound output"))
                      .count();
  EXPECT_GE(waitedMs, kSoundOutputStartLimitMs);
  EXPECT_LT(waitedMs, kSoundOutputStartLimitMs + 3000);
  const std::string notice =
      "sound: the sound device did not start playing within " + std::to_string(kSoundOutputStartLimitMs) + " ms";
  EXPECT_NE(ReadDebugLog(game.mEnv.Folder()).find(notice), std::string::npos) << ReadDebugLog(game.mEnv.Folder());
  ASSERT_TRUE(RunLoopPass());
  const SoundRecord* first = FindSoundRecord(BeepPath(0).c_str());
  ASSERT_NE(first, nullptr);
  std::lock_guard<PlainLock> guard(g_GlobalLock);
  EXPECT_GE(first->mState, SOUND_STATE_FADING) << "the first beep plays";
  EXPECT_TRUE(device.Output().empty());
}

}  // namespace
