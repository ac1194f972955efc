// Structural checks on one file: bracket balance, stray characters,
// module/primitive/specify nesting and statements that seem to lack their
// ";". They only report; they never change the file and never fail. The
// driver decides what the findings mean (warn, stop, or fall back to text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"

namespace skein {

// One finding, shown as "line %d: %s".
struct issue {
  int64_t Line = 0;
  std::string Msg{};
};

// "line N: MSG".
std::string toString(const issue& i);

// The findings of checkBrackets, checkChars, checkModules and
// checkStatements, in that order (not sorted by line). Reads f.Tokens and
// f.Units as the driver stored them (token units, possibly lower-cased,
// possibly with comment tokens). Each check is one linear pass with explicit
// stacks, so any nesting depth is safe. Empty when the file looks sound.
std::vector<issue> checkStructure(const File& f);

std::vector<issue> checkBrackets(const File& f);
std::vector<issue> checkChars(const File& f);
std::vector<issue> checkModules(const File& f);
std::vector<issue> checkStatements(const File& f);

// True when the first byte of `text` is '_', '$', an ASCII letter or a digit
// (so not a string, directive or escaped identifier); false for "".
bool isWord(std::string_view text);

}  // namespace skein
