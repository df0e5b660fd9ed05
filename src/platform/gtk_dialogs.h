#pragma once
// The GTK 3 side of the text dialogs (dialogs.h). GTK starts the first time
// a dialog is needed; kDialogFailed when it cannot (no display).
#include <string>

#include "platform/dialogs.h"

struct PlatformWindow;

int RunGtkTextDialog(PlatformWindow* owner, const TextDialogRequest& request, std::string* result);

// The edit dialog's text (Shift-JIS) with the line ends of a multi-line
// edit control: each LF of the text view's lines gets its CR, a CR LF the
// dialog was given stays one line end. Cut to `limit` bytes (0: no limit)
// on a character boundary, never between a CR and its LF.
std::string WithEditControlLineEnds(const std::string& text, size_t limit);
