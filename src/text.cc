#include "text.h"

namespace skein {

uint64_t hashString(std::string_view line) { return fnvText(fnvBasis, line); }

std::vector<Unit> lineUnitsOf(const File& f) {
  std::vector<Unit> units;
  units.reserve(f.Lines.size());
  for (int64_t k = 0; k < std::ssize(f.Lines); ++k) {
    units.push_back(Unit{.key = hashString(f.Lines[k]),
                         .StartLine = k + 1,
                         .EndLine = k + 1,
                         .Tokens = 1});
  }
  return units;
}

void useTextMode(File& f) {
  // Swapped out rather than cleared so that the token storage, the largest
  // thing a big input holds, is given back: nothing reads tokens in text
  // mode.
  std::vector<tok>().swap(f.Tokens);
  f.Units = lineUnitsOf(f);
}

}  // namespace skein
