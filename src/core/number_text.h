#pragma once
// Numbers written into text and read back from it in the form scripts use:
// the C runtime's "C" locale, a point before the fraction. The process's
// locale may be the desktop's (the toolkit that shows the dialogs takes it
// over for the whole process when it starts), and a decimal comma there
// must never reach a script's texts.
#include <cstddef>

// snprintf in the "C" locale, whatever locale the process or the calling
// thread has.
int FormatClassic(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// strtod in the "C" locale.
double ParseClassicReal(const char* text, char** end = nullptr);

// Keeps the calling thread in the "C" locale while it lives (for formats
// built at run time).
class ClassicNumbersScope {
 public:
  ClassicNumbersScope();
  ~ClassicNumbersScope();
  ClassicNumbersScope(const ClassicNumbersScope&) = delete;
  ClassicNumbersScope& operator=(const ClassicNumbersScope&) = delete;

 private:
  void* mPrevious;
};
