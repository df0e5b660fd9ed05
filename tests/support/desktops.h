#pragma once
// The desktops the window tests run on, as parameters: the private X server
// bare, and the same server under openbox.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct Desktop {
  const char* mName;
  bool mWindowManager;
};

inline void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.mName; }

inline std::string DesktopName(const testing::TestParamInfo<Desktop>& info) { return info.param.mName; }

inline constexpr Desktop kDesktops[] = {{"Bare", false}, {"Openbox", true}};
