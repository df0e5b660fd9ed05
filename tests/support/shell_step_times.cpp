#include "support/shell_step_times.h"

#include "shell/startup.h"

namespace {
// The hook takes no context: one set of times at once.
ShellStepTimes* g_noting = nullptr;
}  // namespace

ShellStepTimes::ShellStepTimes() {
  g_noting = this;
  SetShellStepHook(Note);
}

ShellStepTimes::~ShellStepTimes() {
  SetShellStepHook(nullptr);
  g_noting = nullptr;
}

ShellStepTimes::Clock::time_point ShellStepTimes::Began(const std::string& step) const {
  auto found = mBegan.find(step);
  return found != mBegan.end() ? found->second : Clock::time_point{};
}

void ShellStepTimes::Note(const char* step) {
  if (g_noting != nullptr) g_noting->mBegan.emplace(step, Clock::now());
}
