#pragma once
// The GTK 3 side of the message boxes and the error dialog (dialogs.h).
#include <functional>
#include <string>
#include <vector>

struct PlatformWindow;

struct GtkBoxButton {
  int mAnswer = 0;
  std::string mLabel;  // Shift-JIS; "_" marks the letter that Alt presses it with
  bool mEnabled = true;
  // mLabel is one of the toolkit's own button texts ("_OK", "_Cancel",
  // "_Yes", "_No"), shown in the desktop's language as the system's own
  // boxes show their buttons.
  bool mToolkitLabel = false;
};
struct GtkBoxRequest {
  std::string mCaption;  // Shift-JIS
  std::string mText;     // Shift-JIS, "\n" line breaks
  const char* mIconName = nullptr;  // a themed icon beside the text, or none
  // The text in a read-only box with a scroll bar (the error dialog) rather
  // than a plain label.
  bool mScrolledText = false;
  std::vector<GtkBoxButton> mButtons;
  int mDefaultAnswer = 0;  // Enter
  // Escape and the window's close. 0: neither does anything, and the box
  // has no way out but its buttons.
  int mEscapeAnswer = 0;
  // Kept above every window (a system-modal box) rather than with its owner.
  bool mSystemModal = false;
};
// Shows the box over the owner until an answer closes it: `closesOn` false
// keeps it open (the error dialog's edit button). The closing answer, or
// kDialogFailed when GTK cannot show it (no display). A box that goes without
// any answer (a termination signal, its display gone) gives its Escape
// answer; one without an Escape answer gives 0: no button was chosen.
int RunGtkBox(PlatformWindow* owner, const GtkBoxRequest& request, const std::function<bool(int answer)>& closesOn);
