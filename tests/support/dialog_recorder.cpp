/*
 * Installs three dialog hooks, free functions that receive the recorder as their context. Each
 * hook first runs mWhileUp, then records what was asked, then pops the next scripted answer or
 * falls back to a default. The constructor installs a hook table that points at this recorder. The
 * destructor sets the hooks to null and does not bring back any earlier table.
 */
#include "support/dialog_recorder.h"

namespace {

int RecordBox(void* context, const char* caption, const char* text, uint32_t style) {
  auto* recorder = static_cast<DialogRecorder*>(context);
  if (recorder->mWhileUp) recorder->mWhileUp();
  // A null caption or text is stored as an empty string, so a recorded box never holds a null.
  recorder->mBoxes.push_back({caption != nullptr ? caption : "", text != nullptr ? text : "", style});
  if (!recorder->mBoxAnswers.empty()) {
    int answer = recorder->mBoxAnswers.front();
    recorder->mBoxAnswers.pop_front();
    return answer;
  }
  // With no scripted answer, the default depends on the button group in the style: Yes for the
  // yes/no and yes/no/cancel groups, OK for every other group.
  uint32_t buttons = style & kBoxButtonMask;
  return (buttons == kBoxYesNo || buttons == kBoxYesNoCancel) ? kAnswerYes : kAnswerOk;
}

int RecordErrorDialog(void* context, const ErrorDialogRequest& request) {
  auto* recorder = static_cast<DialogRecorder*>(context);
  if (recorder->mWhileUp) recorder->mWhileUp();
  recorder->mErrorDialogs.push_back(request);
  if (!recorder->mErrorDialogPresses.empty()) {
    int press = recorder->mErrorDialogPresses.front();
    recorder->mErrorDialogPresses.pop_front();
    return press;
  }
  return kErrorDialogClose;
}

int RecordTextDialog(void* context, const TextDialogRequest& request, std::string* result) {
  auto* recorder = static_cast<DialogRecorder*>(context);
  if (recorder->mWhileUp) recorder->mWhileUp();
  recorder->mTextDialogs.push_back(request);
  if (!recorder->mTextAnswers.empty()) {
    DialogRecorder::TextAnswer answer = recorder->mTextAnswers.front();
    recorder->mTextAnswers.pop_front();
    // The scripted text reaches the caller only when the answer is kDialogOk; any other result
    // leaves *result as it was.
    if (answer.mResult == kDialogOk) *result = answer.mText;
    return answer.mResult;
  }
  // With no script left, only the input kind accepts, and it hands back its own default text; the
  // edit and chooser kinds are cancelled.
  if (request.mKind != TextDialogKind::kInput) return kDialogCancel;
  *result = request.mText;
  return kDialogOk;
}

}  // namespace

// The aggregate fills the hooks in field order: box, error dialog, context (this recorder), text
// dialog.
DialogRecorder::DialogRecorder() : mHooks{RecordBox, RecordErrorDialog, this, RecordTextDialog} { SetDialogHooks(&mHooks); }

DialogRecorder::~DialogRecorder() { SetDialogHooks(nullptr); }
