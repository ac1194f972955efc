// Plain-text units: one unit per line, keyed by the line's bytes, for the
// classic line comparison (-a, or the driver's fallback on broken input).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "file.h"

namespace skein {

// FNV-1a of the line's bytes and then 0xFF: the key hashTokens gives a
// single token whose text is the whole line.
uint64_t hashString(std::string_view line);

// One unit per entry of f.Lines: StartLine = EndLine = k + 1, Tokens 1,
// TokStart = TokEnd = 0.
std::vector<Unit> lineUnitsOf(const File& f);

// Empties f.Tokens and replaces f.Units by lineUnitsOf(f). Idempotent.
void useTextMode(File& f);

}  // namespace skein
