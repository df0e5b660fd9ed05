#include "core/number_text.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Made on first use and kept for the life of the process. Null only when
// the C library has no memory left for it: the thread's locale then stays.
locale_t ClassicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

ClassicNumbersScope::ClassicNumbersScope() : mPrevious(nullptr) {
  if (locale_t classic = ClassicLocale()) mPrevious = uselocale(classic);
}

ClassicNumbersScope::~ClassicNumbersScope() {
  if (mPrevious != nullptr) uselocale(static_cast<locale_t>(mPrevious));
}

int FormatClassic(char* out, size_t size, const char* format, ...) {
  ClassicNumbersScope classic;
  va_list arguments;
  va_start(arguments, format);
  int written = std::vsnprintf(out, size, format, arguments);
  va_end(arguments);
  return written;
}

double ParseClassicReal(const char* text, char** end) {
  locale_t classic = ClassicLocale();
  return classic != nullptr ? strtod_l(text, end, classic) : std::strtod(text, end);
}
