#include "sound/sound_ring.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/errors.h"
#include "core/message_ids.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "platform/messages.h"
#include "sound/sound_record.h"

ObjectTreeNode** g_SoundRequestNodes = nullptr;
uint8_t* g_SoundRequestCodes = nullptr;
char (*g_SoundRequestNames)[kSoundRequestNameBytes] = nullptr;
int32_t* g_SoundRequestParams = nullptr;
int32_t* g_SoundRequestDone = nullptr;
int32_t g_SoundRequestRead = 0;
int32_t g_SoundRequestWrite = 0;

namespace {

int32_t NextSlot(int32_t slot) { return (slot + 1) % kSoundRingSlots; }

// The wake-ups between the commands and the sound thread. g_WakeLock guards
// only the two counters; it may be taken under g_GlobalLock but g_GlobalLock
// is never taken under it, so neither side can block the other.
std::mutex g_WakeLock;
std::condition_variable g_WorkSignal;    // the sound thread rests on it
std::condition_variable g_AnswerSignal;  // waiting commands rest on it
uint64_t g_WorkCount = 0;                // posts and wakes
uint64_t g_PollCount = 0;                // polls finished

// The longest rest of a waiting command between two looks: a poll it slept
// through still answers it, as does a quit flag set without a wake.
std::atomic<uint32_t> g_AnswerLookMs{kSoundAnswerLookMs};

uint64_t PollCount() {
  std::lock_guard<std::mutex> guard(g_WakeLock);
  return g_PollCount;
}

// Rests until a poll after the one `polls` counted has finished, at most
// the look interval.
void WaitForPollAfter(uint64_t polls) {
  std::unique_lock<std::mutex> lock(g_WakeLock);
  g_AnswerSignal.wait_for(lock, std::chrono::milliseconds(g_AnswerLookMs.load()),
                          [polls] { return g_PollCount != polls; });
}

void CountWork() {
  {
    std::lock_guard<std::mutex> guard(g_WakeLock);
    ++g_WorkCount;
  }
  g_WorkSignal.notify_one();
}

// Waits until `answered` (run under g_GlobalLock) says yes (1) or no (-1),
// or the sound thread no longer answers. The poll count is read before the
// look, so a poll that ends between the look and the rest ends the rest.
template <typename Answered>
bool WaitForSoundThread(Answered answered) {
  for (;;) {
    uint64_t polls = PollCount();
    {
      std::lock_guard<PlainLock> guard(g_GlobalLock);
      int result = answered();
      if (result != 0) return result > 0;
    }
    if (!SoundThreadAnswers()) return false;
    // The sound thread may be showing its error box meanwhile: a window
    // thread that waits here serves the game's windows under it.
    ServeWindowsUnderDialog();
    WaitForPollAfter(polls);
  }
}

bool IsBelow(const ObjectTreeNode* node, const ObjectTreeNode* ancestor) {
  for (; node != nullptr; node = node->mParent) {
    if (node == ancestor) return true;
  }
  return false;
}

}  // namespace

bool InitSoundRequestRing() {
  if (g_SoundRequestNodes != nullptr) return true;
  g_SoundRequestNodes = static_cast<ObjectTreeNode**>(std::calloc(kSoundRingSlots, sizeof(ObjectTreeNode*)));
  g_SoundRequestCodes = static_cast<uint8_t*>(std::calloc(kSoundRingSlots, 1));
  g_SoundRequestNames =
      static_cast<char (*)[kSoundRequestNameBytes]>(std::calloc(kSoundRingSlots, kSoundRequestNameBytes));
  g_SoundRequestParams = static_cast<int32_t*>(std::calloc(kSoundRingSlots, sizeof(int32_t)));
  g_SoundRequestDone = static_cast<int32_t*>(std::calloc(kSoundRingSlots, sizeof(int32_t)));
  g_SoundRequestRead = g_SoundRequestWrite = 0;
  if (g_SoundRequestNodes == nullptr || g_SoundRequestCodes == nullptr || g_SoundRequestNames == nullptr ||
      g_SoundRequestParams == nullptr || g_SoundRequestDone == nullptr) {
    ReleaseSoundRequestRing();
    return false;
  }
  return true;
}

void ReleaseSoundRequestRing() {
  std::free(g_SoundRequestNodes);
  std::free(g_SoundRequestCodes);
  std::free(g_SoundRequestNames);
  std::free(g_SoundRequestParams);
  std::free(g_SoundRequestDone);
  g_SoundRequestNodes = nullptr;
  g_SoundRequestCodes = nullptr;
  g_SoundRequestNames = nullptr;
  g_SoundRequestParams = nullptr;
  g_SoundRequestDone = nullptr;
  g_SoundRequestRead = g_SoundRequestWrite = 0;
}

bool SoundRequestsPending() {
  std::lock_guard<PlainLock> guard(g_GlobalLock);
  return g_SoundRequestRead != g_SoundRequestWrite;
}

bool SoundThreadAnswers() { return g_QuitFlag.load() == 0 && g_SoundThreadState.load() == 0; }

int32_t PostSoundRequest(ObjectTreeNode* node, uint8_t code, int32_t parameter, const char* name) {
  bool reported = false;
  for (;;) {
    uint64_t polls = PollCount();
    int32_t slot = -1;
    {
      std::lock_guard<PlainLock> guard(g_GlobalLock);
      if (g_SoundRequestNodes == nullptr) return -1;
      // The write index never moves onto the read index: that would make
      // the full ring look empty and lose every request in it.
      if (NextSlot(g_SoundRequestWrite) != g_SoundRequestRead) {
        slot = g_SoundRequestWrite;
        g_SoundRequestNodes[slot] = node;
        g_SoundRequestCodes[slot] = code;
        g_SoundRequestParams[slot] = parameter;
        g_SoundRequestNames[slot][0] = '\0';
        if (name != nullptr) {
          size_t length = strnlen(name, kSoundRequestNameBytes - 1);
          std::memcpy(g_SoundRequestNames[slot], name, length);
          g_SoundRequestNames[slot][length] = '\0';
        }
        g_SoundRequestDone[slot] = 0;
        g_SoundRequestWrite = NextSlot(slot);
      } else if (!reported) {
        reported = true;
        ReportError(kMsgSoundRingFull);
      }
    }
    if (slot >= 0) {
      // Outside g_GlobalLock, so that the woken thread finds it free.
      CountWork();
      return slot;
    }
    // Full: wait for the sound thread to make room, unless it no longer
    // drains.
    if (!SoundThreadAnswers()) return -1;
    WaitForPollAfter(polls);
  }
}

bool WaitForSoundRequest(int32_t slot) {
  if (slot < 0 || slot >= kSoundRingSlots) return false;
  return WaitForSoundThread([slot] {
    if (g_SoundRequestDone == nullptr) return -1;
    return g_SoundRequestDone[slot] != 0 ? 1 : 0;
  });
}

bool WaitForSoundIdle(const SoundRecord* record) {
  return WaitForSoundThread([record] { return record->mState == SOUND_STATE_IDLE ? 1 : 0; });
}

void SetSoundAnswerLookInterval(uint32_t milliseconds) { g_AnswerLookMs.store(milliseconds); }

void WaitForSoundWork(uint64_t* seen, uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(g_WakeLock);
  g_WorkSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [seen] { return g_WorkCount != *seen; });
  *seen = g_WorkCount;
}

void WakeSoundThread() { CountWork(); }

void AnnounceSoundPoll() {
  {
    std::lock_guard<std::mutex> guard(g_WakeLock);
    ++g_PollCount;
  }
  g_AnswerSignal.notify_all();
}

void ClearSoundRequestsFor(const ObjectTreeNode* node) {
  std::lock_guard<PlainLock> guard(g_GlobalLock);
  if (g_SoundRequestNodes == nullptr) return;
  for (int32_t slot = g_SoundRequestRead; slot != g_SoundRequestWrite; slot = NextSlot(slot)) {
    if (g_SoundRequestNodes[slot] != nullptr && IsBelow(g_SoundRequestNodes[slot], node)) {
      g_SoundRequestNodes[slot] = nullptr;
      g_SoundRequestDone[slot] = 1;
    }
  }
}
