// The evaluator's texts: string literals and the conversions between texts
// and numbers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/number_text.h"
#include "core/sjis.h"
#include "script/eval_internal.h"

namespace eval_detail {

namespace {

// Reports the text-not-a-number error at the script's current position, then gives -1, the result
// the handlers here return on failure.
int BadNumberText() {
  ReportErrorAtScript(kMsgTextNotANumber);
  return -1;
}

// The value of one hexadecimal digit in either case, or -1 for any other byte; for example 'b' and
// 'B' both give 11.
int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// "M": delimiter, text, delimiter. Escapes: \\ \n \t, a backslash before any
// other character gives that character; a double-byte character is copied
// whole. The text ends at the delimiter or the payload's end.
int OpStringLiteral(const uint8_t* payload, uint32_t length) {
  // The payload must hold at least its opening delimiter.
  if (length < 1) return Malformed();
  // The result needs a free slot on the evaluator stack.
  if (g_EvalDepth >= kEvalStackSlots) return Malformed();
  uint16_t index = 0;
  char* out = NewPoolText(&index);
  if (out == nullptr) return -1;
  // Any byte can serve as the delimiter; the search for the closing one starts at position 1.
  uint8_t delimiter = payload[0];
  size_t written = 0;
  uint32_t position = 1;
  while (position < length && payload[position] != delimiter) {
    uint8_t byte = payload[position];
    char pair[2];
    size_t pairLength = 1;
    // A lead byte whose trail is still inside the payload is copied as a pair, so a trail byte
    // equal to the delimiter or to a backslash neither ends the text nor starts an escape. A lead
    // byte in the payload's last position falls through to the other branches and is copied alone.
    if (IsSjisLeadByte(byte) && position + 1 < length) {
      pair[0] = static_cast<char>(byte);
      pair[1] = static_cast<char>(payload[position + 1]);
      pairLength = 2;
      position += 2;
    } else if (byte == '\\' && position + 1 < length && payload[position + 1] != delimiter) {
      // A backslash just before the delimiter is not an escape: it is copied as itself, and the
      // delimiter then ends the text.
      uint8_t escaped = payload[position + 1];
      pair[0] = static_cast<char>(escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped);
      position += 2;
    } else {
      pair[0] = static_cast<char>(byte);
      position += 1;
    }
    // Once the next character would pass kEvalStringLimit bytes, the rest of the payload is
    // dropped. A pair is never split.
    if (written + pairLength > kEvalStringLimit) break;
    std::memcpy(out + written, pair, pairLength);
    written += pairLength;
  }
  out[written] = '\0';
  return PushPoolText(index, written);
}

// "s": the top number as text.
int OpToString(const uint8_t*, uint32_t) {
  if (g_EvalDepth < 1) return Malformed();
  uint16_t top = g_EvalDepth - 1;
  // A text already on top is left as it is: the result is 0 and nothing is pushed.
  if (g_EvalSlotString[top] != 0) return 0;
  uint16_t index = 0;
  char* out = NewPoolText(&index);
  if (out == nullptr) return -1;
  // Under integer arithmetic the integer slot is printed in decimal. Otherwise the real slot is
  // formatted with "%f" through FormatClassic.
  int written = IntArithmetic()
                    ? std::snprintf(out, kEvalStringBytes, "%lld", static_cast<long long>(g_EvalIntStack[top]))
                    : FormatClassic(out, kEvalStringBytes, "%f", g_EvalRealStack[top]);
  // A negative (failed) count gives an empty text, and a longer count is capped at
  // kEvalStringLimit.
  size_t length = written < 0 ? 0 : static_cast<size_t>(written);
  if (length > kEvalStringLimit) length = kEvalStringLimit;
  // The number is popped before the text is pushed, so the text takes over the same slot.
  g_EvalDepth = top;
  return PushPoolText(index, length);
}

// "i": the top text as a number.
int OpToNumber(const uint8_t*, uint32_t) {
  if (g_EvalDepth < 1) return Malformed();
  uint16_t top = g_EvalDepth - 1;
  uint16_t index = g_EvalSlotString[top];
  // A text index of 0 means the top is already a number, and it stays.
  if (index == 0) return 0;
  const char* text = g_EvalStringPool[index];
  size_t length = PoolTextLength(index);
  bool isInt = true;
  int64_t intValue = 0;
  double realValue = 0;
  // After "0x", at most 16 hex digits are read, stopping at the first byte that is not one.
  // Anything after them is ignored. For example "0x1F" gives 1, then 31. Sixteen f's give all bits
  // set, which reads as -1 in int64. "0x" with no digit is an error.
  if (length >= 2 && text[0] == '0' && text[1] == 'x') {
    uint64_t bits = 0;
    size_t digits = 0;
    while (digits < 16 && 2 + digits < length && HexDigit(static_cast<uint8_t>(text[2 + digits])) >= 0) {
      bits = bits << 4 | static_cast<uint64_t>(HexDigit(static_cast<uint8_t>(text[2 + digits])));
      ++digits;
    }
    if (digits == 0) return BadNumberText();
    intValue = static_cast<int64_t>(bits);
  } else if (length > 0) {
    // Otherwise only digits, '-' and '.' may appear, and any '.' makes the value real. An empty
    // text pushes the integer 0.
    for (size_t at = 0; at < length; ++at) {
      char c = text[at];
      if (c == '.') {
        isInt = false;
      } else if ((c < '0' || c > '9') && c != '-') {
        return BadNumberText();
      }
    }
    if (isInt) {
      intValue = std::strtoll(text, nullptr, 10);
    } else {
      realValue = ParseClassicReal(text);
    }
  }
  // The text slot is popped and the number is pushed in its place.
  g_EvalDepth = top;
  return isInt ? PushIntValue(intValue) : PushRealValue(realValue);
}

}  // namespace eval_detail
