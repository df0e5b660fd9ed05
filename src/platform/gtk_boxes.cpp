/*
 * Builds a GTK dialog from a box request and runs it over its owner window while holding the GTK
 * lock. The dialog shows the caption, an optional themed icon, the text (as a wrapping label, or
 * as a read-only scrolled view for the error dialog) and one button per entry. RunOwnedDialog
 * delivers responses to a predicate that decides whether each one closes the box, and closes
 * caused by Escape or the window are mapped to the request's Escape answer.
 */
#include "platform/gtk_boxes.h"

#include <gtk/gtk.h>

#include "platform/dialogs.h"
#include "platform/gtk_lock.h"
#include "platform/gtk_session.h"
#include "platform/text_codec.h"
#include "platform/window_thread.h"

namespace {

// The text area of the error dialog, in pixels.
constexpr int kScrolledTextWidth = 360;
constexpr int kScrolledTextHeight = 200;
// A box's label wraps at about this many characters.
constexpr int kLabelWidthChars = 60;

GtkWidget* TextWidget(const GtkBoxRequest& request) {
  std::string text = ConvertCp932ToUtf8(request.mText);
  if (!request.mScrolledText) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kLabelWidthChars);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    return label;
  }
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 4);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 4);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // The text wraps, so there is never a horizontal bar; the vertical bar is always shown.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_widget_set_size_request(scroller, kScrolledTextWidth, kScrolledTextHeight);
  gtk_container_add(GTK_CONTAINER(scroller), view);
  return scroller;
}

}  // namespace

int RunGtkBox(PlatformWindow* owner, const GtkBoxRequest& request, const std::function<bool(int answer)>& closesOn) {
  // The lock is held for the whole time the box is shown, not only while it is built.
  ServingLockGuard gtk(GtkLock());
  if (!StartGtkFor(owner)) return kDialogFailed;
  GtkWidget* dialog = NewOwnedDialog(
      owner, request.mCaption, request.mSystemModal ? DialogStacking::kAboveEveryWindow : DialogStacking::kWithOwner);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  if (request.mIconName != nullptr) {
    GtkWidget* icon = gtk_image_new_from_icon_name(request.mIconName, GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(row), TextWidget(request), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(area), row, TRUE, TRUE, 0);
  GtkWidget* defaultButton = nullptr;
  for (const GtkBoxButton& entry : request.mButtons) {
    // Toolkit labels are passed through ToolkitText; the others are converted from Shift-JIS.
    const std::string label = entry.mToolkitLabel ? ToolkitText(entry.mLabel.c_str()) : ConvertCp932ToUtf8(entry.mLabel);
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), entry.mAnswer);
    gtk_widget_set_sensitive(button, entry.mEnabled ? TRUE : FALSE);
    // A disabled button never becomes the default, so Enter cannot choose it.
    if (entry.mAnswer == request.mDefaultAnswer && entry.mEnabled) defaultButton = button;
  }
  if (defaultButton != nullptr) gtk_dialog_set_default_response(GTK_DIALOG(dialog), request.mDefaultAnswer);
  // Without an Escape answer neither Escape nor the window's close (a
  // dismissal) takes the box away: the player chooses.
  int answer = RunOwnedDialog(owner, dialog, defaultButton, [&](int response) {
    // Without an Escape answer a dismissal returns false and the box stays open; with one,
    // closesOn decides just as it does for a button.
    if (IsDismissal(response)) return request.mEscapeAnswer != 0 && closesOn(request.mEscapeAnswer);
    return closesOn(response);
  });
  // For example, a box closed by its display going away returns mEscapeAnswer, which is 0 when the
  // request has none.
  if (IsDismissal(answer)) answer = request.mEscapeAnswer;
  return answer;
}
