#include "platform/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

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

// The text (Shift-JIS) cut to `limit` bytes (0: no limit) on a character
// boundary, never between a CR and its LF.
std::string CutBetweenLines(std::string text, size_t limit) {
  size_t cut = limit != 0 ? SjisCutLength(text, limit) : text.size();
  if (cut > 0 && cut < text.size() && text[cut - 1] == '\r' && text[cut] == '\n') --cut;
  text.resize(cut);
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

// The bytes a dialog's text (UTF-8) takes as the script gets it.
size_t ScriptBytes(const TypingLimit& limit, const std::string& utf8) {
  const std::string cp932 = ConvertUtf8ToCp932(utf8);
  return limit.mCrLfLines ? WithEditControlLineEnds(cp932, 0).size() : cp932.size();
}

// Typed or pasted text that would bring a dialog's text past its limit is
// held back as far as it goes past it; `insertPart` puts in what fits, at
// the same place, while this handler is blocked. Nothing else is cut: a
// longer text the dialog was given stays whole, and the player may still
// shorten it.
template <typename InsertPart>
void HoldBackPastLimit(gpointer object, gpointer handler, gpointer data, const std::string& text, const gchar* typed,
                       gint length, const InsertPart& insertPart) {
  const std::string inserted(typed, length >= 0 ? static_cast<size_t>(length) : std::strlen(typed));
  const size_t fitting = TypingThatFits(*static_cast<const TypingLimit*>(data), text, inserted);
  if (fitting == inserted.size()) return;
  g_signal_stop_emission_by_name(object, "insert-text");
  if (fitting == 0) return;
  g_signal_handlers_block_by_func(object, handler, data);
  insertPart(inserted.c_str(), static_cast<gint>(fitting));
  g_signal_handlers_unblock_by_func(object, handler, data);
}

// The input dialog's entry.
void HoldBackEntryTypingPastLimit(GtkEditable* editable, gchar* typed, gint length, gint* position, gpointer data) {
  const gchar* shown = gtk_entry_get_text(GTK_ENTRY(editable));
  const std::string text = shown != nullptr ? shown : "";
  HoldBackPastLimit(editable, reinterpret_cast<gpointer>(HoldBackEntryTypingPastLimit), data, text, typed, length,
                    [&](const gchar* part, gint bytes) {
                      // `position` then stands after the part, as the caller
                      // expects of an insertion.
                      gtk_editable_insert_text(editable, part, bytes, position);
                    });
}

// The edit dialog's text view.
void HoldBackViewTypingPastLimit(GtkTextBuffer* buffer, GtkTextIter* location, gchar* typed, gint length,
                                 gpointer data) {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* whole = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  const std::string text = whole != nullptr ? whole : "";
  g_free(whole);
  HoldBackPastLimit(buffer, reinterpret_cast<gpointer>(HoldBackViewTypingPastLimit), data, text, typed, length,
                    [&](const gchar* part, gint bytes) {
                      // `location` then stands after the part, as the caller
                      // expects of an insertion.
                      gtk_text_buffer_insert(buffer, location, part, bytes);
                    });
}

int RunInput(PlatformWindow* owner, const TextDialogRequest& request, std::string* result) {
  GtkWidget* dialog = NewOwnedDialog(owner, request.mCaption, DialogStacking::kWithOwner);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 10);
  GtkWidget* prompt = gtk_label_new(Utf8(request.mPrompt).c_str());
  gtk_label_set_justify(GTK_LABEL(prompt), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(prompt), TRUE);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), Utf8(request.mText).c_str());
  // A one-line entry takes a pasted text's first line (a CR or an LF ends
  // it), as the game window's own edit control does; the limit then holds
  // back what of that line goes past it.
  g_object_set(entry, "truncate-multiline", TRUE, nullptr);
  TypingLimit limit{static_cast<size_t>(std::max(request.mMaxLength, 0)), false};
  if (limit.mBytes > 0) g_signal_connect(entry, "insert-text", G_CALLBACK(HoldBackEntryTypingPastLimit), &limit);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(area), prompt, TRUE, TRUE, 4);
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 4);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // The default text stands when the dialog goes without its button (its
  // display gone).
  *result = request.mText;
  // The keyboard goes to the entry with nothing selected and the caret
  // before the default text, so that a first key does not replace it.
  gtk_widget_show(entry);
  gtk_entry_grab_focus_without_selecting(GTK_ENTRY(entry));
  gtk_editable_set_position(GTK_EDITABLE(entry), 0);
  RunUntilButton(owner, dialog, nullptr, [&](int) {
    *result = Answer(gtk_entry_get_text(GTK_ENTRY(entry)), kTextDialogAnswerBytes);
  });
  return kDialogOk;
}

int RunEdit(PlatformWindow* owner, const TextDialogRequest& request, std::string* result) {
  GtkWidget* dialog = NewOwnedDialog(owner, request.mCaption, DialogStacking::kWithOwner);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_widget_set_size_request(scroller, 480, 140);
  GtkWidget* view = gtk_text_view_new();
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  const std::string given = Utf8(request.mText);
  gtk_text_buffer_set_text(buffer, given.c_str(), -1);
  TypingLimit limit{static_cast<size_t>(std::max(request.mMaxLength, 0)), true};
  if (limit.mBytes > 0) g_signal_connect(buffer, "insert-text", G_CALLBACK(HoldBackViewTypingPastLimit), &limit);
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
    // The text the script gave comes back as it was, its line ends too,
    // when the player left it so; the lines of a text the player changed
    // end as the edit control ends them.
    if (text != nullptr && given == text) {
      *result = CutBetweenLines(request.mText, kTextDialogAnswerBytes);
    } else {
      *result = WithEditControlLineEnds(Answer(text, 0), kTextDialogAnswerBytes);
    }
    g_free(text);
    return true;
  });
  return answer;
}

// A GTK file chooser dialog (on X11 without a desktop portal, what GTK's
// native chooser would show), owned by the game window and given the
// keyboard as every other dialog is.
int RunChooser(PlatformWindow* owner, const TextDialogRequest& request, std::string* result) {
  bool save = request.mKind == TextDialogKind::kSaveFile;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      Utf8(request.mCaption).c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      ToolkitText("_Cancel"), GTK_RESPONSE_CANCEL, ToolkitText(save ? "_Save" : "_Select"), GTK_RESPONSE_ACCEPT, nullptr);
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
  OwnDialog(owner, dialog, DialogStacking::kWithOwner);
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
  return CutBetweenLines(std::move(lines), limit);
}

size_t TypingThatFits(const TypingLimit& limit, const std::string& text, const std::string& inserted) {
  const size_t used = ScriptBytes(limit, text);
  size_t room = limit.mBytes > used ? limit.mBytes - used : 0;
  size_t at = 0;
  while (at < inserted.size()) {
    const size_t next =
        std::min(static_cast<size_t>(g_utf8_next_char(inserted.c_str() + at) - inserted.c_str()), inserted.size());
    const std::string character = inserted.substr(at, next - at);
    size_t bytes = ConvertUtf8ToCp932(character).size();
    // A line end the player types gets its CR.
    if (limit.mCrLfLines && character == "\n" && (at == 0 || inserted[at - 1] != '\r')) ++bytes;
    if (bytes > room) break;
    room -= bytes;
    at = next;
  }
  return at;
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
