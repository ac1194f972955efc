/*
 * Derives a change's kind from its two line counts.
 */
#include "ops.h"

namespace skein {

OpKind opKind(int64_t ac, int64_t bc) {
  if (ac > 0 && bc > 0) {
    return OpKind::Change;
  }
  // Two zero counts also give Add.
  return ac > 0 ? OpKind::Delete : OpKind::Add;
}

}  // namespace skein
