#pragma once
// When each step of start-up and shutdown began, noted through the shell's
// step hook while one of these lives. A test times a wait of the engine
// between the steps around it, away from the other steps, which a loaded
// machine may stretch far.
#include <chrono>
#include <map>
#include <string>

class ShellStepTimes {
 public:
  using Clock = std::chrono::steady_clock;

  ShellStepTimes();
  ~ShellStepTimes();
  ShellStepTimes(const ShellStepTimes&) = delete;
  ShellStepTimes& operator=(const ShellStepTimes&) = delete;

  // When the step (by its name) first began; Clock's epoch when it never
  // did.
  Clock::time_point Began(const std::string& step) const;
  bool Reached(const std::string& step) const { return mBegan.count(step) != 0; }

 private:
  static void Note(const char* step);

  std::map<std::string, Clock::time_point> mBegan;
};
