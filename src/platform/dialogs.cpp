#include "platform/dialogs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/gtk_boxes.h"
#include "platform/gtk_dialogs.h"
#include "platform/termination_signals.h"
#include "platform/text_codec.h"

namespace {

std::atomic<const DialogHooks*> g_dialogHooks{nullptr};

bool IsUnattended() {
  const char* unattended = std::getenv("ORVANE_UNATTENDED");
  return unattended != nullptr && unattended[0] != '\0' && unattended[0] != '0';
}

void WriteToStandardError(const char* caption, const char* text) {
  std::string line = ConvertCp932ToUtf8(caption != nullptr ? caption : "") + ": " + ConvertCp932ToUtf8(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Shows a box through GTK; -1 when nobody can answer it (no display, or an
// unattended run).
int ShowGtkBox(PlatformWindow* owner, const GtkBoxRequest& request, const std::function<bool(int)>& closesOn) {
  if (IsUnattended()) return -1;
  return RunGtkBox(owner, request, closesOn);
}

bool AnyAnswerCloses(int) { return true; }

// Shows a box or dialog (`show` gives its answer) unless the program was
// told to end. One that a termination signal ended, or that came once it
// had been, has no answer: nobody gave one.
template <typename Show>
int UnlessTheProgramEnds(const Show& show) {
  if (TerminationNoticed()) return kEndedByTermination;
  const int answer = show();
  return TerminationNoticed() ? kEndedByTermination : answer;
}

const char* IconName(uint32_t style) {
  switch (style & kBoxIconMask) {
    case kBoxIconInformation: return "dialog-information";
    case kBoxIconQuestion: return "dialog-question";
    case kBoxIconWarning: return "dialog-warning";
    case kBoxIconError: return "dialog-error";
    default: return nullptr;
  }
}

}  // namespace

int ShowPlatformMessageBox(PlatformWindow* owner, const char* caption, const char* text, uint32_t style) {
  if (const DialogHooks* hooks = g_dialogHooks.load(std::memory_order_acquire)) {
    if (hooks->mMessageBox != nullptr) return hooks->mMessageBox(hooks->mContext, caption, text, style);
  }
  GtkBoxRequest request;
  request.mCaption = caption != nullptr ? caption : "";
  request.mText = text != nullptr ? text : "";
  request.mIconName = IconName(style);
  // The system's own buttons, in the desktop's language.
  const GtkBoxButton ok{kAnswerOk, "_OK", true, true};
  const GtkBoxButton cancel{kAnswerCancel, "_Cancel", true, true};
  const GtkBoxButton yes{kAnswerYes, "_Yes", true, true};
  const GtkBoxButton no{kAnswerNo, "_No", true, true};
  switch (style & kBoxButtonMask) {
    case kBoxOkCancel: request.mButtons = {ok, cancel}; break;
    case kBoxYesNoCancel: request.mButtons = {yes, no, cancel}; break;
    case kBoxYesNo: request.mButtons = {yes, no}; break;
    default: request.mButtons = {ok}; break;
  }
  size_t defaultIndex = (style & kBoxDefaultThird) != 0 ? 2 : (style & kBoxDefaultSecond) != 0 ? 1 : 0;
  request.mDefaultAnswer = request.mButtons[defaultIndex < request.mButtons.size() ? defaultIndex : 0].mAnswer;
  // Escape (and the window's close) cancels; an OK box takes it as OK. A
  // Yes/No question has no way out but its buttons: the player chooses.
  if ((style & kBoxButtonMask) != kBoxYesNo) request.mEscapeAnswer = request.mButtons.back().mAnswer;
  request.mSystemModal = (style & kBoxSystemModal) != 0;
  return UnlessTheProgramEnds([&] {
    int answer = ShowGtkBox(owner, request, AnyAnswerCloses);
    if (answer < 0) {
      WriteToStandardError(caption, text);
      answer = request.mDefaultAnswer;
    }
    return answer;
  });
}

void RunErrorDialog(PlatformWindow* owner, const ErrorDialogRequest& request, const std::function<void()>& onEdit) {
  bool editable = request.mEditButton == EditButtonState::Enabled;
  if (const DialogHooks* hooks = g_dialogHooks.load(std::memory_order_acquire); hooks != nullptr &&
                                                                                hooks->mErrorDialog != nullptr) {
    while (hooks->mErrorDialog(hooks->mContext, request) == kErrorDialogEdit && editable) onEdit();
    return;
  }
  GtkBoxRequest box;
  box.mCaption = request.mCaption;
  box.mText = request.mText;
  box.mScrolledText = true;
  if (request.mEditButton != EditButtonState::Absent) box.mButtons.push_back({kErrorDialogEdit, "編集(_E)", editable});
  box.mButtons.push_back({kErrorDialogClose, "終了(_X)"});
  box.mDefaultAnswer = editable ? kErrorDialogEdit : kErrorDialogClose;
  // Only its buttons close it: the dialog has no close of its own, and
  // Escape is no answer (mEscapeAnswer stays 0), so the report is not sent
  // away by a key meant for the game.
  UnlessTheProgramEnds([&] {
    // The editor opens while the dialog stays.
    int pressed = ShowGtkBox(owner, box, [&](int answer) {
      if (answer != kErrorDialogEdit) return true;
      onEdit();
      return false;
    });
    if (pressed < 0) WriteToStandardError(request.mCaption.c_str(), request.mText.c_str());
    return pressed;
  });
}

int RunTextDialog(PlatformWindow* owner, const TextDialogRequest& request, std::string* result) {
  if (const DialogHooks* hooks = g_dialogHooks.load(std::memory_order_acquire); hooks != nullptr &&
                                                                                hooks->mTextDialog != nullptr) {
    return hooks->mTextDialog(hooks->mContext, request, result);
  }
  return UnlessTheProgramEnds([&]() -> int {
    int answer = IsUnattended() ? kDialogFailed : RunGtkTextDialog(owner, request, result);
    if (answer != kDialogFailed) return answer;
    // Nobody can answer: the input dialog (which only OK closes) takes its
    // default text, every other dialog is cancelled.
    WriteToStandardError(request.mCaption.c_str(),
                         request.mPrompt.empty() ? request.mText.c_str() : request.mPrompt.c_str());
    if (request.mKind != TextDialogKind::kInput) return kDialogCancel;
    *result = request.mText;
    return kDialogOk;
  });
}

void SetDialogHooks(const DialogHooks* hooks) { g_dialogHooks.store(hooks, std::memory_order_release); }
