// The message box command: a box with buttons and an icon, or the one-line
// input dialog.
#include <cstdint>
#include <string>

#include "core/process_state.h"
#include "core/sjis.h"
#include "core/window_table.h"
#include "oscmd/shell_links.h"
#include "platform/dialogs.h"
#include "script/arguments.h"
#include "script/command_handlers.h"
#include "script/variables.h"

namespace {

constexpr int kMessageBoxSlot = 10;

// Writes the answer number into the variable of argument 11, if the script gave one.
void WriteAnswer(int64_t value) {
  if (int slot = ArgSlot(11); slot != 0) SetNumberElement(static_cast<uint32_t>(g_ArgVarId[slot]), g_ArgVarElement[slot], value);
}

// The button set follows the highest flag present (15, then 14, then 13, else OK). Argument 19
// picks an icon for 1 to 4 and none otherwise, and argument 18 of 2 or 3 moves the default button.
// E.g. 14 set, 19=3, 18=2 gives Yes/No with a warning icon and the second button as default.
uint32_t BoxStyle() {
  uint32_t buttons = HasArg(15) ? kBoxYesNoCancel : HasArg(14) ? kBoxYesNo : HasArg(13) ? kBoxOkCancel : kBoxOk;
  uint32_t icon = 0;
  switch (ArgInt(19)) {
    case 1: icon = kBoxIconInformation; break;
    case 2: icon = kBoxIconQuestion; break;
    case 3: icon = kBoxIconWarning; break;
    case 4: icon = kBoxIconError; break;
    default: break;
  }
  int64_t defaultButton = ArgInt(18);
  uint32_t button = 0;
  if (defaultButton == 2) button = kBoxDefaultSecond;
  if (defaultButton == 3) button = kBoxDefaultThird;
  return buttons | icon | button;
}

// The script's answer numbers: OK and Yes 1, Cancel 2 beside OK, No 2 and
// Cancel 3 beside Yes and No.
int64_t ScriptAnswer(uint32_t buttons, int answer) {
  // Only the button set decides Cancel's number: 3 in Yes/No/Cancel, 2 in OK/Cancel. Any other
  // answer gives 0.
  bool yesNo = buttons == kBoxYesNo || buttons == kBoxYesNoCancel;
  switch (answer) {
    case kAnswerOk: return 1;
    case kAnswerYes: return 1;
    case kAnswerNo: return 2;
    case kAnswerCancel: return yesNo ? 3 : 2;
    default: return 0;
  }
}

}  // namespace

// Argument 20 makes the command return without showing anything. The cursor link runs before
// either dialog so the player can reach the buttons.
int32_t CmdMessageBox() {
  if (FetchCommandArguments(kMessageBoxSlot) != 0) return -1;
  if (HasArg(20)) return 0;
  if (g_OsShellLinks.mShowCursor != nullptr) g_OsShellLinks.mShowCursor();
  if (HasArg(16)) {
    TextDialogRequest request;
    request.mKind = TextDialogKind::kInput;
    request.mCaption = ArgText(0);
    request.mPrompt = ArgText(1);
    request.mText = ArgText(9);
    int64_t maxLength = ArgInt(17);
    // A limit past the answer's size limits nothing the answer keeps.
    const bool limits = maxLength > 0 && maxLength <= static_cast<int64_t>(kTextDialogAnswerBytes);
    // 0 tells the dialog to leave the length unlimited.
    request.mMaxLength = limits ? static_cast<int32_t>(maxLength) : 0;
    std::string answer;
    if (RunTextDialog(GetMainPlatformWindow(), request, &answer) == kDialogFailed) return -1;
    // The game may be told to end while the dialog is open; no result is written then.
    if (StopForTermination()) return -1;
    answer.resize(SjisCutLength(answer, kTextDialogAnswerBytes));
    // The input dialog writes 1 as the answer and its text to the variable of argument 10.
    WriteAnswer(1);
    if (int slot = ArgSlot(10); slot != 0) {
      SetStringElementBytes(static_cast<uint32_t>(g_ArgVarId[slot]), g_ArgVarElement[slot], answer.data(), answer.size());
    }
    return 0;
  }
  uint32_t style = BoxStyle();
  if (g_OsShellLinks.mSetModalBoxOpen != nullptr) g_OsShellLinks.mSetModalBoxOpen(1);
  int answer = ShowPlatformMessageBox(GetMainPlatformWindow(), ArgText(0), ArgText(1), style);
  // The modal flag is cleared before the termination check, so it is not left set when the game
  // ends during the box.
  if (g_OsShellLinks.mSetModalBoxOpen != nullptr) g_OsShellLinks.mSetModalBoxOpen(0);
  if (StopForTermination()) return -1;
  // The style is masked to its button bits so that ScriptAnswer sees only the button set.
  WriteAnswer(ScriptAnswer(style & kBoxButtonMask, answer));
  return 0;
}
