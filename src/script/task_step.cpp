// Task stepping: the pass over the task tree, waits, the instruction loop,
// the inactive pause and the debug corner check.
#include "script/task_step.h"

#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "core/object_tree.h"
#include "core/platform_facts.h"
#include "core/process_state.h"
#include "core/window_table.h"
#include "layer/text_setup.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "script/arguments.h"
#include "script/engine_config.h"
#include "script/execution_context.h"
#include "script/instruction_stream.h"
#include "script/script_data.h"

// The context being stepped. InstructionPreStep and GetCurrentScriptLocation read it.
ExecutionContext* g_CurrentContext = nullptr;
ObjectTreeNode* g_CurrentTaskNode = nullptr;
// The index of the instruction whose handler is running; -1 when none is running.
int32_t g_CurrentInstruction = -1;
// Copied into each stepped context as mStepStamp. This file only resets it.
int64_t g_StepCounter = 0;
// While g_RerunRequest is 0 and g_RerunOrderKey is set, StepTasks skips children whose order key
// is above the key. It clears the key at the first child at or below it.
int64_t g_RerunRequest = 0;
int64_t g_RerunOrderKey = 0;
// The last handler's result. Any nonzero value ends RunTask's loop.
uint8_t g_LastHandlerResult = 0;
int64_t g_DebugStepCount = 0;
// One bit per corner reached: 1 top-left, 2 bottom-left, 4 top-right, 8 bottom-right.
uint8_t g_DebugCornerBits = 0;
std::atomic<uint8_t> g_InactivePause{0};
// The clock value when the pause began. It is used to work out the duration passed to
// g_InactivePauseEnded.
uint32_t g_InactivePauseStart = 0;
std::atomic<uint8_t> g_RunInBackground{1};
// ResetTaskStepping sets every switch to 1. CmdSetCommandSwitches writes indexes 1 to 121.
uint8_t g_CommandSwitches[kCommandSwitchCount];
void (*g_InactivePauseEnded)(uint32_t pausedMs) = nullptr;
// Can be replaced. A null source turns corner sampling off.
bool (*g_CursorPositionSource)(int* x, int* y) = GetGlobalCursorPosition;

namespace {

// Under debug mode the corners are sampled on every 1024th instruction that runs.
constexpr int kDebugSamplePeriod = 1024;
constexpr int32_t kNoInstructionLimit = INT32_MAX;
// All four corner bits set.
constexpr uint8_t kAllCorners = 15;

// Positions are 1-based: 1 gives the first child, and a position past the end gives null. Each
// call walks from the first child, so StepTasks' backward pass costs time quadratic in the number
// of children.
ObjectTreeNode* ChildAt(const ObjectTreeNode* node, int32_t position) {
  ObjectTreeNode* child = node->mFirstChild;
  for (int32_t index = 1; child != nullptr && index < position; ++index) child = child->mNextSibling;
  return child;
}

// Counts the visit against the task's waits; true when it still waits.
bool StillWaiting(ExecutionContext* context) {
  // Each visit uses up one wait frame. A count that is zero or negative is set back to 0.
  if (context->mWaitFrames > 0) {
    context->mWaitFrames -= 1;
  } else {
    context->mWaitFrames = 0;
  }
  // Ticks wrap: "reached" is a signed 32-bit difference.
  if (context->mWaitUntil != 0 && static_cast<int32_t>(GetTimeMs() - context->mWaitUntil) >= 0) {
    // A deadline that has been reached is cleared, so later visits skip the check. For example,
    // with mWaitUntil at 0xFFFFFFF0 and the clock wrapped to 0x10, the difference is 0x20, which
    // is not negative, so the wait is over.
    context->mWaitUntil = 0;
  }
  // The task waits while either a frame count or a deadline remains.
  return context->mWaitFrames != 0 || context->mWaitUntil != 0;
}

void SampleDebugCorners() {
  int x = 0;
  int y = 0;
  if (g_CursorPositionSource == nullptr || !g_CursorPositionSource(&x, &y)) return;
  // Each corner zone is 9 by 9 pixels. For example, on a desktop 1920 wide the right zones start
  // at x 1911.
  int32_t right = g_DesktopWidth - 9;
  int32_t bottom = g_DesktopHeight - 9;
  // Each sample sets at most one bit. Bits gather across samples in any order.
  if (x <= 8 && y <= 8) {
    g_DebugCornerBits |= 1;
  } else if (x <= 8 && y >= bottom) {
    g_DebugCornerBits |= 2;
  } else if (x >= right && y <= 8) {
    g_DebugCornerBits |= 4;
  } else if (x >= right && y >= bottom) {
    g_DebugCornerBits |= 8;
  }
  if (g_DebugCornerBits != kAllCorners) return;
  // The bits are cleared before the box is shown, so asking again needs all four corners again.
  g_DebugCornerBits = 0;
  int answer = ShowPlatformMessageBox(GetMainPlatformWindow(), "[デバッグ機能]",
                                      "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？",
                                      kBoxYesNo | kBoxIconInformation);
  if (answer == kAnswerYes) g_QuitFlag.store(1);
  // A box ended by a termination signal ends the game too.
  StopForTermination();
}

// The handler array of the instruction loop: the command's handler, or the
// pre-step while the scripts are held for an inactive window.
inline int HandlerArray() { return g_RunInBackground != 0 || g_InactivePause == 0 ? 1 : 0; }

// Runs instructions of one task until a handler returns nonzero or quitting is asked for.
void RunTask(ExecutionContext* context) {
  g_LastHandlerResult = 0;
  while (g_QuitFlag.load() == 0 && g_LastHandlerResult == 0) {
    int32_t k = context->mPc;
    // A pc outside the instruction table, or a task without handlers, is reported and stops the
    // task.
    if (context->mHandlers == nullptr || k < 0 || k >= context->mInstructionCount) {
      g_CurrentInstruction = -1;
      ReportErrorAtScript(kMsgMalformedScriptState);
      break;
    }
    // The array is chosen again for each instruction, so a pause that begins mid-task moves the
    // next instruction to the pre-step.
    int array = HandlerArray();
    // The instructions that have a decoded form run from the file's
    // instruction stream (not under debug mode, which counts each one).
    if (array == 1 && g_DebugMode == 0 && RunDecodedInstructions(context, kNoInstructionLimit)) continue;
    // mPc is advanced before the handler runs. The loop continues from whatever mPc holds
    // afterwards, so a handler that stores a new value there redirects the task.
    context->mPc = k + 1;
    g_CurrentInstruction = k;
    FlushStreamState();
    g_LastHandlerResult = static_cast<uint8_t>(context->mHandlers[array][k]());
    if (g_DebugMode != 0) {
      g_DebugStepCount += 1;
      // Samples are counted across all tasks, not per task.
      if (g_DebugStepCount % kDebugSamplePeriod == 0) SampleDebugCorners();
    }
  }
  FlushStreamState();
}

// The globals and the stamp are set even when the task is still waiting. Pending message text is
// cleared on every visit.
void StepTask(ObjectTreeNode* child, ExecutionContext* context) {
  g_CurrentContext = context;
  g_CurrentTaskNode = child;
  context->mStepStamp = g_StepCounter;
  ClearPendingMessageText(context);
  if (StillWaiting(context)) return;
  RunTask(context);
}

}  // namespace

// Visits children from the last to the first and recurses into groups. It skips children whose two
// enable flags share no bit; for example 0x01 & 0x02 gives 0. Always returns 0.
uint8_t StepTasks(ObjectTreeNode* node) {
  if (node == nullptr) return 0;
  for (int32_t position = node->mChildCount; position >= 1; --position) {
    if (g_QuitFlag.load() != 0) break;
    ObjectTreeNode* child = ChildAt(node, position);
    if (child == nullptr) continue;
    // Resumes a rerun: children ordered after the key are passed over until one at or below it is
    // reached.
    if (g_RerunRequest == 0 && g_RerunOrderKey != 0) {
      if (child->mOrderKey > g_RerunOrderKey) continue;
      g_RerunOrderKey = 0;
    }
    auto* context = static_cast<ExecutionContext*>(child->mPayload);
    if (context == nullptr || (context->mEnable1 & context->mEnable2) == 0) continue;
    if (child->mIsGroup != 0) {
      StepTasks(child);
      continue;
    }
    StepTask(child, context);
  }
  return 0;
}

void ClearPendingMessageText(ExecutionContext* context) {
  if (context == nullptr || context->mTextPending == 0) return;
  context->mTextPending = 0;
  ClearMessageText();
}

// Runs in place of an instruction's handler while the scripts are paused. It pumps window messages
// until the pause ends, then runs the real handler of g_CurrentInstruction.
int32_t InstructionPreStep() {
  constexpr uint32_t kPauseSleepMs = 10;
  while (g_InactivePause == 1) {
    UpdateInactivePause();
    // Messages are only dispatched here when stepping is not threaded, or when the pacing sleep is
    // on and the workers are idle.
    while (PeekWindowMessage() && (g_ThreadedStep.load() == 0 || (g_PacingSleep.load() != 0 && g_WorkersIdle.load() != 0))) {
      WindowMessage message;
      if (!GetWindowMessage(&message)) {
        // A failed fetch marks the process as no longer running, which ends the pause loop with 1.
        g_Running.store(0);
        break;
      }
      DispatchWindowMessage(message);
    }
    // Returning 1 ends RunTask's loop for this task.
    if (g_Running.load() == 0 || g_QuitFlag.load() != 0) return 1;
    if (g_InactivePause != 1) break;
    // With threaded stepping the activation that ends the pause reaches the
    // window procedure on the main thread, which takes the frame lock for
    // it: the waiting task lets it in, as frame pacing does.
    bool released = ReleaseFrameLockForPacing();
    SleepMs(kPauseSleepMs);
    if (released) RetakeFrameLockAfterPacing();
  }
  ExecutionContext* context = g_CurrentContext;
  int array = HandlerArray();
  // If the array is still the pre-step, the function returns 1 instead of calling itself.
  if (context == nullptr || context->mHandlers == nullptr || array == 0) return 1;
  return context->mHandlers[array][g_CurrentInstruction]();
}

// Running in the background turns the pause off without calling g_InactivePauseEnded. A missing
// main window counts as active.
void UpdateInactivePause() {
  if (g_RunInBackground != 0) {
    g_InactivePause = 0;
    return;
  }
  const WindowObject* window = g_WindowTable[0];
  uint8_t active = window != nullptr ? window->mActive.load() : 1;
  if (active == 0 && g_InactivePause == 0) {
    BeginInactivePause();
  } else if (active == 1 && g_InactivePause != 0) {
    EndInactivePause();
  }
}

// The flag is checked again under the lock, so a pause begins only once even with two callers.
void BeginInactivePause() {
  std::lock_guard<PlainLock> lock(g_GlobalLock);
  if (g_InactivePause != 0) return;
  g_InactivePause = 1;
  g_InactivePauseStart = GetTimeMs();
}

// Unsigned subtraction gives the right duration across a clock wrap. For example, a start of
// 0xFFFFFF00 and a clock of 0x100 give 0x200, which is 512 ms.
void EndInactivePause() {
  std::lock_guard<PlainLock> lock(g_GlobalLock);
  if (g_InactivePause == 0) return;
  g_InactivePause = 0;
  uint32_t paused = GetTimeMs() - g_InactivePauseStart;
  if (g_InactivePauseEnded != nullptr) g_InactivePauseEnded(paused);
  g_InactivePauseStart = 0;
}

int32_t CmdUndefined() {
  ReportErrorAtScript(kMsgUndefinedCommand);
  return -1;
}

int32_t CmdEndProgram() {
  // Argument 0 is optional. When present, its low 8 bits become the relaunch value.
  if (FetchCommandArguments(kCommandEndProgram) != 0) return -1;
  int slot = ArgSlot(0);
  if (slot != 0) g_RelaunchOnExit.store(static_cast<uint8_t>(g_ArgInt[slot]));
  g_QuitFlag.store(1);
  return 0;
}

int32_t CmdSetCommandSwitches() {
  if (FetchCommandArguments(kCommandSwitches) != 0) return -1;
  // Argument ids 3 to 123 land at indexes 1 to 121. Absent arguments leave their switch unchanged.
  for (int id = 3; id <= 123; ++id) {
    int slot = ArgSlot(id);
    if (slot != 0) g_CommandSwitches[id - 2] = static_cast<uint8_t>(g_ArgInt[slot]);
  }
  return 0;
}

// Checks the command's arguments and does nothing else.
int32_t CmdValidateOnly15() { return FetchCommandArguments(kCommandValidate15) != 0 ? -1 : 0; }
int32_t CmdNoOperation() { return 0; }
int32_t NoOperation() { return 0; }

// Gives false when there is no context, when the tables are missing, or when the instruction is
// outside the script. Otherwise the line comes from mLines, indexed by the instruction.
bool GetCurrentScriptLocation(std::string* scriptName, int* line) {
  const ExecutionContext* context = g_CurrentContext;
  if (context == nullptr || g_ScriptNames == nullptr || g_ScriptFileTable == nullptr) return false;
  uint16_t script = context->mScriptNumber;
  if (script >= g_ScriptCount || g_ScriptNames[script] == nullptr) return false;
  const ScriptFileRecord* record = g_ScriptFileTable[script];
  if (record == nullptr || g_CurrentInstruction < 0 || g_CurrentInstruction >= record->mInstructionCount) {
    return false;
  }
  *scriptName = g_ScriptNames[script];
  *line = record->mLines[g_CurrentInstruction];
  return true;
}

void ResetTaskStepping() {
  g_CurrentContext = nullptr;
  g_CurrentTaskNode = nullptr;
  g_CurrentInstruction = -1;
  g_StepCounter = 0;
  g_RerunRequest = 0;
  g_RerunOrderKey = 0;
  g_LastHandlerResult = 0;
  g_DebugStepCount = 0;
  g_DebugCornerBits = 0;
  g_InactivePause = 0;
  g_InactivePauseStart = 0;
  g_RunInBackground = 1;
  // Every switch starts at 1.
  std::memset(g_CommandSwitches, 1, sizeof(g_CommandSwitches));
  g_CursorPositionSource = GetGlobalCursorPosition;
}
