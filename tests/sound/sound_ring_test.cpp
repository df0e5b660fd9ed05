/*
 * Tests the sound request ring and the controls its requests drive. Requests are posted into a
 * fixed ring of slots shared through globals (write and read indices, per-slot node, name and done
 * flag), and mEnv.Poll stands in for the sound thread, handling every pending request in order.
 * Other tests check how volume, pan and frequency map onto the mixer's channel. The rest cover
 * fades, pauses, restarts and setters on playing sounds. Fades and other timed changes advance
 * only by output the mixer has rendered before a poll, so each test posts, renders, then polls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "platform/audio_mixer.h"
#include "script/task_step.h"
#include "sound/sound_controls.h"
#include "sound/sound_commands.h"
#include "sound/sound_record.h"
#include "sound/sound_ring.h"
#include "sound/sound_thread.h"
#include "support/fake_clock.h"
#include "support/sound_fixtures.h"

namespace {

// Each sound node carries its SoundRecord as its payload; the tests read and poke that record
// directly.
SoundRecord* Rec(ObjectTreeNode* node) { return static_cast<SoundRecord*>(node->mPayload); }

// The fake clock starts at 1000, and each test begins with an empty ring.
struct RingFixture : testing::Test {
  FakeClock mClock{1000};
  SoundTestEnvironment mEnv;
};

// The ring holds at most kSoundRingSlots - 1 requests: with the read index still at 0, one more
// post fails instead of blocking.
TEST_F(RingFixture, AFullRingKeepsItsRequestsAndReportsTheOverflow) {
  InstallTaggedMessages({kMsgSoundRingFull});
  ObjectTreeNode* node = mEnv.Add("a");
  // The ring starts empty at slot 0, so each post returns its own index i.
  for (int i = 0; i < kSoundRingSlots - 1; ++i) ASSERT_EQ(PostSoundRequest(node, SOUND_REQ_SET_PAN, i), i);
  // The overflow message carries E110200 once InstallTaggedMessages is in place, and it must not
  // appear while posts still succeed.
  EXPECT_EQ(g_LastErrorText.find("E110200"), std::string::npos);
  // No sound thread drains: the poster gives up instead of waiting for ever.
  EXPECT_EQ(PostSoundRequest(node, SOUND_REQ_SET_PAN, 7), -1);
  EXPECT_NE(g_LastErrorText.find("E110200"), std::string::npos);
  EXPECT_EQ(g_SoundRequestWrite, kSoundRingSlots - 1);
  EXPECT_EQ(g_SoundRequestRead, 0);
  // One poll drains everything that was kept and marks each slot done.
  mEnv.Poll();
  EXPECT_EQ(g_SoundRequestRead, g_SoundRequestWrite);
  for (int i = 0; i < kSoundRingSlots - 1; ++i) ASSERT_EQ(g_SoundRequestDone[i], 1) << i;
}

// 1500 requests in five rounds wrap the ring. Each round of 300 must fit, because nothing drains
// the ring mid-round. The final pan after each poll shows that the requests were handled in
// posting order.
TEST_F(RingFixture, TheRingWrapsAndHandlesRequestsInOrder) {
  ObjectTreeNode* node = mEnv.Add("a");
  Rec(node)->mState = SOUND_STATE_LOADED;  // pan requests need a busy node
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 300; ++i) PostSoundRequest(node, SOUND_REQ_SET_PAN, round * 1000 + i);
    mEnv.Poll();
    EXPECT_EQ(Rec(node)->mPan, round * 1000 + 299);
  }
  EXPECT_EQ(g_SoundRequestWrite, (5 * 300) % kSoundRingSlots);
  Rec(node)->mState = SOUND_STATE_IDLE;
}

// With no poll, neither a request wait nor an idle wait on a playing record can succeed, so both
// return false instead of hanging.
TEST_F(RingFixture, WaitsEndWhenTheSoundThreadDoesNotRun) {
  ObjectTreeNode* node = mEnv.Add("a");
  int32_t slot = PostSoundRequest(node, SOUND_REQ_NOP, 0);
  EXPECT_FALSE(WaitForSoundRequest(slot));
  Rec(node)->mState = SOUND_STATE_PLAYING;
  EXPECT_FALSE(WaitForSoundIdle(Rec(node)));
  Rec(node)->mState = SOUND_STATE_IDLE;
  mEnv.Poll();
  EXPECT_TRUE(WaitForSoundRequest(slot));
}

// A request posted with no node is still consumed and marked done.
TEST_F(RingFixture, ARequestWithoutANodeIsMarkedDoneWithoutAHandler) {
  int32_t slot = PostSoundRequest(nullptr, SOUND_REQ_PLAY, 0);
  mEnv.Poll();
  EXPECT_EQ(g_SoundRequestDone[slot], 1);
}

// A 400-character name is cut to fit the slot, leaving room for the terminator. The slot is the
// same size as a sound's file name, so any file name fits whole.
TEST_F(RingFixture, NamesAreCopiedBoundedToTheSlot) {
  std::string name(400, 'n');
  int32_t slot = PostSoundRequest(nullptr, SOUND_REQ_LOAD, 0, name.c_str());
  EXPECT_EQ(std::string(g_SoundRequestNames[slot]), std::string(kSoundRequestNameBytes - 1, 'n'));
  EXPECT_EQ(kSoundRequestNameBytes, kSoundFileNameBytes);
}

// Deleting the group nulls the node of each pending request for its subtree, so the poll skips
// them. The request for "o" survives, and once "g" is unlinked, "o" becomes the first node under
// the root's first child.
TEST_F(RingFixture, DeletingAGroupClearsThePendingRequestsOfItsSubtree) {
  ObjectTreeNode* group = mEnv.Add("g", true);
  ObjectTreeNode* member = mEnv.Add("g/m");
  ObjectTreeNode* other = mEnv.Add("o");
  PostSoundRequest(member, SOUND_REQ_SET_VOLUME, 10);
  int32_t kept = PostSoundRequest(other, SOUND_REQ_SET_VOLUME, 20);
  DeleteSoundGroup(group);
  for (int32_t slot = g_SoundRequestRead; slot != g_SoundRequestWrite; slot = (slot + 1) % kSoundRingSlots) {
    if (slot != kept) {
      EXPECT_EQ(g_SoundRequestNodes[slot], nullptr) << slot;
    }
  }
  mEnv.Poll();
  EXPECT_EQ(Rec(other)->mVolume, 20);
  EXPECT_EQ(g_SoundRoot->mFirstChild->mFirstChild, other);
}

struct AttenuationCase {
  int32_t mValue;
  int32_t mVolume;
  int32_t mPan;
};

TEST(SoundMappingTest, VolumePanAndFrequencyMapOntoTheChannel) {
  const AttenuationCase cases[] = {{256, 0, 0}, {128, -1204, -1204}, {2, -8428, -8428}, {1, -9632, -9632},
                                   {0, -10000, -10000}};
  for (const AttenuationCase& c : cases) {
    EXPECT_EQ(SoundVolumeAttenuation(c.mValue), c.mVolume) << c.mValue;
    EXPECT_EQ(SoundPanAttenuation(c.mValue), c.mPan) << c.mValue;
  }
  EXPECT_EQ(SoundPanAttenuation(512), 10000);
  EXPECT_EQ(SoundPanAttenuation(384), 1204);
  EXPECT_EQ(SoundPanAttenuation(600), 0);
  // Pan values outside 0..512 fall back to centre (0).
  EXPECT_EQ(SoundPanAttenuation(-1), 0);
  // Frequency maps linearly to rate·(256+v)/512: 0 gives half the rate and 512 gives 1.5 times it.
  // Out-of-range values (900) keep the base rate.
  EXPECT_EQ(SoundFrequencyRate(0, 44100), 22050u);
  EXPECT_EQ(SoundFrequencyRate(256, 44100), 44100u);
  EXPECT_EQ(SoundFrequencyRate(512, 44100), 66150u);
  EXPECT_EQ(SoundFrequencyRate(900, 44100), 44100u);
}

// OutputFor renders in chunks of at most a second, because that is all the buffer holds. It then
// polls once, so a fade advances by the whole span in a single poll.
struct ControlFixture : RingFixture {
  // The device takes `ms` of output, then the sound thread polls: fades run
  // on the output's time.
  void OutputFor(uint32_t ms) {
    constexpr uint32_t kChunkMs = 1000;
    std::vector<float> out(2 * kMixRate * kChunkMs / 1000);
    for (uint32_t left = ms; left > 0;) {
      uint32_t chunk = std::min(left, kChunkMs);
      RenderAudioMix(out.data(), kMixRate / 1000 * chunk);
      left -= chunk;
    }
    mEnv.Poll();
  }
  // The sound is 3 s of mono at half scale. One poll handles both its load and its play.
  ObjectTreeNode* Start(const char* path, int32_t fadeMs = 0) {
    std::vector<int16_t> samples(kMixRate * 3, 16384);
    mEnv.WriteFile("c.wav", MakePcmWav(1, kMixRate, 16, Pcm16Bytes(samples)));
    ObjectTreeNode* node = mEnv.Add(path);
    mEnv.Load(node, "c.wav", SOUND_SOURCE_WAV);
    PostSoundRequest(node, SOUND_REQ_PLAY, fadeMs);
    mEnv.Poll();
    return node;
  }
};

// The first output sample is the sound's level 0.5 times the gain 10^(-1204/2000) ≈ 0.25 that the
// group's half volume gives.
TEST_F(ControlFixture, AGroupAtHalfVolumeScalesItsMembers) {
  ObjectTreeNode* group = mEnv.Add("g", true);
  ObjectTreeNode* node = Start("g/m");
  PostSoundRequest(group, SOUND_REQ_SET_VOLUME, 128);
  mEnv.Poll();
  EXPECT_EQ(GetEffectiveVolume(node), 128);
  EXPECT_EQ(GetAudioBufferVolume(Rec(node)->mBuffer), -1204);
  std::vector<float> left;
  mEnv.RenderAndPoll(10, &left);
  EXPECT_NEAR(left[0], 0.5 * std::pow(10.0, -1204 / 2000.0), 1e-6);
}

// A 300 s fade-in is half done after 150 s (volume 128) and lands exactly on 256, switching to
// PLAYING.
TEST_F(ControlFixture, FadesReachTheirTargetsExactlyEvenWhenVeryLong) {
  ObjectTreeNode* node = Start("f", 300000);
  SoundRecord* record = Rec(node);
  EXPECT_EQ(record->mState, SOUND_STATE_FADING);
  OutputFor(150000);
  EXPECT_EQ(record->mVolume, 128);
  OutputFor(150000);
  EXPECT_EQ(record->mVolume, 256);
  EXPECT_EQ(record->mState, SOUND_STATE_PLAYING);
  // 256·1024/1000 truncates to 262, the per-millisecond fade step in 1/1024 units. So 500 ms
  // removes trunc(127.9) = 127.
  PostSoundRequest(node, SOUND_REQ_FADE_OUT, 1000);
  mEnv.Poll();
  OutputFor(500);
  EXPECT_EQ(record->mVolume, 129);  // 256 + trunc(500 * (-262) / 1024)
  OutputFor(500);
  EXPECT_EQ(record->mState, SOUND_STATE_IDLE);
  EXPECT_EQ(record->mBuffer, nullptr);
}

// Pan 0 is full left (-10000), and frequency 512 plays at 1.5 times the rate.
TEST_F(ControlFixture, PanAndFrequencyReachTheBufferAndWaitForAPausedOne) {
  ObjectTreeNode* node = Start("p");
  SoundRecord* record = Rec(node);
  PostSoundRequest(node, SOUND_REQ_SET_PAN, 0);
  PostSoundRequest(node, SOUND_REQ_SET_FREQUENCY, 512);
  mEnv.Poll();
  EXPECT_EQ(GetAudioBufferPan(record->mBuffer), -10000);
  EXPECT_EQ(GetAudioBufferFrequency(record->mBuffer), kMixRate * 3 / 2);
  // A pause releases the buffer. The frequency set while paused is kept in the record and applied,
  // together with the old pan, to the buffer created on resume.
  PostSoundRequest(node, SOUND_REQ_PAUSE, 1);
  PostSoundRequest(node, SOUND_REQ_SET_FREQUENCY, 0);
  mEnv.Poll();
  EXPECT_EQ(record->mBuffer, nullptr);
  PostSoundRequest(node, SOUND_REQ_PAUSE, 0);
  mEnv.Poll();
  ASSERT_NE(record->mBuffer, nullptr);
  EXPECT_EQ(GetAudioBufferFrequency(record->mBuffer), kMixRate / 2);
  EXPECT_EQ(GetAudioBufferPan(record->mBuffer), -10000);
}

// The "idle" member claims PLAYING with no buffer. The group pause has to pass over it without
// setting the quit flag, and b's own pause must outlast the group's resume.
TEST_F(ControlFixture, GroupPauseSkipsMembersWithoutABufferAndKeepsOwnPauses) {
  ObjectTreeNode* group = mEnv.Add("g", true);
  ObjectTreeNode* a = Start("g/a");
  ObjectTreeNode* b = Start("g/b");
  ObjectTreeNode* idle = mEnv.Add("g/idle");
  Rec(idle)->mState = SOUND_STATE_PLAYING;  // a member that lost its channel
  PostSoundRequest(b, SOUND_REQ_PAUSE, 1);
  PostSoundRequest(group, SOUND_REQ_PAUSE, 1);
  mEnv.Poll();
  EXPECT_EQ(Rec(a)->mBuffer, nullptr);
  EXPECT_EQ(Rec(b)->mBuffer, nullptr);
  PostSoundRequest(group, SOUND_REQ_PAUSE, 0);
  Rec(idle)->mState = SOUND_STATE_IDLE;
  mEnv.Poll();
  EXPECT_NE(Rec(a)->mBuffer, nullptr);
  EXPECT_EQ(Rec(b)->mBuffer, nullptr);
  EXPECT_EQ(g_QuitFlag.load(), 0);
}

// With an inactive window and no background running, a poll pauses every sound. The mono 16-bit
// position is 2 bytes per frame, so a quarter second is kMixRate/4·2 bytes, less up to 480 frames
// of tolerance. On resume, mStartMs is that byte count turned back into ms.
TEST_F(ControlFixture, TheInactiveWindowPausesEverySoundAndActivationResumesIt) {
  ObjectTreeNode* node = Start("w");
  std::vector<float> left;
  mEnv.RenderAndPoll(kMixRate / 4, &left);
  WindowObject window;  // inactive
  g_WindowTable[0] = &window;
  g_RunInBackground = 0;
  mEnv.Poll();
  EXPECT_EQ(g_SoundAutoPaused, 1);
  EXPECT_EQ(Rec(node)->mBuffer, nullptr);
  int64_t position = Rec(node)->mBytesPlayed;
  EXPECT_GE(position, kMixRate / 4 * 2 - 960);
  window.mActive = 1;
  mEnv.Poll();
  EXPECT_EQ(g_SoundAutoPaused, 0);
  ASSERT_NE(Rec(node)->mBuffer, nullptr);
  EXPECT_EQ(Rec(node)->mStartMs, position * 1000 / (kMixRate * 2));
  g_WindowTable[0] = nullptr;
}

// Lifting the inactive pause does not resume a sound whose group is disabled. After the group is
// enabled, a request on the group brings the sound back.
TEST_F(ControlFixture, SoundsHeldUnderADisabledGroupResumeWhenItIsEnabled) {
  ObjectTreeNode* group = mEnv.Add("g", true);
  ObjectTreeNode* node = Start("g/m");
  Rec(group)->mEnabled = 0;
  g_InactivePause = 1;
  mEnv.Poll();
  g_InactivePause = 0;
  mEnv.Poll();
  EXPECT_EQ(Rec(node)->mBuffer, nullptr);  // still held: its group is disabled
  Rec(group)->mEnabled = 1;
  PostSoundRequest(group, SOUND_REQ_SET_VOLUME, 256);
  mEnv.Poll();
  EXPECT_NE(Rec(node)->mBuffer, nullptr);
}

// A stop clears the node's own pause. A play under a paused group then reaches a playing state
// with no buffer, holding mPausedAt until the group resumes.
TEST_F(ControlFixture, ReleaseClearsThePauseAndPlayOnAPausedChainStartsPaused) {
  ObjectTreeNode* group = mEnv.Add("g", true);
  ObjectTreeNode* node = Start("g/m");
  PostSoundRequest(node, SOUND_REQ_PAUSE, 1);
  PostSoundRequest(node, SOUND_REQ_STOP, 0);
  mEnv.Poll();
  EXPECT_EQ(Rec(node)->mPausedAt, 0u);
  PostSoundRequest(node, SOUND_REQ_PAUSE, 0);
  PostSoundRequest(group, SOUND_REQ_PAUSE, 1);
  mEnv.Load(node, "c.wav", SOUND_SOURCE_WAV);
  PostSoundRequest(node, SOUND_REQ_PLAY, 0);
  mEnv.Poll();
  EXPECT_GE(Rec(node)->mState, SOUND_STATE_FADING);
  EXPECT_EQ(Rec(node)->mBuffer, nullptr);
  EXPECT_NE(Rec(node)->mPausedAt, 0u);
  PostSoundRequest(group, SOUND_REQ_PAUSE, 0);
  mEnv.Poll();
  EXPECT_NE(Rec(node)->mBuffer, nullptr);
}

// The level readers return the magnitude of each channel's sample at the play cursor: -1000 reads
// as 1000. A record without a buffer reads -1.
TEST_F(ControlFixture, TheLevelReadersReadTheFrameAtThePlayCursor) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 4800; ++i) {
    samples.push_back(-1000);
    samples.push_back(2000);
  }
  mEnv.WriteFile("s.wav", MakePcmWav(2, kMixRate, 16, Pcm16Bytes(samples)));
  ObjectTreeNode* node = mEnv.Add("s");
  mEnv.Load(node, "s.wav", SOUND_SOURCE_WAV);
  PostSoundRequest(node, SOUND_REQ_PLAY, 0);
  mEnv.Poll();
  EXPECT_EQ(GetSoundLevel(Rec(node)), 1000);
  EXPECT_EQ(GetSoundLevelSecond(Rec(node)), 2000);
  SoundRecord none{};
  EXPECT_EQ(GetSoundLevel(&none), -1);
}

// While the sound is disabled, any volume maps to silence (-10000). Once it is enabled again, the
// volume maps normally.
TEST_F(ControlFixture, ADisabledSoundIsMutedWhenItsVolumeIsApplied) {
  ObjectTreeNode* node = Start("d");
  Rec(node)->mEnabled = 0;
  PostSoundRequest(node, SOUND_REQ_SET_VOLUME, 256);
  mEnv.Poll();
  EXPECT_EQ(GetAudioBufferVolume(Rec(node)->mBuffer), -10000);
  Rec(node)->mEnabled = 1;
  PostSoundRequest(node, SOUND_REQ_SET_VOLUME, 128);
  mEnv.Poll();
  EXPECT_EQ(GetAudioBufferVolume(Rec(node)->mBuffer), -1204);
}

// Play during a fade-out takes two polls: the first releases the sound, the second starts it from
// byte 0 at the volume it had before the fade (200).
TEST_F(ControlFixture, PlayWhileFadingOutRestartsAndFadesBackToTheEarlierVolume) {
  ObjectTreeNode* node = Start("r");
  SoundRecord* record = Rec(node);
  PostSoundRequest(node, SOUND_REQ_SET_VOLUME, 200);
  PostSoundRequest(node, SOUND_REQ_FADE_OUT, 1000);
  mEnv.Poll();
  OutputFor(500);
  EXPECT_EQ(record->mState, SOUND_STATE_FADING_OUT);
  std::vector<float> left;
  mEnv.RenderAndPoll(4800, &left);
  PostSoundRequest(node, SOUND_REQ_PLAY, 0);
  mEnv.Poll();  // released; the play waits for the next poll
  EXPECT_EQ(record->mState, SOUND_STATE_IDLE);
  mEnv.Poll();
  EXPECT_EQ(record->mState, SOUND_STATE_PLAYING);
  EXPECT_EQ(record->mVolume, 200);
  EXPECT_EQ(record->mBytesPlayed, 0);
}

// A new fade-in starts from the volume already reached, not from zero, and still ends at 256 after
// its full 2000 ms.
TEST_F(ControlFixture, PlayDuringAFadeInRestartsTheFadeFromTheCurrentVolume) {
  ObjectTreeNode* node = Start("i", 1000);
  SoundRecord* record = Rec(node);
  OutputFor(500);
  int32_t reached = record->mVolume;
  EXPECT_GT(reached, 100);
  PostSoundRequest(node, SOUND_REQ_PLAY, 2000);
  mEnv.Poll();
  EXPECT_EQ(record->mFadeFrom, reached);
  EXPECT_EQ(record->mState, SOUND_STATE_FADING);
  OutputFor(2000);
  EXPECT_EQ(record->mVolume, 256);
  EXPECT_EQ(record->mState, SOUND_STATE_PLAYING);
}

// A load on a playing sound releases it on one poll and loads on the next. Only one mixer buffer
// is left, so the old one was freed.
TEST_F(ControlFixture, ALoadOnAPlayingSoundReleasesItFirst) {
  ObjectTreeNode* node = Start("l");
  mEnv.Load(node, "c.wav", SOUND_SOURCE_WAV);
  mEnv.Poll();
  EXPECT_EQ(Rec(node)->mState, SOUND_STATE_IDLE);
  EXPECT_EQ(Rec(node)->mBuffer, nullptr);
  mEnv.Poll();
  EXPECT_EQ(Rec(node)->mState, SOUND_STATE_LOADED);
  EXPECT_EQ(CountAudioBuffers(), 1u);
}

// mField is a pointer to member that picks the record field each case checks.
struct SetterCase {
  const char* mName;
  uint8_t mCode;
  int32_t mParameter;
  int32_t SoundRecord::*mField;
  int32_t mLoadedValue;  // the field after the request on a loaded sound
};

class SetterTest : public ControlFixture, public testing::WithParamInterface<SetterCase> {};

// The setters of codes 6..12 on a loaded sound of 3000 ms; an idle sound
// ignores those of codes 7..12.
TEST_P(SetterTest, LoadedSoundsTakeTheValueAndIdleOnesIgnoreIt) {
  const SetterCase& c = GetParam();
  std::vector<int16_t> samples(kMixRate * 3, 1);
  mEnv.WriteFile("c.wav", MakePcmWav(1, kMixRate, 16, Pcm16Bytes(samples)));
  ObjectTreeNode* idle = mEnv.Add("idle");
  ObjectTreeNode* loaded = mEnv.Add("loaded");
  mEnv.Load(loaded, "c.wav", SOUND_SOURCE_WAV);
  mEnv.Poll();
  int32_t idleBefore = Rec(idle)->*c.mField;
  int32_t idleSlot = PostSoundRequest(idle, c.mCode, c.mParameter);
  int32_t loadedSlot = PostSoundRequest(loaded, c.mCode, c.mParameter);
  mEnv.Poll();
  EXPECT_EQ(g_SoundRequestDone[idleSlot], 1);
  EXPECT_EQ(g_SoundRequestDone[loadedSlot], 1);
  EXPECT_EQ(Rec(loaded)->*c.mField, c.mLoadedValue);
  if (c.mCode != SOUND_REQ_SET_FADE_TARGET) {
    EXPECT_EQ(Rec(idle)->*c.mField, idleBefore);
  } else {
    EXPECT_EQ(Rec(idle)->mFadeTo, c.mParameter);
    EXPECT_EQ(Rec(idle)->mPrevFadeTo, 256);
  }
}

// Out-of-range positions are clamped or reset against the 3000 ms length. An end past the length
// becomes 3000 and an end below zero becomes 0. A start or loop-back at or past the length falls
// back to 0. The fade target is the one setter an idle sound also stores, with mPrevFadeTo left at
// 256.
INSTANTIATE_TEST_SUITE_P(
    Codes, SetterTest,
    testing::Values(SetterCase{"FadeTarget", SOUND_REQ_SET_FADE_TARGET, 90, &SoundRecord::mFadeTo, 90},
                    SetterCase{"Loops", SOUND_REQ_SET_LOOPS, 4, &SoundRecord::mDecoderLoopsLeft, 4},
                    SetterCase{"End", SOUND_REQ_SET_END, 1200, &SoundRecord::mEndMs, 1200},
                    SetterCase{"EndPastTheLength", SOUND_REQ_SET_END, 9000, &SoundRecord::mEndMs, 3000},
                    SetterCase{"EndBelowZero", SOUND_REQ_SET_END, -5, &SoundRecord::mEndMs, 0},
                    SetterCase{"Start", SOUND_REQ_SET_START, 700, &SoundRecord::mStartMs, 700},
                    SetterCase{"StartPastTheLength", SOUND_REQ_SET_START, 3000, &SoundRecord::mStartMs, 0},
                    SetterCase{"LoopBack", SOUND_REQ_SET_LOOP_BACK, 800, &SoundRecord::mLoopBackMs, 800},
                    SetterCase{"LoopBackPastTheLength", SOUND_REQ_SET_LOOP_BACK, 4000, &SoundRecord::mLoopBackMs, 0},
                    SetterCase{"Pan", SOUND_REQ_SET_PAN, 100, &SoundRecord::mPan, 100},
                    SetterCase{"Frequency", SOUND_REQ_SET_FREQUENCY, 300, &SoundRecord::mFrequency, 300}),
    [](const testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.mName); });

}  // namespace

