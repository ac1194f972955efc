// Plain-text units: one unit per line, keyed by the line's bytes, for the
// classic line comparison (-a, or the driver's fallback on broken input).
// Two lines compare equal when their bytes are the same; equal keys only
// say that they may.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "file.h"
#include "unit.h"

namespace skein {

// FNV-1a of the line's bytes and then 0xFF: the key a single token whose
// text is the whole line gets.
uint64_t hashLine(std::string_view line);

// One unit per line of f, keyed by lineText: white space, comments and case
// all count. Unit k covers line k + 1 alone.
std::vector<Unit> lineUnits(const File& f);

// Whether line unit x of a and line unit y of b compare equal: the same
// lineText, whatever their keys.
bool sameLine(const File& a, const Unit& x, const File& b, const Unit& y);

}  // namespace skein
