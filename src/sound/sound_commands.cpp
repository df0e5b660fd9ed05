/*
 * Script commands that define, delete and query sounds kept in the sound object tree, with the
 * playing done by a sound thread that takes posted requests. Each command fetches its arguments
 * and resolves the path argument into a tree node. It then changes or reads that node's
 * SoundRecord under g_GlobalLock and posts requests; PostAndWait blocks until the posted request
 * has been waited for. Deleting a node first stops it and waits for it to go idle, then detaches
 * and frees it under the lock, clearing any requests still queued for it. Queries write record
 * fields into the script variable named by argument kQueryOutId.
 */
#include "sound/sound_commands.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/errors.h"
#include "core/message_ids.h"
#include "core/object_path.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "datasrc/resource_lookup.h"
#include "platform/audio_mixer.h"
#include "script/arguments.h"
#include "script/command_handlers.h"
#include "script/variables.h"
#include "sound/sound_controls.h"
#include "sound/sound_device.h"
#include "sound/sound_record.h"
#include "sound/sound_ring.h"

namespace {

// The command slots given to FetchCommandArguments and CommandName; kQueryOutId is the argument
// that names the query's output variable.
constexpr int kSoundDefineSlot = 89;
constexpr int kSoundDeleteSlot = 90;
constexpr int kSoundQuerySlot = 91;
constexpr int kQueryOutId = 23;

// An absent argument reads as 0, so callers test HasArg first wherever 0 is a meaningful value.
int32_t IntArg(int id) { return HasArg(id) ? static_cast<int32_t>(g_ArgInt[ArgSlot(id)]) : 0; }

// Normalises the path argument against "S0" and finds its node; kind gets
// kPathLeaf or kPathGroup. False after a path error.
bool FindSoundNode(char* path, int* kind, ObjectTreeNode** node) {
  // A missing or null path argument is normalised as an empty path.
  int slot = ArgSlot(0);
  const char* text = slot != 0 && g_ArgString[slot] != nullptr ? g_ArgString[slot] : "";
  *kind = NormalizeObjectPath(path, text, g_SoundPathBase, 0);
  if (*kind < 0) return false;
  *node = FindObjectByPath(g_SoundRoot, path, *kind == kPathGroup ? kPathGroup : kPathLeaf);
  // A node with no payload counts as not found, so callers create or skip it just as for a path
  // that matches nothing.
  if (*node != nullptr && (*node)->mPayload == nullptr) *node = nullptr;
  return true;
}

// The name goes along with the request; only the load below passes one.
void PostAndWait(ObjectTreeNode* node, uint8_t code, int32_t parameter, const char* name = nullptr) {
  WaitForSoundRequest(PostSoundRequest(node, code, parameter, name));
}

// The absolute value of one sample of the frame at the play cursor, or -1 for no buffer, a format
// other than 8- or 16-bit mono or stereo, or a failed cursor read or lock.
int32_t LevelOf(SoundRecord* record, int sample) {
  if (record == nullptr || record->mBuffer == nullptr) return -1;
  const PcmFormat& format = record->mFormat;
  if ((format.mChannels != 1 && format.mChannels != 2) || (format.mBitsPerSample != 8 && format.mBitsPerSample != 16)) {
    return -1;
  }
  uint32_t play = 0;
  if (!GetAudioBufferCursors(record->mBuffer, &play, nullptr)) return -1;
  uint32_t bytesPerSample = format.mBitsPerSample / 8;
  uint32_t frame = format.mChannels * bytesPerSample;
  AudioRegions regions;
  if (!LockAudioBuffer(record->mBuffer, play, frame, &regions)) return -1;
  int32_t level = -1;
  // Only a first region that holds the whole frame is read; a frame split across the buffer's end
  // gives -1.
  if (regions.mFirstBytes >= frame) {
    // The second sample of a mono frame is its only one.
    uint32_t index = format.mChannels == 2 ? static_cast<uint32_t>(sample) : 0;
    const uint8_t* p = regions.mFirst + index * bytesPerSample;
    // 8-bit samples are unsigned around 128, 16-bit ones signed little-endian: byte 0x40 gives -64
    // and level 64; bytes 0x00 0x80 give -32768 and level 32768.
    int32_t value = bytesPerSample == 2 ? static_cast<int16_t>(p[0] | (p[1] << 8)) : p[0] - 128;
    level = value < 0 ? -value : value;
  }
  UnlockAudioBuffer(record->mBuffer, regions);
  return level;
}

}  // namespace

int32_t GetSoundLevel(SoundRecord* record) { return LevelOf(record, 0); }
int32_t GetSoundLevelSecond(SoundRecord* record) { return LevelOf(record, 1); }

void DeleteSoundNode(ObjectTreeNode* node) {
  if (node == nullptr) return;
  SoundRecord* record = SoundRecordOf(node);
  PostSoundRequest(node, SOUND_REQ_STOP, 0);
  // The record is freed only after it has gone idle.
  if (record != nullptr) WaitForSoundIdle(record);
  std::lock_guard<PlainLock> guard(g_GlobalLock);
  DetachTreeNode(node);
  // Requests that still wait for this node (the stop among them when the
  // thread did not get to it) must never reach a freed node.
  ClearSoundRequestsFor(node);
  FreeSoundRecord(record);
  node->mPayload = nullptr;
  FreeTreeNode(node);
}

void DeleteSoundChildren(ObjectTreeNode* group) {
  ObjectTreeNode* child = group->mFirstChild;
  while (child != nullptr) {
    // The sibling link is read before the child is deleted, because deletion frees the node.
    ObjectTreeNode* next = child->mNextSibling;
    if (child->mIsGroup != 0) {
      DeleteSoundGroup(child);
    } else {
      DeleteSoundNode(child);
    }
    child = next;
  }
}

void DeleteSoundGroup(ObjectTreeNode* group) {
  // Depth first: every child, nested groups included, goes before the group itself.
  DeleteSoundChildren(group);
  DeleteSoundNode(group);
}

int32_t CmdSoundDefine() {
  if (FetchCommandArguments(kSoundDefineSlot) != 0) return -1;
  // With sound turned off, the arguments are still fetched but nothing is defined, and the command
  // succeeds.
  if (g_SoundSetting == 0) return 0;
  char path[kObjectPathBytes];
  int kind = 0;
  ObjectTreeNode* node = nullptr;
  if (!FindSoundNode(path, &kind, &node)) return -1;
  bool hasFile = HasArg(2) && g_ArgString[ArgSlot(2)] != nullptr;
  // A new group cannot be given a file, and a new leaf is made only when a file is given;
  // otherwise the command does nothing.
  if (node == nullptr) {
    if (kind == kPathGroup && hasFile) {
      ReportErrorAtScriptFmt(kMsgSoundFileForNewGroup, CommandName(kSoundDefineSlot));
      return -1;
    }
    if (kind != kPathGroup && !hasFile) return 0;
    node = CreateSoundNode(path, 1, kind == kPathGroup ? 1 : 0);
    if (node == nullptr) return -1;
  }
  SoundRecord* record = SoundRecordOf(node);
  if (hasFile) {
    bool busy = false;
    {
      std::lock_guard<PlainLock> guard(g_GlobalLock);
      // A sound that is not idle is stopped and waited for before its source changes.
      busy = record->mState != SOUND_STATE_IDLE;
    }
    if (busy) {
      PostSoundRequest(node, SOUND_REQ_STOP, 0);
      WaitForSoundIdle(record);
    }
    char name[kNameBufferBytes];
    char resolved[kNameBufferBytes] = {};
    std::strncpy(name, g_ArgString[ArgSlot(2)], sizeof name - 1);
    name[sizeof name - 1] = '\0';
    ResourceLocation location;
    int found = FindMediaFile(&location, resolved, name, 1);
    if (found < 0) return -1;
    // A result of 1 ends the command with neither a load nor an error.
    if (found == 1) return 0;
    uint8_t sourceKind = SOUND_SOURCE_NONE;
    if (location.mType == FILE_TYPE_WAV) sourceKind = SOUND_SOURCE_WAV;
    if (location.mType == FILE_TYPE_OGG) sourceKind = SOUND_SOURCE_OGG;
    // Only WAV and OGG files can be loaded.
    if (sourceKind == SOUND_SOURCE_NONE) {
      ReportErrorAtScriptFmt(kMsgUnsupportedFileType, CommandName(kSoundDefineSlot), resolved);
      return -1;
    }
    {
      std::lock_guard<PlainLock> guard(g_GlobalLock);
      record->mSourceKind = sourceKind;
    }
    // The load is waited for, so every request below is posted after it.
    PostAndWait(node, SOUND_REQ_LOAD, 0, resolved);
  }
  if (HasArg(1)) {
    std::lock_guard<PlainLock> guard(g_GlobalLock);
    // The enabled flag is set and the current volume posted again under one lock, so the thread
    // sees both together.
    record->mEnabled = static_cast<uint8_t>(IntArg(1));
    PostSoundRequest(node, SOUND_REQ_SET_VOLUME, record->mVolume);
  }
  if (HasArg(6)) PostSoundRequest(node, SOUND_REQ_SET_START, IntArg(6));
  if (HasArg(7)) PostSoundRequest(node, SOUND_REQ_SET_LOOP_BACK, IntArg(7));
  if (HasArg(8)) PostSoundRequest(node, SOUND_REQ_SET_END, IntArg(8));
  if (HasArg(9)) {
    {
      // The sound thread reads the target in every poll.
      std::lock_guard<PlainLock> guard(g_GlobalLock);
      record->mLoopTarget = IntArg(9);
    }
    PostSoundRequest(node, SOUND_REQ_SET_LOOPS, IntArg(9));
  }
  if (HasArg(11)) PostSoundRequest(node, SOUND_REQ_SET_PAN, IntArg(11));
  if (HasArg(12)) PostSoundRequest(node, SOUND_REQ_SET_FREQUENCY, IntArg(12));
  if (HasArg(13)) PostSoundRequest(node, SOUND_REQ_NOP, 0);
  // When argument 3 is given, argument 10 becomes the fade target; otherwise it sets the volume at
  // once.
  if (HasArg(10)) PostSoundRequest(node, HasArg(3) ? SOUND_REQ_SET_FADE_TARGET : SOUND_REQ_SET_VOLUME, IntArg(10));
  if (HasArg(3)) {
    int32_t fade = IntArg(5);
    // A value of 1 plays with the fade time from argument 5 and waits; any other value fades out
    // without waiting.
    if (IntArg(3) == 1) {
      PostAndWait(node, SOUND_REQ_PLAY, fade);
    } else {
      PostSoundRequest(node, SOUND_REQ_FADE_OUT, fade);
    }
  }
  // 1 pauses and any other value posts 0.
  if (HasArg(4)) PostAndWait(node, SOUND_REQ_PAUSE, IntArg(4) == 1 ? 1 : 0);
  return 0;
}

int32_t CmdSoundDelete() {
  if (FetchCommandArguments(kSoundDeleteSlot) != 0) return -1;
  char path[kObjectPathBytes];
  int kind = 0;
  ObjectTreeNode* node = nullptr;
  if (!FindSoundNode(path, &kind, &node)) return -1;
  if (node == nullptr) return 0;
  if (kind == kPathGroup) {
    DeleteSoundGroup(node);
  } else {
    DeleteSoundNode(node);
  }
  return 0;
}

int32_t CmdSoundQuery() {
  if (FetchCommandArguments(kSoundQuerySlot) != 0) return -1;
  char path[kObjectPathBytes];
  int kind = 0;
  ObjectTreeNode* node = nullptr;
  if (!FindSoundNode(path, &kind, &node)) return -1;
  int outSlot = ArgSlot(kQueryOutId);
  // With no output variable, the command only checks the path.
  if (outSlot == 0) return 0;
  auto n = static_cast<uint32_t>(g_ArgVarId[outSlot]);
  int64_t e = g_ArgVarElement[outSlot];
  // For a missing sound, the output is cleared: an empty string, or 0 or 0.0 when the element is
  // in range.
  if (node == nullptr) {
    const VariableRecord* variable = FindVariableRecord(n);
    if (variable == nullptr) return 0;
    if (variable->mVarType == kVarString) {
      SetStringElement(n, e, "");
    } else if (ElementInRange(variable, e)) {
      if (variable->mVarType == kVarReal) {
        SetRealElement(n, e, 0.0);
      } else {
        SetNumberElement(n, e, 0);
      }
    }
    return 0;
  }
  std::lock_guard<PlainLock> guard(g_GlobalLock);
  SoundRecord* record = SoundRecordOf(node);
  // The first of arguments 1 to 7 that is given is the only one answered, and the command ends
  // there.
  for (int id = 1; id <= 7; ++id) {
    if (!HasArg(id)) continue;
    int64_t value = 0;
    switch (id) {
      case 1: value = record->mSourceKind > 0 ? 1 : 0; break;
      case 2: value = record->mEnabled; break;
      // Every state from fading upward counts as playing.
      case 3: value = record->mState >= SOUND_STATE_FADING ? 1 : 0; break;
      case 4: value = record->mPaused; break;
      case 5: value = record->mVolume; break;
      case 6: value = record->mPan; break;
      default: value = record->mFrequency; break;
    }
    SetNumberElement(n, e, value);
    return 0;
  }
  // Every given id writes in turn: the last one decides.
  const int order[] = {9, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
  for (int id : order) {
    if (!HasArg(id)) continue;
    int64_t value = 0;
    switch (id) {
      case 9: value = record->mSourceKind; break;
      // The file name is written as a string and skips the numeric write after the switch.
      case 8: SetStringElement(n, e, record->mFileName); continue;
      case 10: value = record->mStartMs; break;
      case 11: value = record->mLoopBackMs; break;
      case 12: value = record->mEndMs; break;
      case 13: value = record->mLoopTarget; break;
      case 14: value = record->mLoopsDone; break;
      // Milliseconds played: 441000 bytes at 176400 bytes per second gives 2500; a zero rate gives
      // 0.
      case 15: value = record->mBytesPerSec != 0 ? record->mBytesPlayed * 1000 / record->mBytesPerSec : 0; break;
      case 16: value = record->mLengthMs; break;
      case 17: value = record->mFormat.mChannels; break;
      case 18: value = record->mFormat.mBitsPerSample; break;
      case 19: value = record->mFormat.mSamplesPerSec; break;
      case 20: value = GetSoundLevel(record); break;
      case 21: value = GetSoundLevelSecond(record); break;
      default: value = record->mDecodedKind; break;
    }
    SetNumberElement(n, e, value);
  }
  return 0;
}
