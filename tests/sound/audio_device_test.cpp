#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/process_state.h"
#include "platform/audio_device.h"
#include "platform/audio_mixer.h"
#include "sound/sound_device.h"
#include "support/script_test_env.h"

namespace {

TEST(AudioDeviceTest, TheOutputModeDecidesWhetherTheDeviceOpens) {
  AudioOutputMode saved = GetAudioOutputMode();
  SetAudioOutputMode(AudioOutputMode::Absent);
  EXPECT_FALSE(OpenAudioOutput());
  EXPECT_FALSE(IsAudioOutputOpen());
  EXPECT_FALSE(WaitForAudioOutputStart(0)) << "no device plays";
  SetAudioOutputMode(AudioOutputMode::Manual);
  EXPECT_TRUE(OpenAudioOutput());
  EXPECT_TRUE(IsAudioOutputOpen());
  EXPECT_TRUE(WaitForAudioOutputStart(0)) << "only the tests pull the manual mix: nothing to wait for";
  CloseAudioOutput();
  EXPECT_FALSE(IsAudioOutputOpen());
  SetAudioOutputMode(saved);
}

struct ErrorTextCase {
  const char* mName;
  std::string mText;
  AudioOpenFailure mKind;
};

std::string Alsa(int error) { return std::string("ALSA: Couldn't open audio device: ") + std::strerror(error); }

class AudioErrorTextTest : public testing::TestWithParam<ErrorTextCase> {};

// What SDL 2 and the layers under it say when a device cannot be opened;
// the system error texts in the form ALSA passes them on. A sound server
// that is not running is the same failure whichever driver reached it.
TEST_P(AudioErrorTextTest, TheKindOfAFailureComesFromWhatSdlAndTheAudioLayerSay) {
  EXPECT_EQ(ClassifyAudioError(GetParam().mText.c_str()), GetParam().mKind) << GetParam().mText;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AudioErrorTextTest,
    testing::Values(
        ErrorTextCase{"AlsaBusy", Alsa(EBUSY), AudioOpenFailure::Busy},
        ErrorTextCase{"AlreadyOpen", "Audio device already open", AudioOpenFailure::Busy},
        ErrorTextCase{"AlreadyOpened", "Audio device is already opened", AudioOpenFailure::Busy},
        ErrorTextCase{"TooManyDevices", "Too many open audio devices", AudioOpenFailure::Busy},
        ErrorTextCase{"AlsaNoEntry", Alsa(ENOENT), AudioOpenFailure::NoDevice},
        ErrorTextCase{"AlsaNoDevice", Alsa(ENODEV), AudioOpenFailure::NoDevice},
        ErrorTextCase{"DriverNotAvailable", "Audio target 'alsa' not available", AudioOpenFailure::NoDevice},
        ErrorTextCase{"NoAvailableDevice", "No available audio device", AudioOpenFailure::NoDevice},
        ErrorTextCase{"PulseNoServer", "Could not setup connection to PulseAudio", AudioOpenFailure::NoDevice},
        ErrorTextCase{"PulseServerGone", "Could not connect to PulseAudio", AudioOpenFailure::NoDevice},
        ErrorTextCase{"PulseServerRefused", "Could not connect to PulseAudio server", AudioOpenFailure::NoDevice},
        ErrorTextCase{"PipewireNoSocket", "Pipewire: Failed to connect hotplug detection context (" +
                                              std::to_string(ENOENT) + ")",
                      AudioOpenFailure::NoDevice},
        ErrorTextCase{"PipewireRefused", "Pipewire: Failed to connect hotplug detection context (" +
                                             std::to_string(ECONNREFUSED) + ")",
                      AudioOpenFailure::NoDevice},
        ErrorTextCase{"PipewireServerDown", "Pipewire: Failed to connect hotplug detection context (" +
                                                std::to_string(EHOSTDOWN) + ")",
                      AudioOpenFailure::NoDevice},
        ErrorTextCase{"PipewireStream", "Pipewire: Failed to connect stream", AudioOpenFailure::NoDevice},
        ErrorTextCase{"PipewireLibrary", "Failed loading libpipewire-0.3.so.0: cannot open shared object file",
                      AudioOpenFailure::NoDevice},
        ErrorTextCase{"OutOfMemory", "Out of memory", AudioOpenFailure::OutOfMemory},
        ErrorTextCase{"AlsaOutOfMemory", Alsa(ENOMEM), AudioOpenFailure::OutOfMemory},
        ErrorTextCase{"AlsaFrequency", "ALSA: Couldn't set audio frequency: " + std::string(std::strerror(EINVAL)),
                      AudioOpenFailure::InvalidParameters},
        ErrorTextCase{"UnsupportedFormat", "alsa: Unsupported audio format", AudioOpenFailure::InvalidParameters},
        ErrorTextCase{"InvalidSpec", "Parameter 'spec' is invalid", AudioOpenFailure::InvalidParameters},
        ErrorTextCase{"DiskFile", "Couldn't open /tmp/sdlaudio.raw", AudioOpenFailure::Other},
        ErrorTextCase{"Thread", "Couldn't create audio thread", AudioOpenFailure::Other},
        ErrorTextCase{"Empty", "", AudioOpenFailure::Other}),
    [](const testing::TestParamInfo<ErrorTextCase>& info) { return std::string(info.param.mName); });

// The real device through SDL under the test's own choice of driver.
class SystemDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    mSavedMode = GetAudioOutputMode();
    SetAudioOutputMode(AudioOutputMode::System);
    g_SoundSetting = 1;
    // The debug log goes to the game folder.
    std::snprintf(g_ExeFolder, sizeof g_ExeFolder, "%s/", mEnv.Folder().c_str());
  }
  void TearDown() override {
    ReleaseSoundDevice();
    CloseAudioOutput();
    SetAudioOutputMode(mSavedMode);
    for (const char* name : {"SDL_AUDIODRIVER", "AUDIODEV", "SDL_DISKAUDIOFILE", "PULSE_SERVER", "PIPEWIRE_REMOTE"}) {
      unsetenv(name);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  std::string DebugLog() const {
    std::ifstream in(mEnv.Folder() + "/debuglog.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ScriptTestEnvironment mEnv;
  AudioOutputMode mSavedMode = AudioOutputMode::System;
};

struct DeviceCase {
  const char* mName;
  const char* mDriver;
  const char* mVariable;  // one more setting of the driver, or null
  const char* mValue;
  AudioOpenFailure mKind;
  const char* mBoxText;  // null: no box
};

class DeviceFailureTest : public SystemDeviceTest, public testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceFailureTest, ShowsTheTextOfItsKindAndLogsWhatTheSystemSaid) {
  const DeviceCase& c = GetParam();
  setenv("SDL_AUDIODRIVER", c.mDriver, 1);
  if (c.mVariable != nullptr) setenv(c.mVariable, c.mValue, 1);
  EXPECT_EQ(InitDirectSound(), 0);
  EXPECT_EQ(g_SoundDevice, 0);
  EXPECT_EQ(LastAudioOpenFailure(), c.mKind) << LastAudioOpenError();
  if (c.mBoxText == nullptr) {
    EXPECT_TRUE(mEnv.mDialogs.mBoxes.empty());
  } else {
    ASSERT_EQ(mEnv.mDialogs.mBoxes.size(), 1u);
    EXPECT_EQ(mEnv.mDialogs.mBoxes[0].mCaption, "サウンド初期化エラー");
    EXPECT_EQ(mEnv.mDialogs.mBoxes[0].mText, c.mBoxText);
  }
  EXPECT_NE(DebugLog().find(std::string("sound: no sound device: ") + LastAudioOpenError()), std::string::npos)
      << DebugLog();
}

const char kNoDriverText[] =
    "利用可能なサウンドドライバが存在しませんでした。起動にはサウンド機能が正常に動作している必要があります。";

INSTANTIATE_TEST_SUITE_P(
    Drivers, DeviceFailureTest,
    testing::Values(DeviceCase{"NoSuchDriver", "no-such-driver", nullptr, nullptr, AudioOpenFailure::NoDevice,
                               kNoDriverText},
                    // An ALSA device that does not exist (or no ALSA at all).
                    DeviceCase{"NoSuchDevice", "alsa", "AUDIODEV", "orvane-no-such-device", AudioOpenFailure::NoDevice,
                               kNoDriverText},
                    // A sound server that does not run, reached through
                    // either server's driver (without the PipeWire library
                    // SDL says it cannot load it: no device either).
                    DeviceCase{"NoPulseAudioServer", "pulseaudio", "PULSE_SERVER", "unix:/nonexistent/orvane-pulse",
                               AudioOpenFailure::NoDevice, kNoDriverText},
                    DeviceCase{"NoPipeWireServer", "pipewire", "PIPEWIRE_REMOTE", "orvane-no-such-server",
                               AudioOpenFailure::NoDevice, kNoDriverText},
                    // The file the disk driver writes to cannot be made.
                    DeviceCase{"OtherFailure", "disk", "SDL_DISKAUDIOFILE", "/nonexistent-folder/sound.raw",
                               AudioOpenFailure::Other, nullptr}),
    [](const testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.mName); });

// SDL's device pulls the mix through the pull that counts towards the
// start: the wait for it to play ends with its first blocks.
TEST_F(SystemDeviceTest, SdlsDevicePlaysWithinTheStartLimit) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(InitDirectSound(), 1);
  uint32_t mixedBefore = GetAudioMixClockMs();
  auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitForSoundOutput());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSoundOutputStartLimitMs));
  EXPECT_GT(GetAudioMixClockMs(), mixedBefore) << "the device has taken blocks of the mix";
  EXPECT_EQ(DebugLog().find("did not start playing"), std::string::npos);
}

TEST_F(SystemDeviceTest, ADeviceAnotherUserHoldsShowsTheBusyText) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  SDL_AudioSpec wanted{};
  wanted.freq = 48000;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  wanted.callback = [](void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); };
  SDL_AudioDeviceID holder = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  ASSERT_NE(holder, 0u) << SDL_GetError();
  EXPECT_EQ(InitDirectSound(), 0);
  EXPECT_EQ(LastAudioOpenFailure(), AudioOpenFailure::Busy) << LastAudioOpenError();
  ASSERT_EQ(mEnv.mDialogs.mBoxes.size(), 1u);
  EXPECT_EQ(mEnv.mDialogs.mBoxes[0].mText,
            "サウンドリソースが使用中でした。他の音楽プレーヤー等、起動、常駐しているソフトがあれば終了させてください。");
  SDL_CloseAudioDevice(holder);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // Once the other user let go, the device opens.
  EXPECT_EQ(InitDirectSound(), 1);
}

// Ending SDL's audio waits for its device watch (ALSA's) to look through
// every device once more, at the lowest priority: many seconds on a busy
// machine. A failed open leaves it started, so the sound box comes without
// that wait; the close ends it (a later failed open does not start it
// twice), and a later open starts afresh.
TEST_F(SystemDeviceTest, AFailedOpenLeavesSdlsAudioStartedUntilTheClose) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "orvane-no-such-device", 1);
  EXPECT_EQ(InitDirectSound(), 0);
  if (std::string(LastAudioOpenError()).find("not available") != std::string::npos) {
    GTEST_SKIP() << "SDL has no ALSA driver here: " << LastAudioOpenError();
  }
  ASSERT_EQ(mEnv.mDialogs.mBoxes.size(), 1u);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the failed open ended SDL's audio";
  EXPECT_FALSE(OpenAudioOutput());
  CloseAudioOutput();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the close left SDL's audio started";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(InitDirectSound(), 1) << LastAudioOpenError();
}

}  // namespace
