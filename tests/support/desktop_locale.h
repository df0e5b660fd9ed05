#pragma once
// A desktop in another language for the life of a test: one of the locales
// the build compiles for the tests (ORVANE_TEST_LOCALES, "de_DE.UTF-8" with
// its decimal comma, "ja_JP.UTF-8"), named in the environment as a desktop
// session names its language, so that a program started now or a toolkit
// started in this process takes it on. The environment and the C library's
// locale come back when it goes.
#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "support/environment_guard.h"

#ifndef ORVANE_TEST_LOCALES
#error "the tests' locales are compiled by the build (ORVANE_TEST_LOCALES)"
#endif

class DesktopLocale {
 public:
  explicit DesktopLocale(const std::string& name) {
    for (const auto& [variable, value] : Environment(name)) mEnvironment.Set(variable, value);
  }
  ~DesktopLocale() { std::setlocale(LC_ALL, "C"); }
  DesktopLocale(const DesktopLocale&) = delete;
  DesktopLocale& operator=(const DesktopLocale&) = delete;

  // The variables that name it (an empty LANGUAGE lets LC_ALL choose the
  // language of the texts).
  static std::vector<std::pair<std::string, std::string>> Environment(const std::string& name) {
    return {{"LOCPATH", ORVANE_TEST_LOCALES}, {"LANG", name}, {"LC_ALL", name}, {"LANGUAGE", ""}};
  }
  // The same as entries ("NAME=value") for a program started in it.
  static std::vector<std::string> ProgramEnvironment(const std::string& name) {
    std::vector<std::string> entries;
    for (const auto& [variable, value] : Environment(name)) entries.push_back(variable + "=" + value);
    return entries;
  }
  // Takes the locale on as a program's start does (a toolkit that starts in
  // this process after another one started does not do it again); false
  // when the C library does not know it.
  static bool TakeOn() { return std::setlocale(LC_ALL, "") != nullptr; }
  // The character this process writes a number's fraction after now.
  static std::string DecimalPoint() { return std::localeconv()->decimal_point; }

 private:
  EnvironmentGuard mEnvironment;
};
