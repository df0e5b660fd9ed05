/*
 * Turns the volume, pan and rate values of sound nodes into device settings, and pauses, resumes
 * and releases their channels. Volume works through the node tree: a node's effective volume is
 * the floored product of its own volume and those of its named ancestors, so a group change is
 * pushed down to every descendant. Pause and resume walk a node and, for a group, its whole
 * subtree. A sound resumes only when its chain is enabled and unpaused. Pausing banks the bytes
 * played and frees the channel; resuming reopens the source, seeks to that position in ms, refills
 * and plays again.
 */
#include "sound/sound_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/object_tree.h"
#include "core/process_state.h"
#include "platform/audio_mixer.h"
#include "sound/sound_device.h"
#include "sound/sound_record.h"
#include "sound/sound_stream.h"
#include "sound/sound_thread.h"

// A node's payload is read as its SoundRecord; a null node gives null.
SoundRecord* SoundRecordOf(const ObjectTreeNode* node) {
  return node != nullptr ? static_cast<SoundRecord*>(node->mPayload) : nullptr;
}

// The root has no parent, so every upward walk that stops here leaves the root's record out.
bool IsNamedSoundNode(const ObjectTreeNode* node) { return node != nullptr && node->mParent != nullptr; }

// Volume 256 gives log10(1) = 0, so no attenuation; 128 gives trunc(-1204.1) = -1204; 1 gives
// -9632; values above 256 come out positive and are clamped to 0.
int32_t SoundVolumeAttenuation(int32_t volume) {
  if (volume <= 0) return kAudioSilence;
  double value = std::trunc(std::log10(volume / 256.0) * 40.0 * 100.0);
  return static_cast<int32_t>(std::clamp(value, -10000.0, 0.0));
}

// Pan 256 is the centre: side 256 gives 0. Pan 128 gives side 128, so -1204; pan 384 also gives
// side 128, returned negated as +1204. Pan 0 gives kAudioSilence, and pan 512 gives its negation.
// A pan outside 0..512 is treated as centre.
int32_t SoundPanAttenuation(int32_t pan) {
  if (pan < 0 || pan > 512) return 0;
  int32_t side = pan <= 256 ? pan : 512 - pan;
  int32_t attenuation = kAudioSilence;
  if (side != 0) {
    attenuation = static_cast<int32_t>(std::clamp(std::trunc(std::log10(side / 256.0) * 4000.0), -10000.0, 0.0));
  }
  return pan <= 256 ? attenuation : -attenuation;
}

// With a rate of 44100: factor 256 leaves it unchanged, 0 gives 44100 - 22050 = 22050, and 512
// gives 66150. A factor out of range is treated as 256. The product is taken in 64 bits.
uint32_t SoundFrequencyRate(int32_t factor, uint32_t rate) {
  if (factor < 0 || factor > 512) factor = 256;
  int64_t r = rate;
  return static_cast<uint32_t>(r + ((factor - 256) * (r / 2)) / 256);
}

void ApplySoundVolume(ObjectTreeNode* node, int32_t volume) {
  SoundRecord* record = SoundRecordOf(node);
  if (record == nullptr || record->mBuffer == nullptr) return;
  SetAudioBufferVolume(record->mBuffer, SoundVolumeAttenuation(volume));
}

// The chain is gathered from the node upward, at most 256 nodes, then multiplied from the top
// down. For example, a group at 128 gives 256*128/256 = 128, and its child at 200 then gives
// 200*128/256 = 100. A node that is disabled or has no record contributes 0, which silences
// everything below it.
int32_t GetEffectiveVolume(const ObjectTreeNode* node) {
  int32_t volume = 256;
  // Product from the node up; each step floored, as the tree is walked from
  // the top down: v(node) = own(node) * v(parent) / 256.
  const ObjectTreeNode* chain[256];
  int count = 0;
  for (const ObjectTreeNode* n = node; IsNamedSoundNode(n) && count < 256; n = n->mParent) chain[count++] = n;
  for (int i = count - 1; i >= 0; --i) {
    const SoundRecord* record = SoundRecordOf(chain[i]);
    int32_t own = record != nullptr && record->mEnabled == 1 ? record->mVolume : 0;
    volume = static_cast<int32_t>(static_cast<int64_t>(own) * volume / 256);
  }
  return volume;
}

// For a group, `volume` is ignored and every descendant is reapplied from its stored values. For a
// leaf, the given volume is scaled by its parent's effective volume. Returns 0 without a device or
// a node, otherwise 1.
int ApplyNodeVolume(ObjectTreeNode* node, int32_t volume) {
  if (g_SoundDevice == 0 || node == nullptr) return 0;
  if (node->mIsGroup != 0) {
    ApplyTreeVolumes(node->mFirstChild);
  } else {
    // A leaf that is not enabled is muted like everything below a disabled
    // group.
    const SoundRecord* record = SoundRecordOf(node);
    // A missing record keeps the given volume.
    int32_t value = record != nullptr && record->mEnabled != 1 ? 0 : volume;
    if (IsNamedSoundNode(node->mParent)) {
      value = static_cast<int32_t>(static_cast<int64_t>(value) * GetEffectiveVolume(node->mParent) / 256);
    }
    ApplySoundVolume(node, value);
  }
  return 1;
}

// Each sibling gets the effective volume computed from the stored records, and groups recurse
// depth-first. A node without a buffer is skipped by ApplySoundVolume.
int ApplyTreeVolumes(ObjectTreeNode* chain) {
  for (ObjectTreeNode* node = chain; node != nullptr; node = node->mNextSibling) {
    ApplySoundVolume(node, GetEffectiveVolume(node));
    if (node->mIsGroup != 0) ApplyTreeVolumes(node->mFirstChild);
  }
  return 0;
}

int ApplySoundPan(SoundRecord* record, int32_t pan) {
  if (g_SoundDevice == 0 || record == nullptr || record->mBuffer == nullptr) return 0;
  SetAudioBufferPan(record->mBuffer, SoundPanAttenuation(pan));
  return 1;
}

// The factor scales the channel's own sample rate, mFormat.mSamplesPerSec.
int ApplySoundFrequency(SoundRecord* record, int32_t factor) {
  if (record == nullptr || record->mBuffer == nullptr) return 0;
  SetAudioBufferFrequency(record->mBuffer, SoundFrequencyRate(factor, record->mFormat.mSamplesPerSec));
  return 1;
}

// One ahead of the output's time, which reads 0 until the first output: a
// pause time of 0 means "not paused".
uint32_t GetSoundClockMs() { return GetAudioMixClockMs() + 1; }

// Starts at 0xFF and ANDs in mEnabled of each named node. A missing record gives 0. A chain with
// no named node keeps 0xFF, which callers that compare with 1 take as not enabled.
uint8_t IsSoundChainEnabled(const ObjectTreeNode* node) {
  uint8_t value = 0xFF;
  for (const ObjectTreeNode* n = node; IsNamedSoundNode(n); n = n->mParent) {
    const SoundRecord* record = SoundRecordOf(n);
    value &= record != nullptr ? record->mEnabled : 0;
  }
  return value;
}

// Nonzero when the node itself or any named ancestor has its pause flag set.
uint8_t IsSoundChainPaused(const ObjectTreeNode* node) {
  uint8_t value = 0;
  for (const ObjectTreeNode* n = node; IsNamedSoundNode(n); n = n->mParent) {
    const SoundRecord* record = SoundRecordOf(n);
    if (record != nullptr) value |= record->mPaused;
  }
  return value;
}

// The node is handled first, then, for a group, every descendant. The first negative result stops
// the walk and is returned.
int32_t PauseSoundNode(ObjectTreeNode* node, int32_t flag) {
  int32_t result = PauseOrResumeSound(node, flag);
  if (result < 0) return result;
  if (node != nullptr && node->mIsGroup != 0) return PauseSoundTree(node->mFirstChild, flag);
  return 0;
}

int32_t PauseSoundTree(ObjectTreeNode* chain, int32_t flag) {
  for (ObjectTreeNode* node = chain; node != nullptr; node = node->mNextSibling) {
    int32_t result = PauseOrResumeSound(node, flag);
    if (result < 0) return result;
    if (node->mIsGroup != 0) {
      result = PauseSoundTree(node->mFirstChild, flag);
      if (result < 0) return result;
    }
  }
  return 0;
}

// Flag 1 always pauses. Flag 0 resumes only when the whole chain is enabled and unpaused, so a
// child of a group that is still paused stays paused. Any other flag does nothing.
int32_t PauseOrResumeSound(ObjectTreeNode* node, int32_t flag) {
  if (flag == 1) return PauseSound(node);
  if (flag == 0 && IsSoundChainEnabled(node) == 1 && IsSoundChainPaused(node) == 0) return ResumeSound(node);
  return 0;
}

int32_t PauseSound(ObjectTreeNode* node) {
  SoundRecord* record = SoundRecordOf(node);
  // Only started sounds that are not already paused are handled, so a second pause does nothing.
  if (record == nullptr || record->mState <= SOUND_STATE_LOADED || record->mPausedAt != 0) return 0;
  // While quitting, the sound is silenced and set idle rather than paused.
  if (g_QuitFlag.load() != 0) {
    SilenceSoundNode(node, 2);
    record->mState = SOUND_STATE_IDLE;
    return 0;
  }
  // A member of a paused group may have no channel (it never started one,
  // or lost it): there is nothing to pause.
  if (record->mBuffer == nullptr) return 0;
  uint32_t cursor = 0;
  if (!GetAudioBufferCursors(record->mBuffer, &cursor, nullptr)) return -420;
  // The play cursor wraps around the buffer. With a buffer of 1000 bytes, a last cursor of 900 and
  // a cursor of 100, the advance is 100 + 1000 - 900 = 200 bytes.
  uint32_t advance = cursor >= record->mLastCursor ? cursor - record->mLastCursor
                                                   : cursor + record->mBufferBytes - record->mLastCursor;
  record->mBytesPlayed += advance;
  record->mLastCursor = cursor;
  // The channel is freed while paused; ResumeSound builds a new one through OpenSoundSource.
  FreeChannelBuffers(record);
  uint32_t now = GetSoundClockMs();
  // 0 means "not paused".
  record->mPausedAt = now != 0 ? now : 1;
  return 0;
}

int32_t ResumeSound(ObjectTreeNode* node) {
  SoundRecord* record = SoundRecordOf(node);
  if (record == nullptr || record->mState <= SOUND_STATE_LOADED || record->mPausedAt == 0) return 0;
  record->mHalf = 1;
  // Bytes played become the resume point in ms: 882000 bytes at 176400 bytes/s gives 5000 ms. A
  // rate of 0 resumes from 0.
  record->mStartMs = record->mBytesPerSec > 0 ? static_cast<int32_t>(record->mBytesPlayed * 1000 / record->mBytesPerSec) : 0;
  record->mBytesPlayed = 0;
  record->mLastCursor = 0;
  record->mCarryLen = 0;
  record->mSilenceBytes = 0;
  // The script's end point is saved across OpenSoundSource and put back afterwards.
  int32_t endMs = record->mEndMs;
  int32_t result = OpenSoundSource(record);
  if (result < 0) return result;
  record->mEndMs = endMs;
  int32_t start = record->mStartMs;
  if (start >= record->mEndMs) {
    start = 0;
    record->mStartMs = 0;
  }
  result = SeekSoundMs(record, start);
  if (result < 0) return result;
  // After the seek, the byte count starts at the decoder's position, so later cursor advances add
  // to it.
  record->mBytesPlayed = record->mDecodePosBytes;
  record->mHalf = 1;
  record->mLockOffset = 0;
  result = RefillSoundHalf(record);
  if (result < 0) return result;
  // The new buffer gets the fade target volume, the pan and the rate again.
  ApplyNodeVolume(node, record->mFadeTo);
  ApplySoundPan(record, record->mPan);
  ApplySoundFrequency(record, record->mFrequency);
  // Without a device, the sound is marked resumed without playing. A failure (-430 for no buffer,
  // -440 when play fails) leaves mPausedAt set.
  if (g_SoundDevice != 0) {
    if (record->mBuffer == nullptr) return -430;
    if (!PlayAudioBuffer(record->mBuffer, true)) return -440;
  }
  record->mPausedAt = 0;
  return 0;
}

// The buffer is stopped before it is released. All three pointers are nulled, so later mBuffer
// checks see no channel.
void FreeChannelBuffers(SoundRecord* record) {
  if (record == nullptr) return;
  StopSoundBuffer(record);
  ReleaseAudioBuffer(record->mBuffer);
  record->mBuffer = nullptr;
  std::free(record->mWorkBuffer);
  std::free(record->mCarryBuffer);
  record->mWorkBuffer = nullptr;
  record->mCarryBuffer = nullptr;
}

// Besides the channel, the file data is freed. mPcmData is only cleared here, and the start and
// loop-back points return to 0.
void ReleaseSoundChannel(SoundRecord* record) {
  if (record == nullptr) return;
  FreeChannelBuffers(record);
  std::free(record->mFileData);
  record->mFileData = nullptr;
  record->mPcmData = nullptr;
  record->mPcmLen = 0;
  record->mFileSize = 0;
  record->mStartMs = 0;
  record->mLoopBackMs = 0;
  // A released channel is no longer paused: a later start must not find an
  // old pause time.
  record->mPausedAt = 0;
}

void ReleaseSoundTree(ObjectTreeNode* chain) {
  for (ObjectTreeNode* node = chain; node != nullptr; node = node->mNextSibling) {
    ReleaseSoundChannel(SoundRecordOf(node));
    if (node->mIsGroup != 0) ReleaseSoundTree(node->mFirstChild);
  }
}
