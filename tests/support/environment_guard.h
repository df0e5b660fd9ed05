#pragma once
// Environment variables changed for the life of a test: the values (or their
// absence) the process had come back when the guard goes, so a later test in
// the same process does not run under another test's settings.
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EnvironmentGuard {
 public:
  EnvironmentGuard() = default;
  ~EnvironmentGuard();
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void Remember(const std::string& name);
  // The first value each name had, in the order they were first changed.
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
