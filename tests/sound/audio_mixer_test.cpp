/*
 * Tests the software mixer that turns PCM buffers into interleaved stereo float output. Each
 * buffer is created with a format, filled through lock and unlock regions, then started or
 * stopped, and RenderAudioMix advances every playing buffer while summing its frames into the
 * output. The fixture releases all buffers after each test, so buffer counts and play state never
 * carry over. The cases cover sample scaling, gain and pan in hundredths of a decibel, gain ramps,
 * linear resampling, cursors, wrap-around locks, refused formats and mixing of several buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"

namespace {

struct MixerFixture : testing::Test {
  // Runs after every test, so a later test's CountAudioBuffers starts from zero.
  ~MixerFixture() override { ReleaseAllAudioBuffers(); }

  static AudioBuffer* Make16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    // The last field is two bytes per channel per frame; a value that does not match this is
    // refused, as the bad-format test shows.
    AudioBufferFormat format{channels, rate, 16, static_cast<uint16_t>(channels * 2)};
    AudioBuffer* buffer = CreateAudioBuffer(format, static_cast<uint32_t>(samples.size() * 2));
    Write(buffer, 0, samples.data(), samples.size() * 2);
    return buffer;
  }
  // A lock that crosses the end of the buffer splits into two regions, so the second copy
  // continues in the source at the first region's byte count.
  static void Write(AudioBuffer* buffer, uint32_t offset, const void* data, size_t bytes) {
    AudioRegions regions;
    EXPECT_TRUE(LockAudioBuffer(buffer, offset, static_cast<uint32_t>(bytes), &regions));
    std::memcpy(regions.mFirst, data, regions.mFirstBytes);
    if (regions.mSecondBytes > 0) {
      std::memcpy(regions.mSecond, static_cast<const uint8_t*>(data) + regions.mFirstBytes, regions.mSecondBytes);
    }
    UnlockAudioBuffer(buffer, regions);
  }
  static std::vector<float> Render(uint32_t frames) {
    // The output is prefilled with 123 so that untouched floats stand out; any zero in the result
    // was written by the mixer. There are two floats per frame, left then right.
    std::vector<float> out(frames * 2, 123.0f);
    RenderAudioMix(out.data(), frames);
    return out;
  }
};

TEST_F(MixerFixture, NativeRateStereoPlaysEverySampleExactlyOnceAndStops) {
  AudioBuffer* buffer = Make16(2, kMixRate, {1000, -1000, 32767, -32768, 0, 5, -7, 9});
  ASSERT_NE(buffer, nullptr);
  // With nothing playing, the mixer still clears the output to zero.
  EXPECT_EQ(Render(2), std::vector<float>(4, 0.0f));  // stopped: nothing, the output cleared
  ASSERT_TRUE(PlayAudioBuffer(buffer, false));
  // Six frames from a four-frame one-shot buffer: the last two frames are silent and the buffer
  // has stopped.
  std::vector<float> out = Render(6);
  const float expected[] = {1000, -1000, 32767, -32768, 0, 5, -7, 9, 0, 0, 0, 0};
  // Each 16-bit sample is divided by 32768, so -32768 gives exactly -1 and 32767 gives just under
  // 1.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expected[i] / 32768.0f) << i;
  EXPECT_FALSE(IsAudioBufferPlaying(buffer));
}

TEST_F(MixerFixture, EightBitMonoIsUnsignedAndFeedsBothSides) {
  AudioBuffer* buffer = CreateAudioBuffer({1, kMixRate, 8, 1}, 4);
  EXPECT_EQ(Render(0).size(), 0u);
  const uint8_t samples[] = {128, 255, 0, 192};
  Write(buffer, 0, samples, 4);
  PlayAudioBuffer(buffer, true);
  std::vector<float> out = Render(5);
  // Eight-bit samples are unsigned around 128: (v-128)/128 gives 128→0, 255→127/128, 0→-1 and
  // 192→0.5. The fifth frame loops back to 128 and gives 0.
  const float expected[] = {0, 127 / 128.0f, -1, 0.5f, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_EQ(out[2 * i + 1], expected[i]) << i;
  }
}

TEST_F(MixerFixture, ANewEightBitBufferIsSilent) {
  // A fresh eight-bit buffer at another rate must render exact zeros, so its untouched bytes
  // decode as the midpoint.
  AudioBuffer* buffer = CreateAudioBuffer({2, 22050, 8, 2}, 4410);
  PlayAudioBuffer(buffer, true);
  for (float value : Render(100)) EXPECT_EQ(value, 0.0f);
}

struct GainCase {
  int32_t mVolume;
  int32_t mPan;
  double mLeft;
  double mRight;
};

class MixerGainTest : public MixerFixture, public testing::WithParamInterface<GainCase> {};

TEST_P(MixerGainTest, VolumeAndPanAttenuateInHundredthsOfADecibel) {
  const GainCase& c = GetParam();
  // A sample of 16384 is 0.5, so each side's output is 0.5 times that side's gain.
  AudioBuffer* buffer = Make16(2, kMixRate, {16384, 16384});
  SetAudioBufferVolume(buffer, c.mVolume);
  SetAudioBufferPan(buffer, c.mPan);
  PlayAudioBuffer(buffer, true);
  std::vector<float> out = Render(1);
  EXPECT_NEAR(out[0], 0.5 * c.mLeft, 1e-6);
  EXPECT_NEAR(out[1], 0.5 * c.mRight, 1e-6);
}

// Each gain is 10^(value/2000). For example, -2000 gives 0.1 and -600 gives 10^-0.3. Negative pan
// lowers the right side and positive pan lowers the left, so pan 4000 leaves the left at 0.01. A
// volume of -20000 is silent, and +500 stays at unity.
INSTANTIATE_TEST_SUITE_P(
    Gains, MixerGainTest,
    testing::Values(GainCase{0, 0, 1, 1}, GainCase{-10000, 0, 0, 0}, GainCase{-2000, 0, 0.1, 0.1},
                    GainCase{-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)}, GainCase{0, -10000, 1, 0},
                    GainCase{0, 10000, 0, 1}, GainCase{-2000, -2000, 0.1, 0.01}, GainCase{0, 4000, 0.01, 1},
                    GainCase{-20000, 0, 0, 0}, GainCase{500, 0, 1, 1}));

struct RampCase {
  const char* mName;
  int32_t mVolumeBefore;
  int32_t mPanBefore;
  int32_t mVolumeAfter;
  int32_t mPanAfter;
};

class MixerRampTest : public MixerFixture, public testing::WithParamInterface<RampCase> {};

// Anything at or below kAudioSilence is treated as true silence rather than a tiny gain.
double GainOf(int32_t centibels) { return centibels <= kAudioSilence ? 0.0 : std::pow(10.0, centibels / 2000.0); }

// A change of volume or pan between two mixes is spread over the next mix:
// each side's gain goes in equal steps from where the last mix left it to
// the new one, reached on its last frame.
TEST_P(MixerRampTest, AChangeOfGainRampsAcrossTheNextBlock) {
  const RampCase& c = GetParam();
  constexpr uint32_t kFrames = 256;
  AudioBuffer* buffer = Make16(2, kMixRate, {16384, 16384});
  SetAudioBufferVolume(buffer, c.mVolumeBefore);
  SetAudioBufferPan(buffer, c.mPanBefore);
  PlayAudioBuffer(buffer, true);
  std::vector<float> before = Render(kFrames);
  SetAudioBufferVolume(buffer, c.mVolumeAfter);
  SetAudioBufferPan(buffer, c.mPanAfter);
  std::vector<float> ramp = Render(kFrames);
  std::vector<float> after = Render(kFrames);
  // Index 0 is the left side, which only a positive pan lowers. Index 1 is the right side, which
  // only a negative pan lowers.
  const double fromSide[2] = {GainOf(c.mVolumeBefore) * GainOf(-std::max(c.mPanBefore, 0)),
                              GainOf(c.mVolumeBefore) * GainOf(std::min(c.mPanBefore, 0))};
  const double toSide[2] = {GainOf(c.mVolumeAfter) * GainOf(-std::max(c.mPanAfter, 0)),
                            GainOf(c.mVolumeAfter) * GainOf(std::min(c.mPanAfter, 0))};
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    for (uint32_t i = 0; i < kFrames; ++i) {
      ASSERT_NEAR(before[2 * i + side], 0.5 * fromSide[side], 1e-6) << i;
      // Frame i gets a share of (i+1)/256 of the change. In VolumeDown, frame 0 is 1 minus
      // (1-0.501)/256, and frame 255 lands exactly on 0.501.
      double expected = fromSide[side] + (toSide[side] - fromSide[side]) * (i + 1) / kFrames;
      ASSERT_NEAR(ramp[2 * i + side], 0.5 * expected, 1e-6) << i;
      ASSERT_NEAR(after[2 * i + side], 0.5 * toSide[side], 1e-6) << i;
    }
  }
}

// Tests are named by each case's mName instead of by its index.
INSTANTIATE_TEST_SUITE_P(Changes, MixerRampTest,
                         testing::Values(RampCase{"VolumeDown", 0, 0, -600, 0}, RampCase{"VolumeUp", -2000, 0, 0, 0},
                                         RampCase{"ToSilence", 0, 0, kAudioSilence, 0},
                                         RampCase{"PanLeft", 0, 0, 0, -2000}, RampCase{"PanRight", 0, -600, 0, 4000},
                                         RampCase{"VolumeAndPan", -600, 2000, -1200, -2000}),
                         [](const testing::TestParamInfo<RampCase>& info) { return std::string(info.param.mName); });

// A buffer (re)started begins at the gain set while it was stopped; only a
// playing buffer ramps.
TEST_F(MixerFixture, AStartBeginsAtTheGainSetMeanwhile) {
  AudioBuffer* buffer = Make16(1, kMixRate, {16384});
  PlayAudioBuffer(buffer, true);
  Render(16);
  StopAudioBuffer(buffer);
  SetAudioBufferVolume(buffer, -2000);
  PlayAudioBuffer(buffer, true);
  std::vector<float> out = Render(16);
  // 0.5 times 0.1 holds from the first frame, so the new volume set while stopped is not ramped
  // to.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[2 * i], 0.05, 1e-6) << i;
}

TEST_F(MixerFixture, FrequencyResamplesLinearly) {
  AudioBuffer* buffer = Make16(1, kMixRate, {0, 8192, 16384, 24576});
  // At half rate each source frame spans two output frames, and the odd outputs are midpoints. For
  // example, (0+8192)/2/32768 gives 0.125.
  ASSERT_TRUE(SetAudioBufferFrequency(buffer, kMixRate / 2));
  EXPECT_EQ(GetAudioBufferFrequency(buffer), kMixRate / 2);
  PlayAudioBuffer(buffer, false);
  std::vector<float> out = Render(6);
  const float expected[] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[2 * i], expected[i]) << i;
  uint32_t play = 0;
  GetAudioBufferCursors(buffer, &play, nullptr);
  // Six output frames at half rate consume three source frames of two bytes each.
  EXPECT_EQ(play, 6u);  // frame 3 of 2-byte frames
  EXPECT_FALSE(SetAudioBufferFrequency(buffer, 0));
}

TEST_F(MixerFixture, DoubleRateSkipsEveryOtherFrame) {
  AudioBuffer* buffer = Make16(1, kMixRate, {1, 2, 3, 4, 5, 6});
  SetAudioBufferFrequency(buffer, kMixRate * 2);
  PlayAudioBuffer(buffer, true);
  std::vector<float> out = Render(4);
  // Double rate steps two source frames per output frame: 1, 3 and 5, then it loops back to frame
  // 0, which is 1.
  const int expected[] = {1, 3, 5, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[2 * i], expected[i] / 32768.0f) << i;
}

TEST_F(MixerFixture, StopKeepsTheCursorAndLoopingWraps) {
  AudioBuffer* buffer = Make16(1, kMixRate, {1, 2, 3, 4});
  PlayAudioBuffer(buffer, true);
  Render(3);
  StopAudioBuffer(buffer);
  uint32_t play = 0;
  GetAudioBufferCursors(buffer, &play, nullptr);
  // Three frames of two bytes have been played. The Render(10) that follows does not move a
  // stopped buffer, and playing again resumes at frame 3 and then wraps.
  EXPECT_EQ(play, 6u);
  Render(10);
  GetAudioBufferCursors(buffer, &play, nullptr);
  EXPECT_EQ(play, 6u);
  PlayAudioBuffer(buffer, true);
  std::vector<float> out = Render(3);
  EXPECT_EQ(out[0], 4 / 32768.0f);
  EXPECT_EQ(out[2], 1 / 32768.0f);
  EXPECT_EQ(out[4], 2 / 32768.0f);
}

TEST_F(MixerFixture, WriteCursorRunsASmallBlockAlignedLatencyAhead) {
  AudioBuffer* buffer = CreateAudioBuffer({2, 44100, 16, 4}, 44100 * 4);
  uint32_t play = 1, write = 0;
  ASSERT_TRUE(GetAudioBufferCursors(buffer, &play, &write));
  EXPECT_EQ(play, 0u);
  // The write cursor leads by 441 frames, which is 10 ms at 44100 Hz. After moving to frame 44099
  // it wraps: (44099+441) mod 44100 gives 440.
  EXPECT_EQ(write, 441u * 4);
  ASSERT_TRUE(SetAudioBufferCursor(buffer, 44099 * 4));
  GetAudioBufferCursors(buffer, &play, &write);
  EXPECT_EQ(play, 44099u * 4);
  EXPECT_EQ(write, 440u * 4);
  EXPECT_EQ(write % 4, 0u);
}

TEST_F(MixerFixture, LockAcrossTheEndGivesTwoRegionsAndShowsTheContent) {
  AudioBuffer* buffer = Make16(1, 8000, {10, 20, 30, 40});
  AudioRegions regions;
  // In an eight-byte buffer, four bytes from offset 6 give two bytes at the end (sample 40) and
  // two at the start (sample 10).
  ASSERT_TRUE(LockAudioBuffer(buffer, 6, 4, &regions));
  EXPECT_EQ(regions.mFirstBytes, 2u);
  EXPECT_EQ(regions.mSecondBytes, 2u);
  EXPECT_EQ(regions.mFirst[0], 40);
  EXPECT_EQ(regions.mSecond[0], 10);
  regions.mFirst[0] = 41;
  regions.mSecond[0] = 11;
  UnlockAudioBuffer(buffer, regions);
  ASSERT_TRUE(LockAudioBuffer(buffer, 0, 8, &regions));
  EXPECT_EQ(regions.mSecond, nullptr);
  EXPECT_EQ(regions.mFirst[0], 11);
  EXPECT_EQ(regions.mFirst[6], 41);
  UnlockAudioBuffer(buffer, regions);
  // An offset equal to the size, or a length beyond it, is refused.
  EXPECT_FALSE(LockAudioBuffer(buffer, 8, 1, &regions));
  EXPECT_FALSE(LockAudioBuffer(buffer, 0, 9, &regions));
}

TEST_F(MixerFixture, FormatsTheMixerCannotPlayAreRefused) {
  // The rejected formats are three channels, 12 bits, a zero rate, a block of 2 for stereo 16-bit,
  // and a zero block. After these come a size that is not a whole number of frames and a zero
  // size.
  const AudioBufferFormat bad[] = {{3, 8000, 16, 6}, {1, 8000, 12, 2}, {1, 0, 8, 1}, {2, 8000, 16, 2}, {1, 8000, 16, 0}};
  for (const AudioBufferFormat& format : bad) EXPECT_EQ(CreateAudioBuffer(format, 1200), nullptr);
  EXPECT_EQ(CreateAudioBuffer({2, 8000, 16, 4}, 6), nullptr);
  EXPECT_EQ(CreateAudioBuffer({2, 8000, 16, 4}, 0), nullptr);
  EXPECT_EQ(CountAudioBuffers(), 0u);
}

TEST_F(MixerFixture, BuffersMixTogether) {
  AudioBuffer* a = Make16(1, kMixRate, {1000});
  AudioBuffer* b = Make16(2, kMixRate, {500, -500});
  PlayAudioBuffer(a, true);
  PlayAudioBuffer(b, true);
  std::vector<float> out = Render(1);
  // The mono buffer feeds both sides, so left is 1000+500 and right is 1000-500.
  EXPECT_FLOAT_EQ(out[0], 1500 / 32768.0f);
  EXPECT_FLOAT_EQ(out[1], 500 / 32768.0f);
  ReleaseAudioBuffer(a);
  EXPECT_EQ(CountAudioBuffers(), 1u);
}

TEST_F(MixerFixture, WritesBetweenThePlayAndWriteCursorsAreHeardOnlyNextTime) {
  std::vector<int16_t> samples(kMixRate / 10, 100);  // 100 ms
  AudioBuffer* buffer = Make16(1, kMixRate, samples);
  PlayAudioBuffer(buffer, true);
  Render(1000);
  uint32_t play = 0, write = 0;
  GetAudioBufferCursors(buffer, &play, &write);
  // The write cursor leads by 480 frames. Frames up to it were already taken by the mixer, so a
  // rewrite from offset 0 is heard only beyond it until the buffer loops.
  ASSERT_EQ(write - play, 480u * 2);
  std::vector<int16_t> changed(kMixRate / 10, 200);
  Write(buffer, 0, changed.data(), changed.size() * 2);
  std::vector<float> out = Render(4800);
  EXPECT_EQ(out[0], 100 / 32768.0f);          // taken already
  EXPECT_EQ(out[2 * 479], 100 / 32768.0f);
  EXPECT_EQ(out[2 * 481], 200 / 32768.0f);    // beyond the write cursor
  EXPECT_EQ(out[2 * 4799], 200 / 32768.0f);   // next time round
}

}  // namespace

