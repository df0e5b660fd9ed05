#pragma once
// What a one-line edit field holds and how the player's keys and clicks
// change it, apart from any window: the Shift-JIS text, the caret and the
// other end of the selection, one step of undo, the text an input method is
// composing, and how far the text is scrolled so that the caret stays in
// view. Every position is a byte offset on a character boundary, so no
// caret, selection or limit ever splits a double-byte character.
//
// Widths are the face the field draws with: a double-byte character is one
// cell (kEditCellHeight pixels) wide, a single-byte one half a cell. Drawing,
// scrolling and placing the caret at a click all measure with
// EditCharacterWidth. An x position is in pixels from the left edge of the
// field's text area.
#include <cstddef>
#include <string>
#include <string_view>

constexpr int kEditCellHeight = 14;

// The last change, as undo needs it: at mAt the text now holds
// mInsertedLength bytes that stood for mRemoved. Undoing it is itself such a
// change, so a second undo takes the first back.
struct EditUndo {
  bool mValid = false;
  size_t mAt = 0;
  size_t mInsertedLength = 0;
  std::string mRemoved;
};

// What the last change was: typing on, or erasing on with the same key,
// adds to the undo step it made rather than starting another.
enum class EditChangeKind { kNone, kTyping, kBackspace, kDelete };

struct EditFieldText {
  std::string mText;
  // The most bytes typing or pasting may bring the text to; a longer text
  // set by SetEditText stays whole.
  size_t mLimit = 0;
  // Pixels of the text area; the view scrolls within it.
  int mViewWidth = 1;
  size_t mCaret = 0;
  // The selection runs between the anchor and the caret (none when equal).
  size_t mAnchor = 0;
  // Pixels of the text scrolled out at the left.
  int mScroll = 0;
  EditUndo mUndo;
  EditChangeKind mLastChange = EditChangeKind::kNone;
  // A drag that began with a double click extends the selection by words,
  // keeping the word it began on, until the text changes.
  bool mDragByWords = false;
  size_t mWordStart = 0;
  size_t mWordEnd = 0;
  // Text an input method is composing (Shift-JIS), shown in place of the
  // selection until it is typed in; its own caret is a byte offset in it.
  std::string mComposition;
  size_t mCompositionCaret = 0;
};

// What the field shows: the text with the composition in place of the
// selection, the caret in it, and the ranges drawn marked (byte offsets in
// this mText; from < to when there is one).
struct EditShownText {
  std::string mText;
  size_t mCaret = 0;
  size_t mSelectedFrom = 0;
  size_t mSelectedTo = 0;
  size_t mComposedFrom = 0;
  size_t mComposedTo = 0;
};

int EditCharacterWidth(std::string_view text, size_t at);
int EditTextWidth(std::string_view text, size_t from, size_t to);

// A field of the limit and text-area width, holding the text.
EditFieldText MakeEditFieldText(const std::string& text, size_t limit, int viewWidth);
// The text replaces the field's whole (the limit does not apply; a lone
// first byte of a double-byte character at its end is no character and
// stays out); the caret stands at its start, with its start shown, no
// selection and nothing to undo.
void SetEditText(EditFieldText& field, const std::string& text);

enum class EditStep { kCharacterLeft, kCharacterRight, kWordLeft, kWordRight, kHome, kEnd };
// The caret moves; with `extend` the selection follows it from where it
// was anchored, else the selection goes.
void MoveEditCaret(EditFieldText& field, EditStep step, bool extend);

// A press of the button at x: the caret to the nearest character boundary
// (with `extend`, the selection grows to it). A later DragEditCaret extends
// the selection from there.
void ClickEditText(EditFieldText& field, int x, bool extend);
// A double click at x selects the word under it and the blanks after it.
void SelectEditWordAt(EditFieldText& field, int x);
// The pointer moved to x with the button held. Once the text has changed
// since the double click (a key pressed while the button is held), the
// word it began on is gone: the selection then grows by characters from
// where the change left the caret.
void DragEditCaret(EditFieldText& field, int x);
// The whole text selected, the caret at its end.
void SelectAllEditText(EditFieldText& field);

size_t EditSelectionStart(const EditFieldText& field);
size_t EditSelectionEnd(const EditFieldText& field);
std::string EditSelectedText(const EditFieldText& field);

// Typed text replaces the selection, as far as the limit lets it in (a
// character that would straddle the limit stays out whole, and so does a
// lone first byte of one at the text's end); when none of it fits nothing
// changes. False then.
bool TypeEditText(EditFieldText& field, const std::string& text);
// Pasted text goes in as typed text does, its first line only, as an undo
// step of its own.
bool PasteEditText(EditFieldText& field, const std::string& text);
// Backspace and Delete: the selection, else the character before or after
// the caret.
void EraseEditBackward(EditFieldText& field);
void EraseEditForward(EditFieldText& field);
// Removes the selection and gives it back ("" with none).
std::string CutEditSelection(EditFieldText& field);
// Takes the last change back; the text it brings back is selected.
void UndoEditChange(EditFieldText& field);
bool CanUndoEditChange(const EditFieldText& field);
// Enter in a field that scrolls its text: nothing is typed, and the view
// goes back to the text's start; the caret stays where it is, in view or
// not, until it moves.
void ScrollEditViewToStart(EditFieldText& field);

// The input method's text in progress, with its caret (a byte offset, kept
// on a character boundary); "" when composition ends.
void SetEditComposition(EditFieldText& field, const std::string& text, size_t caret);

EditShownText ShowEditText(const EditFieldText& field);
// Where the caret is drawn, in the text area.
int EditCaretX(const EditFieldText& field);
