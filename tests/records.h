// Small builders the module tests share, so that a table of expected
// records reads as a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ops.h"
#include "refine.h"

namespace skein {

// An Op from its letter ('a', 'd', 'c') and its four numbers.
inline Op op(char kind, int64_t a1, int64_t ac, int64_t b1, int64_t bc) {
  return Op{.kind = static_cast<OpKind>(kind),
            .a1 = a1,
            .ac = ac,
            .b1 = b1,
            .bc = bc};
}

// Every line's key of `k`, "" for the lines it does not list.
inline std::vector<std::string> allKeys(const LineKeys& k) {
  std::vector<std::string> out(k.count);
  for (const KeyedLine& l : k.lines) {
    out[l.line - k.first] = l.key;
  }
  return out;
}

}  // namespace skein
