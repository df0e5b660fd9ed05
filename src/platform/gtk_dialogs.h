#pragma once
// The GTK 3 side of the text dialogs (dialogs.h). GTK starts the first time
// a dialog is needed; kDialogFailed when it cannot (no display).
#include <cstddef>
#include <string>

#include "platform/dialogs.h"

struct PlatformWindow;

int RunGtkTextDialog(PlatformWindow* owner, const TextDialogRequest& request, std::string* result);

// The edit dialog's text (Shift-JIS) with the line ends of a multi-line
// edit control: each LF of the text view's lines gets its CR, a CR LF the
// dialog was given stays one line end. Cut to `limit` bytes (0: no limit)
// on a character boundary, never between a CR and its LF.
std::string WithEditControlLineEnds(const std::string& text, size_t limit);

// A limit on what the player types or pastes into a dialog's text, in bytes
// of the text as the script gets it: Shift-JIS, with CR LF line ends where
// the lines end so (the edit dialog's).
struct TypingLimit {
  size_t mBytes = 0;
  bool mCrLfLines = false;
};
// How many bytes of `inserted` (UTF-8) the limit lets into `text` (UTF-8, as
// it stands): all of it, or a part that ends after a whole character (none
// when the text is at the limit or past it).
size_t TypingThatFits(const TypingLimit& limit, const std::string& text, const std::string& inserted);
