#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

#include "core/errors.h"
#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "platform/clock.h"
#include "platform/audio_device.h"
#include "platform/audio_mixer.h"
#include "script/task_step.h"
#include "script/variables.h"
#include "sound/sound_device.h"
#include "sound/sound_record.h"
#include "sound/sound_ring.h"
#include "sound/sound_thread.h"
#include "support/script_runner.h"
#include "support/sound_fixtures.h"

namespace {

ObjectTreeNode* FindSound(const char* path, int mode) {
  char normalised[kObjectPathBytes];
  if (NormalizeObjectPath(normalised, path, "S0", 0) < 0) return nullptr;
  return FindObjectByPath(g_SoundRoot, normalised, mode);
}

// A game whose first frame runs `build`'s commands, on the manual mixer with
// the ring ready and no sound thread (the test polls).
struct CommandGame {
  ScriptRunner mGame;
  explicit CommandGame(void (*build)(ScriptAssembler&), const std::vector<uint8_t>& wav = {}) {
    ScriptAssembler code = mGame.Script(0);
    code.Label("SYSTEM_START");
    build(code);
    code.Op("wait", {{"frames", Num(1)}});
    mGame.Add(code);
    if (!wav.empty()) mGame.mEnv.Write(GameFile{"se.wav", wav});
    EXPECT_TRUE(mGame.Load());
    SetAudioOutputMode(AudioOutputMode::Manual);
    g_SoundSetting = 1;
    EXPECT_EQ(InitDirectSound(), 1);
    EXPECT_TRUE(InitSoundRequestRing());
  }

};

std::vector<uint8_t> Click() {
  std::vector<int16_t> samples(4800, 8000);
  return MakePcmWav(1, kMixRate, 16, Pcm16Bytes(samples));
}

TEST(SoundCommandTest, DefiningWithoutAFileCreatesOnlyGroups) {
  CommandGame game([](ScriptAssembler& code) {
    code.Op("sound", {{"path", Str("nothing")}, {"volume", Num(10)}});
    code.Op("sound", {{"path", Str("bgm/")}, {"volume", Num(128)}});
  });
  game.mGame.Frame();
  EXPECT_EQ(g_LastErrorText, "");
  EXPECT_EQ(FindSound("nothing", kPathLeaf), nullptr);
  ObjectTreeNode* group = FindSound("bgm/", kPathGroup);
  ASSERT_NE(group, nullptr);
  RunSoundPoll();
  EXPECT_EQ(static_cast<SoundRecord*>(group->mPayload)->mVolume, 128);
}

TEST(SoundCommandTest, AFileForAGroupThatDoesNotExistIsRefused) {
  CommandGame game([](ScriptAssembler& code) { code.Op("sound", {{"path", Str("new/")}, {"file", Str("se.wav")}}); },
                   Click());
  game.mGame.Frame();
  EXPECT_TRUE(LastReportIs(kMsgSoundFileForNewGroup));
}

TEST(SoundCommandTest, PlayLoadsAndQueryReadsTheState) {
  CommandGame game(
      [](ScriptAssembler& code) {
        code.Op("sound", {{"path", Str("se")}, {"file", Str("se.wav")}, {"play", Num(1)}, {"volume", Num(200)},
                          {"pan", Num(100)}});
        code.Op("wait", {{"frames", Num(1)}});
        code.Op("sound_query", {{"path", Str("se")}, {"playing", Num(1)}, {"out", Var(kRunInt)}});
        code.Op("sound_query", {{"path", Str("se")}, {"rate", Num(1)}, {"out", Var(kRunInt2)}});
        code.Op("sound_query", {{"path", Str("missing")}, {"volume", Num(1)}, {"out", Var(kRunText)}});
      },
      Click());
  game.mGame.Frame();
  ObjectTreeNode* node = FindSound("se", kPathLeaf);
  ASSERT_NE(node, nullptr);
  auto* record = static_cast<SoundRecord*>(node->mPayload);
  EXPECT_EQ(record->mSourceKind, SOUND_SOURCE_WAV);
  RunSoundPoll();
  EXPECT_EQ(record->mState, SOUND_STATE_PLAYING);
  EXPECT_EQ(record->mVolume, 200);
  EXPECT_EQ(record->mPan, 100);
  game.mGame.Frame();
  game.mGame.Frame();
  EXPECT_EQ(IntVar(kRunInt), 1);
  EXPECT_EQ(IntVar(kRunInt2), static_cast<int64_t>(kMixRate));
  EXPECT_EQ(TextVar(kRunText), "");
}

TEST(SoundCommandTest, ALoadedSoundIsNotPlayingAndItsPositionNeedsAFormat) {
  CommandGame game(
      [](ScriptAssembler& code) {
        code.Op("sound", {{"path", Str("se")}, {"file", Str("se.wav")}});
        code.Op("wait", {{"frames", Num(1)}});
        code.Op("sound_query", {{"path", Str("se")}, {"playing", Num(1)}, {"out", Var(kRunInt)}});
        code.Op("sound_query", {{"path", Str("se")}, {"loaded", Num(1)}, {"out", Var(kRunInt2)}});
        code.Op("sound_query", {{"path", Str("se")}, {"length", Num(1)}, {"decoded", Num(1)}, {"out", Elem(kRunIntList, {Num(1)})}});
        code.Op("sound", {{"path", Str("empty/")}});
        code.Op("sound_query", {{"path", Str("empty/")}, {"position", Num(1)}, {"out", Var(kRunText)}});
      },
      Click());
  game.mGame.Frame();
  RunSoundPoll();
  game.mGame.Frame();
  EXPECT_EQ(IntVar(kRunInt), 0);
  EXPECT_EQ(IntVar(kRunInt2), 1);
  EXPECT_EQ(IntVar(kRunIntList, 1), 0);  // the last id given decides: PCM in place
  EXPECT_TRUE(LastReportIs(kMsgElementTypeMismatch));
}

TEST(SoundCommandTest, DeleteRemovesTheNodeAndItsPendingRequests) {
  CommandGame game(
      [](ScriptAssembler& code) {
        code.Op("sound", {{"path", Str("se")}, {"file", Str("se.wav")}, {"pan", Num(3)}});
        code.Op("sound_delete", {{"path", Str("se")}});
      },
      Click());
  game.mGame.Frame();
  EXPECT_EQ(FindSound("se", kPathLeaf), nullptr);
  for (int32_t slot = g_SoundRequestRead; slot != g_SoundRequestWrite; slot = (slot + 1) % kSoundRingSlots) {
    EXPECT_EQ(g_SoundRequestNodes[slot], nullptr);
  }
  EXPECT_EQ(RunSoundPoll(), 0);
}

TEST(SoundCommandTest, TheSoundThreadAnswersTheCommandsWhileItRuns) {
  CommandGame game(
      [](ScriptAssembler& code) {
        code.Op("sound", {{"path", Str("se")}, {"file", Str("se.wav")}, {"play", Num(1)}});
        code.Op("sound_query", {{"path", Str("se")}, {"playing", Num(1)}, {"out", Var(kRunInt)}});
      },
      Click());
  ASSERT_TRUE(StartSoundThread());
  game.mGame.Frame();
  EXPECT_EQ(IntVar(kRunInt), 1);
}

// Rests between polls far longer than the tests below may take, also on a
// loaded machine: an answer that came only after a rest would come too late.
constexpr uint32_t kLongRestMs = 120000;
constexpr auto kAnswerDeadline = std::chrono::seconds(40);

// Runs `work` on a thread of its own; true when it finished before the
// deadline. Otherwise the quit flag lets every wait for the sound thread
// give up, so the work ends all the same.
template <typename Work>
bool FinishesBeforeTheRestEnds(Work work) {
  std::future<void> done = std::async(std::launch::async, work);
  bool inTime = done.wait_for(kAnswerDeadline) == std::future_status::ready;
  if (!inTime) g_QuitFlag.store(1);
  done.get();
  return inTime;
}

// A command that waits for its answer is answered as soon as the sound
// thread has done the work: its request wakes the thread out of its rest.
TEST(SoundThreadWakeTest, CommandsThatWaitForTheSoundThreadDoNotWaitForItsRest) {
  CommandGame game(
      [](ScriptAssembler& code) {
        code.Op("sound", {{"path", Str("se")}, {"file", Str("se.wav")}, {"play", Num(1)}});
        code.Op("sound_query", {{"path", Str("se")}, {"playing", Num(1)}, {"out", Var(kRunInt)}});
        code.Op("sound_delete", {{"path", Str("se")}});
        code.Op("sound_query", {{"path", Str("se")}, {"loaded", Num(1)}, {"out", Var(kRunInt2)}});
      },
      Click());
  SetSoundPollIntervals(kLongRestMs, kLongRestMs);
  ASSERT_TRUE(StartSoundThread());
  SetNumberElement(kRunInt2, 0, 7);
  EXPECT_TRUE(FinishesBeforeTheRestEnds([&] { game.mGame.Frame(); }));
  EXPECT_EQ(IntVar(kRunInt), 1) << "the sound started";
  EXPECT_EQ(IntVar(kRunInt2), 0) << "and was deleted";
  EXPECT_EQ(FindSound("se", kPathLeaf), nullptr);
}

// A waiting command's rest between two looks, far longer than an answer may
// take, also on a loaded machine: a command woken only when its rest ends
// would come late.
constexpr uint32_t kLongLookMs = 15000;

// A command that waits for its answer is woken by the end of the poll that
// answered it, not when its own rest between two looks ends: frame after
// frame the command stops the sound, loads it again and plays it, waiting
// for each, and every frame ends long before one such rest would.
TEST(SoundThreadWakeTest, TheEndOfAPollWakesTheWaitingCommandAtOnce) {
  CommandGame game(
      [](ScriptAssembler& code) {
        code.Loop(Num(-1));
        code.Op("sound", {{"path", Str("se")}, {"file", Str("se.wav")}, {"play", Num(1)}});
        code.Op("wait", {{"frames", Num(1)}});
        code.EndLoop();
      },
      Click());
  SetSoundPollIntervals(kLongRestMs, kLongRestMs);
  SetSoundAnswerLookInterval(kLongLookMs);
  ASSERT_TRUE(StartSoundThread());
  for (int frame = 0; frame < 10; ++frame) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(game.mGame.Frame());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_LT(ms, kLongLookMs / 3) << "frame " << frame;
  }
  ObjectTreeNode* node = FindSound("se", kPathLeaf);
  ASSERT_NE(node, nullptr);
  std::lock_guard<PlainLock> guard(g_GlobalLock);
  EXPECT_GE(static_cast<SoundRecord*>(node->mPayload)->mState, SOUND_STATE_FADING) << "the sound plays";
}

// Requests posted one after another, each waited for, while the thread
// goes back and forth between polls and rests: none is slept through.
TEST(SoundThreadWakeTest, NoPostedRequestIsSleptThrough) {
  SoundTestEnvironment env;
  ObjectTreeNode* node = env.Add("a");
  SetSoundPollIntervals(kLongRestMs, kLongRestMs);
  ASSERT_TRUE(StartSoundThread());
  constexpr int kRequests = 500;
  int answered = 0;
  EXPECT_TRUE(FinishesBeforeTheRestEnds([&] {
    for (int i = 0; i < kRequests; ++i) {
      if (WaitForSoundRequest(PostSoundRequest(node, i % 2 == 0 ? SOUND_REQ_NOP : SOUND_REQ_SET_PAN, i))) ++answered;
    }
  }));
  EXPECT_EQ(answered, kRequests);
  // The end of the thread does not wait for the rest either.
  EXPECT_TRUE(FinishesBeforeTheRestEnds([] { JoinSoundThread(); }));
  EXPECT_EQ(g_SoundThreadState.load(), 1);
}

// The main window turns active and inactive on the main thread (in its
// window procedure) while the sound thread reads that state in every poll,
// to pause the sounds of a game that does not run in the background: the
// state is shared between the threads, and the sound thread follows it.
TEST(SoundThreadActivationTest, TheSoundsFollowTheMainWindowTurningActiveAndInactiveOnAnotherThread) {
  SoundTestEnvironment env;
  WindowObject window;
  struct MainWindowForTheTest {
    explicit MainWindowForTheTest(WindowObject* window) { g_WindowTable[0] = window; }
    ~MainWindowForTheTest() {
      JoinSoundThread();
      g_WindowTable[0] = nullptr;
    }
  } mainWindow(&window);
  g_RunInBackground = 0;
  SetSoundPollIntervals(1, 1);
  ASSERT_TRUE(StartSoundThread());
  auto autoPaused = [] {
    std::lock_guard<PlainLock> guard(g_GlobalLock);
    return g_SoundAutoPaused == 1;
  };
  auto waitFor = [](const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done() && std::chrono::steady_clock::now() < end) SleepMs(1);
    return done();
  };
  for (int change = 0; change < 100; ++change) {
    window.mActive = static_cast<uint8_t>(change % 2);
    SleepMs(1);
  }
  window.mActive = 0;
  EXPECT_TRUE(waitFor(autoPaused)) << "the sounds of the inactive game did not pause";
  window.mActive = 1;
  EXPECT_TRUE(waitFor([&] { return !autoPaused(); })) << "the sounds did not resume with the window";
}

}  // namespace

namespace {

TEST(SoundStartTest, WithoutADeviceInitFailsAfterTheBox) {
  ScriptTestEnvironment env;
  SetAudioOutputMode(AudioOutputMode::Absent);
  EXPECT_EQ(InitDirectSound(), 0);
  EXPECT_EQ(g_SoundDevice, 0);
  ASSERT_EQ(env.mDialogs.mBoxes.size(), 1u);
  EXPECT_EQ(env.mDialogs.mBoxes[0].mCaption, "サウンド初期化エラー");
}

TEST(SoundStartTest, TheSoundSystemStartsItsThreadAndTheSilentRootSound) {
  ScriptTestEnvironment env;
  ASSERT_EQ(CreateObjectTrees(), 0);
  SetAudioOutputMode(AudioOutputMode::Manual);
  g_SoundSetting = 1;
  ASSERT_EQ(InitDirectSound(), 1);
  ASSERT_EQ(StartSoundSystem(), 0);
  ObjectTreeNode* root = FindObjectByPath(g_SoundRoot, "ROOT", kPathLeaf);
  ASSERT_NE(root, nullptr);
  auto* record = static_cast<SoundRecord*>(root->mPayload);
  bool playing = false;
  for (int i = 0; i < 2000 && !playing; ++i) {
    {
      std::lock_guard<PlainLock> guard(g_GlobalLock);
      playing = record->mState == SOUND_STATE_PLAYING;
    }
    if (!playing) SleepMs(1);
  }
  EXPECT_TRUE(playing);
  JoinSoundThread();
  EXPECT_EQ(g_SoundThreadState.load(), 1);
  EXPECT_EQ(record->mBuffer, nullptr);  // the thread released every channel
}

}  // namespace
