// Fades as they are heard: measured on the mixed output, pulled block by
// block as the device pulls it, with the sound thread polling between the
// blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object_tree.h"
#include "platform/audio_mixer.h"
#include "sound/sound_controls.h"
#include "sound/sound_record.h"
#include "sound/sound_ring.h"
#include "sound/sound_thread.h"
#include "support/fake_clock.h"
#include "support/sound_fixtures.h"

namespace {

// The device's block: what one pull of the mix takes.
constexpr uint32_t kBlockFrames = 1024;
constexpr double kBlockMs = kBlockFrames * 1000.0 / kMixRate;
// The steady level of the test sounds: half of full scale.
constexpr int16_t kLevel = 16384;

// The gain a volume 0..256 gives on the mixer (full attenuation is silence).
double GainOfVolume(int32_t volume) {
  int32_t centibels = SoundVolumeAttenuation(volume);
  return centibels <= kAudioSilence ? 0.0 : std::pow(10.0, centibels / 2000.0);
}

size_t FrameAtMs(double ms) { return static_cast<size_t>(ms * kMixRate / 1000.0); }

struct FadeOutputFixture : testing::Test {
  FakeClock mClock{1000};
  SoundTestEnvironment mEnv;

  // A three-second stereo sound at kLevel; the right channel is silent for
  // its first `rightSilentFrames` frames.
  ObjectTreeNode* Start(int32_t fadeMs, uint32_t rightSilentFrames = 0) {
    std::vector<int16_t> samples;
    for (uint32_t i = 0; i < kMixRate * 3; ++i) {
      samples.push_back(kLevel);
      samples.push_back(i < rightSilentFrames ? 0 : kLevel);
    }
    mEnv.WriteFile("steady.wav", MakePcmWav(2, kMixRate, 16, Pcm16Bytes(samples)));
    ObjectTreeNode* node = mEnv.Add("steady");
    mEnv.Load(node, "steady.wav", SOUND_SOURCE_WAV);
    PostSoundRequest(node, SOUND_REQ_PLAY, fadeMs);
    mEnv.Poll();
    return node;
  }

  // The engine's clock runs on and the sound thread polls while the device
  // takes nothing: an output that starts late.
  void WaitWithoutOutput(uint32_t ms) {
    for (uint32_t passed = 0; passed < ms; passed += 20) {
      mClock.Advance(20);
      mEnv.Poll();
    }
  }

  // The device pulls `ms` of output block by block, the engine's clock
  // moving with it and the sound thread polling after each block; each
  // channel's gain (the output over kLevel) is appended.
  void Pull(double ms, std::vector<double>* left, std::vector<double>* right = nullptr) {
    std::vector<float> out(kBlockFrames * 2);
    for (double pulled = 0; pulled < ms; pulled += kBlockMs) {
      RenderAudioMix(out.data(), kBlockFrames);
      for (uint32_t i = 0; i < kBlockFrames; ++i) {
        left->push_back(out[2 * i] * 32768.0 / kLevel);
        if (right != nullptr) right->push_back(out[2 * i + 1] * 32768.0 / kLevel);
      }
      mClock.Advance(static_cast<uint32_t>(kBlockMs));
      mEnv.Poll();
    }
  }
};

// A fade-in of 800 ms asked for a second before the device takes its first
// block is heard over 800 ms from that block on, from the sound's start.
TEST_F(FadeOutputFixture, AFadeInAskedForBeforeTheOutputStartsIsHeardFromItsStart) {
  constexpr int32_t kFadeMs = 800;
  constexpr uint32_t kRightSilentFrames = 4800;
  Start(kFadeMs, kRightSilentFrames);
  WaitWithoutOutput(1000);
  std::vector<double> left;
  std::vector<double> right;
  Pull(1200, &left, &right);
  // The volume the fade has reached `ms` into the output; a block's gain
  // ramps towards the volume the poll before it read, so the output lags
  // it by up to two blocks.
  auto expected = [](double ms) {
    double t = std::max(ms, 0.0);
    return GainOfVolume(std::min<int32_t>(256, static_cast<int32_t>(t * (256 * 1024 / kFadeMs) / 1024)));
  };
  for (double ms : {5.0, 100.0, 200.0, 400.0, 600.0, 760.0}) {
    SCOPED_TRACE(ms);
    double gain = left[FrameAtMs(ms)];
    EXPECT_LE(gain, expected(ms) + 1e-4);
    EXPECT_GE(gain, expected(ms - 2 * kBlockMs) - 1e-4);
  }
  EXPECT_LT(left[FrameAtMs(kFadeMs - 2 * kBlockMs)], 0.99) << "full before the fade's time";
  EXPECT_NEAR(left[FrameAtMs(kFadeMs + 2 * kBlockMs)], 1.0, 1e-6) << "the fade reached its target";
  // The sound itself starts with the output: its silent first frames come
  // first, then its sound.
  for (size_t i = 0; i < kRightSilentFrames; ++i) ASSERT_EQ(right[i], 0.0) << i;
  EXPECT_GT(right[kRightSilentFrames], 0.0);
}

struct ZipperCase {
  const char* mName;
  int32_t mFromVolume;  // the volume the sound plays at before the fade
  int32_t mToVolume;    // the fade's target
  int32_t mFadeMs;
};

class FadeZipperTest : public FadeOutputFixture, public testing::WithParamInterface<ZipperCase> {};

// A steady sound during a fade: the gain moves a little on every sample,
// with no step where one block of the mix ends and the next begins.
TEST_P(FadeZipperTest, TheGainRampsAcrossEachBlockWithoutStepsAtItsEdges) {
  const ZipperCase& c = GetParam();
  ObjectTreeNode* node = Start(0);
  PostSoundRequest(node, SOUND_REQ_SET_VOLUME, c.mFromVolume);
  mEnv.Poll();
  std::vector<double> left;
  Pull(100, &left);
  left.clear();
  if (c.mToVolume == 0) {
    PostSoundRequest(node, SOUND_REQ_FADE_OUT, c.mFadeMs);
  } else {
    PostSoundRequest(node, SOUND_REQ_SET_FADE_TARGET, c.mToVolume);
    PostSoundRequest(node, SOUND_REQ_PLAY, c.mFadeMs);
  }
  mEnv.Poll();
  Pull(c.mFadeMs + 100, &left);
  ASSERT_NEAR(left.front(), GainOfVolume(c.mFromVolume), 0.02);
  ASSERT_NEAR(left.back(), GainOfVolume(c.mToVolume), 1e-6);
  // A step of one block's change would be about a twentieth of the whole
  // fade; a ramp spreads it over the block's 1024 frames.
  double largestStep = 0;
  size_t at = 0;
  for (size_t i = 1; i < left.size(); ++i) {
    double step = std::abs(left[i] - left[i - 1]);
    if (step > largestStep) {
      largestStep = step;
      at = i;
    }
  }
  EXPECT_LT(largestStep, 0.004) << "at frame " << at << " (" << at % kBlockFrames << " into its block)";
}

INSTANTIATE_TEST_SUITE_P(Fades, FadeZipperTest,
                         testing::Values(ZipperCase{"In", 1, 256, 400}, ZipperCase{"Out", 256, 0, 400},
                                         ZipperCase{"DownToAQuarter", 256, 64, 300},
                                         ZipperCase{"UpFromAQuarter", 64, 256, 600}),
                         [](const testing::TestParamInfo<ZipperCase>& info) { return std::string(info.param.mName); });

}  // namespace
