#pragma once
// Game file names: lower-casing and separators, Shift-JIS aware.
#include <string>
#include <string_view>

#include "core/sjis.h"

// ASCII A-Z become a-z in place; double-byte characters are stepped over and
// the scan stops at the terminator.
void LowerCaseName(char* name);
void LowerCaseName(std::string& name);
// Every "/" becomes "\" (trail bytes untouched).
void ReplaceSlashesWithBackslashes(std::string& name);
void ReplaceSlashesWithBackslashes(char* name);
// Every "\" becomes "/" (trail bytes untouched).
void ReplaceBackslashesWithSlashes(char* name);
// True when the last character is "\": the second byte of a double-byte
// character (0x5C in 表, ソ, 能) is part of that character, never a separator.
bool EndsWithBackslash(std::string_view name);
// Removes every "\" at the end, double-byte characters kept whole.
void StripTrailingBackslashes(std::string& name);
