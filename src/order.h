// The comparison that ignores order: each design unit of a file taken as a
// multiset of its items (see items.h), matched with the design unit of the
// same kind and name in the other file. Only counts count: an item is
// listed when it appears more often in one file than in the other, and
// then its surplus copies, the last ones in file order. Where exactly one
// item of a design unit goes and one comes with the same kind and name (an
// instance or a declared name), the two are one change. Such a listing is
// a report, not a patch: its changes stand in each file's line order, not
// in one order that both files share.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "hunks.h"
#include "items.h"
#include "lexer.h"
#include "ops.h"

namespace skein {

// Whether item x and item y, each of the first file or of the second
// (`xInB`, `yInB`), are the same when their keys are equal: the texts
// decide, as keys may collide.
using SameItem =
    std::function<bool(bool xInB, const Item& x, bool yInB, const Item& y)>;

// The listed items of a and b as changes: a deletion for each surplus item
// of a, an addition for each surplus item of b, a change for each pair of
// one removed and one added item of the same kind and name in the same
// design unit. A deletion's empty side names the line of b after which the
// nearest matched item before it stands (an addition's likewise in a), 0
// when there is none. The changes of a's items come in a's line order and
// those of b's items in b's line order, the two merged by their place in
// a. `unitsA` and `unitsB` hold the item indices. Empty exactly when every
// design unit holds the same items as many times in both files. Linear in
// the items, less sorting them by key.
// Design units match by kind and name as they compare under `opt`. With
// `joinRuns` (lines as items) listed items on lines that follow one another
// are one change, as a line listing shows them; otherwise only items that
// share a line are.
std::vector<Op> compareItems(const Items& a, const Items& b,
                             const SameItem& same, const ScanOptions& opt,
                             bool joinRuns = false);

// One unified or context hunk for each change of `ops` (as compareItems
// gives them), with up to `context` lines of its own file around it: a
// deletion's from a, an addition's from b, a change's from a before and
// after it. The hunks of a report may overlap and need not ascend.
std::vector<Hunk> reportHunks(const std::vector<Op>& ops, int64_t context,
                              const File& a, const File& b);

}  // namespace skein
