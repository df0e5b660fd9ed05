#include "platform/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/gtk_lock.h"
#include "platform/gtk_session.h"
#include "platform/sjis_chars.h"
#include "platform/text_codec.h"
#include "platform/window_thread.h"

namespace {

std::string Utf8(const std::string& cp932) { return ConvertCp932ToUtf8(cp932); }

// The answer in Shift-JIS, at most `limit` bytes (0: no limit), cut on a
// character boundary.
std::string Answer(const char* utf8, size_t limit) {
  std::string text = ConvertUtf8ToCp932(utf8 != nullptr ? utf8 : "");
  if (limit != 0) text.resize(SjisCutLength(text, limit));
  return text;
}

// Runs the dialog until one of its buttons answers (the window's close box
// and Escape answer nothing); `take` reads the answer before the dialog goes.
void RunUntilButton(PlatformWindow* owner, GtkWidget* dialog, GtkWidget* focus, const std::function<void(int)>& take) {
  RunOwnedDialog(owner, dialog, focus, [&](int response) {
    if (IsDismissal(response)) return false;
    take(response);
    return true;
  });
}

int RunInput(PlatformWindow* owner, const TextDialogRequest& request, std::string* result) {
  GtkWidget* dialog = NewOwnedDialog(owner, request.mCaption);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 10);
  GtkWidget* prompt = gtk_label_new(Utf8(request.mPrompt).c_str());
  gtk_label_set_justify(GTK_LABEL(prompt), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(prompt), TRUE);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), Utf8(request.mText).c_str());
  if (request.mMaxLength > 0) gtk_entry_set_max_length(GTK_ENTRY(entry), request.mMaxLength);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(area), prompt, TRUE, TRUE, 4);
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 4);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  size_t limit = static_cast<size_t>(request.mMaxLength > 0 ? request.mMaxLength : 0);
  // The default text stands when the dialog goes without its button (its
  // display gone).
  *result = request.mText;
  RunUntilButton(owner, dialog, entry, [&](int) { *result = Answer(gtk_entry_get_text(GTK_ENTRY(entry)), limit); });
  return kDialogOk;
}

// The edit dialog's limit on typing, in bytes of its text as the script
// gets it (Shift-JIS, CR LF line ends). It holds back what is typed or
// pasted, as far as it goes past the limit, and nothing else: a longer text
// the dialog was given stays whole, and the player may still shorten it.
struct TypingLimit {
  size_t mBytes = 0;
};

size_t EditControlBytes(const gchar* utf8) {
  return WithEditControlLineEnds(ConvertUtf8ToCp932(utf8 != nullptr ? utf8 : ""), 0).size();
}

// The bytes of `text` (UTF-8) that fit into `room`, cut after a whole
// character.
size_t FittingPrefix(const std::string& text, size_t room) {
  size_t used = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = static_cast<size_t>(g_utf8_next_char(text.c_str() + at) - text.c_str());
    next = std::min(next, text.size());
    const std::string character = text.substr(at, next - at);
    size_t bytes = ConvertUtf8ToCp932(character).size();
    if (character == "\n" && (at == 0 || text[at - 1] != '\r')) bytes += 1;  // its CR
    if (used + bytes > room) break;
    used += bytes;
    at = next;
  }
  return at;
}

void HoldBackTypingPastLimit(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length, gpointer data) {
  const auto* limit = static_cast<const TypingLimit*>(data);
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* whole = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  const size_t used = EditControlBytes(whole);
  g_free(whole);
  const std::string inserted(text, length >= 0 ? static_cast<size_t>(length) : std::strlen(text));
  const size_t room = limit->mBytes > used ? limit->mBytes - used : 0;
  const size_t fitting = FittingPrefix(inserted, room);
  if (fitting == inserted.size()) return;
  g_signal_stop_emission_by_name(buffer, "insert-text");
  if (fitting == 0) return;
  // The part that fits goes in at the same place; `location` then stands
  // after it, as the caller expects of an insertion.
  g_signal_handlers_block_by_func(buffer, reinterpret_cast<gpointer>(HoldBackTypingPastLimit), data);
  gtk_text_buffer_insert(buffer, location, inserted.c_str(), static_cast<gint>(fitting));
  g_signal_handlers_unblock_by_func(buffer, reinterpret_cast<gpointer>(HoldBackTypingPastLimit), data);
}

int RunEdit(PlatformWindow* owner, const TextDialogRequest& request, std::string* result) {
  GtkWidget* dialog = NewOwnedDialog(owner, request.mCaption);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_widget_set_size_request(scroller, 480, 140);
  GtkWidget* view = gtk_text_view_new();
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  gtk_text_buffer_set_text(buffer, Utf8(request.mText).c_str(), -1);
  TypingLimit limit;
  if (request.mMaxLength > 0) {
    limit.mBytes = static_cast<size_t>(request.mMaxLength);
    g_signal_connect(buffer, "insert-text", G_CALLBACK(HoldBackTypingPastLimit), &limit);
  }
  gtk_container_add(GTK_CONTAINER(scroller), view);
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 6);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_add_button(GTK_DIALOG(dialog), Utf8("ｷｬﾝｾﾙ").c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Escape (and the window's close) is the Cancel button, as in any
  // dialog that has one.
  int answer = kDialogCancel;
  RunOwnedDialog(owner, dialog, view, [&](int response) {
    if (response != GTK_RESPONSE_OK) return true;
    answer = kDialogOk;
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    *result = WithEditControlLineEnds(Answer(text, 0), kEditDialogAnswerBytes);
    g_free(text);
    return true;
  });
  return answer;
}

// GTK's own button texts, in the desktop's language where GTK has it.
const char* GtkText(const char* text) { return g_dgettext("gtk30", text); }

// A GTK file chooser dialog (on X11 without a desktop portal, what GTK's
// native chooser would show), owned by the game window and given the
// keyboard as every other dialog is.
int RunChooser(PlatformWindow* owner, const TextDialogRequest& request, std::string* result) {
  bool save = request.mKind == TextDialogKind::kSaveFile;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      Utf8(request.mCaption).c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      GtkText("_Cancel"), GTK_RESPONSE_CANCEL, GtkText(save ? "_Save" : "_Select"), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* files = GTK_FILE_CHOOSER(dialog);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, Utf8(request.mFilterName).c_str());
    gtk_file_filter_add_pattern(filter, Utf8(request.mFilterPattern).c_str());
    gtk_file_chooser_add_filter(files, filter);
    if (!request.mText.empty()) gtk_file_chooser_set_current_name(files, Utf8(request.mText).c_str());
  } else if (!request.mText.empty()) {
    gtk_file_chooser_set_current_folder(files, request.mText.c_str());
  }
  OwnDialog(owner, dialog);
  int answer = kDialogCancel;
  RunBuiltOwnedDialog(owner, dialog, nullptr, [&](int response) {
    if (response != GTK_RESPONSE_ACCEPT) return true;
    if (gchar* path = gtk_file_chooser_get_filename(files)) {
      *result = ConvertUtf8ToCp932(path);
      g_free(path);
      answer = kDialogOk;
    }
    return true;
  });
  return answer;
}

}  // namespace

std::string WithEditControlLineEnds(const std::string& text, size_t limit) {
  std::string lines;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r')) lines += '\r';
    lines += text[at];
  }
  size_t cut = limit != 0 ? SjisCutLength(lines, limit) : lines.size();
  if (cut > 0 && cut < lines.size() && lines[cut - 1] == '\r' && lines[cut] == '\n') --cut;
  lines.resize(cut);
  return lines;
}

int RunGtkTextDialog(PlatformWindow* owner, const TextDialogRequest& request, std::string* result) {
  ServingLockGuard gtk(GtkLock());
  if (!StartGtkFor(owner)) return kDialogFailed;
  switch (request.mKind) {
    case TextDialogKind::kInput: return RunInput(owner, request, result);
    case TextDialogKind::kEdit: return RunEdit(owner, request, result);
    case TextDialogKind::kSaveFile:
    case TextDialogKind::kFolder: return RunChooser(owner, request, result);
  }
  return kDialogFailed;
}
