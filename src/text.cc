/*
 * Makes one unit per line, keyed by a hash for quick matching; sameLine then settles equality on
 * the bytes, since different lines can share a key.
 */
#include "text.h"

#include "lexer.h"

namespace skein {

uint64_t hashLine(std::string_view line) { return fnvText(fnvBasis, line); }

std::vector<Unit> lineUnits(const File& f) {
  std::vector<Unit> units;
  units.reserve(static_cast<size_t>(lineCount(f)));
  for (int64_t k = 1; k <= lineCount(f); ++k) {
    const auto line = static_cast<uint32_t>(k);
    units.push_back(Unit{.key = hashLine(lineText(f, k)),
                         .off = lineStart(f, k),
                         .startLine = line,
                         .endLine = line});
  }
  return units;
}

// Looks up both texts by startLine alone, so each unit must come from the file passed beside it.
bool sameLine(const File& a, const Unit& x, const File& b, const Unit& y) {
  return lineText(a, x.startLine) == lineText(b, y.startLine);
}

}  // namespace skein
