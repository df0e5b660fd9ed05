/*
 * Saves each variable's first value, or its absence, before the guard changes it, and puts every
 * saved one back, set or unset, when the guard is destroyed.
 */
#include "support/environment_guard.h"

#include <cstdlib>

EnvironmentGuard::~EnvironmentGuard() {
  for (auto saved = mSaved.rbegin(); saved != mSaved.rend(); ++saved) {
    if (saved->second.has_value()) {
      setenv(saved->first.c_str(), saved->second->c_str(), 1);
    } else {
      unsetenv(saved->first.c_str());
    }
  }
}

void EnvironmentGuard::Remember(const std::string& name) {
  for (const auto& saved : mSaved) {
    // Only the first value is kept, so setting the same name twice still restores the value from
    // before the first change.
    if (saved.first == name) return;
  }
  const char* value = std::getenv(name.c_str());
  mSaved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

void EnvironmentGuard::Set(const std::string& name, const std::string& value) {
  Remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void EnvironmentGuard::Unset(const std::string& name) {
  Remember(name);
  unsetenv(name.c_str());
}
