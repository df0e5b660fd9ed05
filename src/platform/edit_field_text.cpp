#include "platform/edit_field_text.h"

#include <algorithm>
#include <cstdint>

#include "platform/sjis_chars.h"

namespace {

size_t NextBoundary(std::string_view text, size_t at) { return at < text.size() ? at + SjisCharLength(text, at) : at; }

// Boundaries are only known from the start: a trail byte may look like a
// lead byte.
size_t PreviousBoundary(std::string_view text, size_t at) {
  size_t walk = 0;
  size_t previous = 0;
  while (walk < at) {
    previous = walk;
    walk += SjisCharLength(text, walk);
  }
  return previous;
}

// The kinds of character a word is made of: a double click takes a run of
// one kind, as does a step by words.
enum class CharacterKind { kBlank, kWordPart, kMark, kWide };

CharacterKind KindAt(std::string_view text, size_t at) {
  const auto byte = static_cast<uint8_t>(text[at]);
  if (SjisCharLength(text, at) == 2) {
    // The ideographic space is a blank.
    return byte == 0x81 && static_cast<uint8_t>(text[at + 1]) == 0x40 ? CharacterKind::kBlank : CharacterKind::kWide;
  }
  if (byte == ' ' || byte == '\t') return CharacterKind::kBlank;
  bool letterOrDigit = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  // Bytes from 0x80 up that start no double-byte character are half-width
  // kana: letters.
  if (letterOrDigit || byte == '_' || byte >= 0x80) return CharacterKind::kWordPart;
  return CharacterKind::kMark;
}

struct Span {
  size_t mFrom = 0;
  size_t mTo = 0;
};

// The run of characters of the kind at `at` (a character's start inside the
// text), with the blanks after it.
Span WordAround(std::string_view text, size_t at) {
  const CharacterKind kind = KindAt(text, at);
  Span word{at, at};
  while (word.mFrom > 0) {
    size_t previous = PreviousBoundary(text, word.mFrom);
    if (KindAt(text, previous) != kind) break;
    word.mFrom = previous;
  }
  while (word.mTo < text.size() && KindAt(text, word.mTo) == kind) word.mTo = NextBoundary(text, word.mTo);
  if (kind != CharacterKind::kBlank) {
    while (word.mTo < text.size() && KindAt(text, word.mTo) == CharacterKind::kBlank) {
      word.mTo = NextBoundary(text, word.mTo);
    }
  }
  return word;
}

// The start of the next word, or of the word the caret is in or after.
size_t WordRight(std::string_view text, size_t at) { return at < text.size() ? WordAround(text, at).mTo : at; }

size_t WordLeft(std::string_view text, size_t at) {
  while (at > 0 && KindAt(text, PreviousBoundary(text, at)) == CharacterKind::kBlank) at = PreviousBoundary(text, at);
  return at > 0 ? WordAround(text, PreviousBoundary(text, at)).mFrom : 0;
}

// The boundary nearest to x, where x is in the text area.
size_t BoundaryNear(const EditFieldText& field, int x) {
  const std::string& text = field.mText;
  const int along = x + field.mScroll;
  int left = 0;
  for (size_t at = 0; at < text.size(); at = NextBoundary(text, at)) {
    int width = EditCharacterWidth(text, at);
    if (2 * along < 2 * left + width) return at;
    left += width;
  }
  return text.size();
}

// The start of the character under x (the first or the last one beyond
// the text's ends).
size_t CharacterUnder(const EditFieldText& field, int x) {
  const std::string& text = field.mText;
  const int along = x + field.mScroll;
  int left = 0;
  for (size_t at = 0; at < text.size();) {
    left += EditCharacterWidth(text, at);
    size_t next = NextBoundary(text, at);
    if (along < left || next >= text.size()) return at;
    at = next;
  }
  return 0;
}

// The view scrolls no further than the caret needs: the caret stays inside
// the text area, and while text is hidden at the left no blank is left at
// the right.
void KeepCaretInView(EditFieldText& field) {
  const EditShownText shown = ShowEditText(field);
  const int lastColumn = std::max(field.mViewWidth, 1) - 1;
  const int caretX = EditTextWidth(shown.mText, 0, shown.mCaret);
  const int whole = EditTextWidth(shown.mText, 0, shown.mText.size());
  field.mScroll = std::min(field.mScroll, std::max(0, whole - lastColumn));
  if (caretX - field.mScroll > lastColumn) field.mScroll = caretX - lastColumn;
  if (caretX < field.mScroll) field.mScroll = caretX;
}

// After every change of the text: the word a held drag began on no longer
// stands where it stood (its bounds might split a character or lie past the
// end), so the drag goes on by characters.
void TextChanged(EditFieldText& field) {
  field.mDragByWords = false;
  KeepCaretInView(field);
}

void PlaceCaret(EditFieldText& field, size_t caret, bool extend) {
  field.mCaret = caret;
  if (!extend) field.mAnchor = caret;
  field.mLastChange = EditChangeKind::kNone;
  KeepCaretInView(field);
}

// Every change of the text: the bytes from `from` to `to` become `piece`,
// the caret goes after it, and undo learns of it. Typing on at the end of
// what was typed, and erasing on with the same key, add to the last undo
// step.
void ReplaceText(EditFieldText& field, size_t from, size_t to, const std::string& piece, EditChangeKind kind) {
  std::string removed = field.mText.substr(from, to - from);
  EditUndo& undo = field.mUndo;
  bool extend = undo.mValid && kind != EditChangeKind::kNone && kind == field.mLastChange;
  if (extend && kind == EditChangeKind::kTyping) {
    extend = removed.empty() && from == undo.mAt + undo.mInsertedLength;
  } else if (extend) {
    extend = piece.empty() && undo.mInsertedLength == 0 &&
             (kind == EditChangeKind::kBackspace ? to == undo.mAt : from == undo.mAt);
  }
  if (!extend) {
    undo = EditUndo{true, from, piece.size(), removed};
  } else if (kind == EditChangeKind::kTyping) {
    undo.mInsertedLength += piece.size();
  } else if (kind == EditChangeKind::kBackspace) {
    undo.mRemoved.insert(0, removed);
    undo.mAt = from;
  } else {
    undo.mRemoved += removed;
  }
  field.mLastChange = kind;
  field.mText.replace(from, to - from, piece);
  field.mCaret = field.mAnchor = from + piece.size();
  TextChanged(field);
}

// The whole characters of `text` that fit in `room` bytes. A first byte of
// a double-byte character left alone at the end stays out: in the field it
// would pair with the byte after it and split the character there.
std::string WholeCharacters(const std::string& text, size_t room) {
  size_t length = 0;
  while (length < text.size()) {
    const size_t next = NextBoundary(text, length);
    const bool lone = next == text.size() && next - length == 1 && IsSjisLeadByte(static_cast<uint8_t>(text[length]));
    if (next > room || lone) break;
    length = next;
  }
  return text.substr(0, length);
}

bool InsertAtSelection(EditFieldText& field, const std::string& text, EditChangeKind kind) {
  const size_t from = EditSelectionStart(field);
  const size_t to = EditSelectionEnd(field);
  const size_t kept = field.mText.size() - (to - from);
  const size_t room = field.mLimit > kept ? field.mLimit - kept : 0;
  std::string piece = WholeCharacters(text, room);
  // At the limit a key replaces nothing: the selection stays.
  if (piece.empty() && (!text.empty() || from == to)) return false;
  ReplaceText(field, from, to, piece, kind);
  return true;
}

// A text ends at its first NUL, as the engine's texts do.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

int EditCharacterWidth(std::string_view text, size_t at) {
  return SjisCharLength(text, at) == 2 ? kEditCellHeight : kEditCellHeight / 2;
}

int EditTextWidth(std::string_view text, size_t from, size_t to) {
  int width = 0;
  for (size_t at = from; at < to && at < text.size(); at = NextBoundary(text, at)) {
    width += EditCharacterWidth(text, at);
  }
  return width;
}

EditFieldText MakeEditFieldText(const std::string& text, size_t limit, int viewWidth) {
  EditFieldText field;
  field.mLimit = limit;
  field.mViewWidth = std::max(viewWidth, 1);
  SetEditText(field, text);
  return field;
}

void SetEditText(EditFieldText& field, const std::string& text) {
  field.mText = WholeCharacters(UpToNul(text), SIZE_MAX);
  field.mCaret = field.mAnchor = 0;
  field.mUndo = EditUndo{};
  field.mLastChange = EditChangeKind::kNone;
  field.mScroll = 0;
  TextChanged(field);
}

void MoveEditCaret(EditFieldText& field, EditStep step, bool extend) {
  const std::string& text = field.mText;
  size_t caret = field.mCaret;
  switch (step) {
    case EditStep::kCharacterLeft:
      caret = PreviousBoundary(text, caret);
      break;
    case EditStep::kCharacterRight:
      caret = NextBoundary(text, caret);
      break;
    case EditStep::kWordLeft:
      caret = WordLeft(text, caret);
      break;
    case EditStep::kWordRight:
      caret = WordRight(text, caret);
      break;
    case EditStep::kHome:
      caret = 0;
      break;
    case EditStep::kEnd:
      caret = text.size();
      break;
  }
  PlaceCaret(field, caret, extend);
}

void ClickEditText(EditFieldText& field, int x, bool extend) {
  field.mDragByWords = false;
  PlaceCaret(field, BoundaryNear(field, x), extend);
}

void SelectEditWordAt(EditFieldText& field, int x) {
  if (field.mText.empty()) return ClickEditText(field, x, false);
  Span word = WordAround(field.mText, CharacterUnder(field, x));
  field.mDragByWords = true;
  field.mWordStart = word.mFrom;
  field.mWordEnd = word.mTo;
  field.mAnchor = word.mFrom;
  PlaceCaret(field, word.mTo, true);
}

void DragEditCaret(EditFieldText& field, int x) {
  if (!field.mDragByWords || field.mText.empty()) return PlaceCaret(field, BoundaryNear(field, x), true);
  // Whole words from the one double-clicked, towards the pointer.
  Span word = WordAround(field.mText, CharacterUnder(field, x));
  if (word.mFrom < field.mWordStart) {
    field.mAnchor = field.mWordEnd;
    PlaceCaret(field, word.mFrom, true);
  } else {
    field.mAnchor = field.mWordStart;
    PlaceCaret(field, std::max(word.mTo, field.mWordEnd), true);
  }
}

void SelectAllEditText(EditFieldText& field) {
  field.mAnchor = 0;
  PlaceCaret(field, field.mText.size(), true);
}

size_t EditSelectionStart(const EditFieldText& field) { return std::min(field.mAnchor, field.mCaret); }

size_t EditSelectionEnd(const EditFieldText& field) { return std::max(field.mAnchor, field.mCaret); }

std::string EditSelectedText(const EditFieldText& field) {
  return field.mText.substr(EditSelectionStart(field), EditSelectionEnd(field) - EditSelectionStart(field));
}

bool TypeEditText(EditFieldText& field, const std::string& text) {
  return InsertAtSelection(field, UpToNul(text), EditChangeKind::kTyping);
}

bool PasteEditText(EditFieldText& field, const std::string& text) {
  std::string line = UpToNul(text);
  return InsertAtSelection(field, line.substr(0, line.find_first_of("\r\n")), EditChangeKind::kNone);
}

void EraseEditBackward(EditFieldText& field) {
  size_t from = EditSelectionStart(field);
  size_t to = EditSelectionEnd(field);
  if (from == to) from = PreviousBoundary(field.mText, to);
  if (from < to) ReplaceText(field, from, to, "", EditChangeKind::kBackspace);
}

void EraseEditForward(EditFieldText& field) {
  size_t from = EditSelectionStart(field);
  size_t to = EditSelectionEnd(field);
  if (from == to) to = NextBoundary(field.mText, from);
  if (from < to) ReplaceText(field, from, to, "", EditChangeKind::kDelete);
}

std::string CutEditSelection(EditFieldText& field) {
  std::string selected = EditSelectedText(field);
  if (!selected.empty()) {
    ReplaceText(field, EditSelectionStart(field), EditSelectionEnd(field), "", EditChangeKind::kNone);
  }
  return selected;
}

void UndoEditChange(EditFieldText& field) {
  if (!CanUndoEditChange(field)) return;
  EditUndo& undo = field.mUndo;
  std::string inserted = field.mText.substr(undo.mAt, undo.mInsertedLength);
  field.mText.replace(undo.mAt, undo.mInsertedLength, undo.mRemoved);
  field.mAnchor = undo.mAt;
  field.mCaret = undo.mAt + undo.mRemoved.size();
  undo.mInsertedLength = undo.mRemoved.size();
  undo.mRemoved = std::move(inserted);
  field.mLastChange = EditChangeKind::kNone;
  TextChanged(field);
}

bool CanUndoEditChange(const EditFieldText& field) {
  return field.mUndo.mValid && field.mUndo.mAt + field.mUndo.mInsertedLength <= field.mText.size();
}

void ScrollEditViewToStart(EditFieldText& field) { field.mScroll = 0; }

void SetEditComposition(EditFieldText& field, const std::string& text, size_t caret) {
  field.mComposition = WholeCharacters(UpToNul(text), SIZE_MAX);
  size_t boundary = 0;
  while (boundary < field.mComposition.size() && NextBoundary(field.mComposition, boundary) <= caret) {
    boundary = NextBoundary(field.mComposition, boundary);
  }
  field.mCompositionCaret = boundary;
  KeepCaretInView(field);
}

EditShownText ShowEditText(const EditFieldText& field) {
  EditShownText shown;
  const size_t from = EditSelectionStart(field);
  const size_t to = EditSelectionEnd(field);
  if (field.mComposition.empty()) {
    shown.mText = field.mText;
    shown.mCaret = field.mCaret;
    shown.mSelectedFrom = from;
    shown.mSelectedTo = to;
    return shown;
  }
  shown.mText = field.mText.substr(0, from) + field.mComposition + field.mText.substr(to);
  shown.mCaret = from + field.mCompositionCaret;
  shown.mComposedFrom = from;
  shown.mComposedTo = from + field.mComposition.size();
  return shown;
}

int EditCaretX(const EditFieldText& field) {
  const EditShownText shown = ShowEditText(field);
  return EditTextWidth(shown.mText, 0, shown.mCaret) - field.mScroll;
}
