#include "shares.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace skein {
namespace {

// forEachRange covers [0, count) once: every index in exactly one share,
// each share [first, end) no longer than `per` and starting at a multiple
// of it.
TEST(Shares, RangesCoverEachIndexOnce) {
  struct Case {
    size_t count;
    size_t per;
  };
  const Case cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 4}, {12, 4}, {1000, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " by " + std::to_string(c.per));
    const auto seen = std::make_unique<std::atomic<int>[]>(c.count + 1);
    std::atomic<bool> badShare{false};
    forEachRange(c.count, c.per, [&](size_t first, size_t end) {
      if (first % c.per != 0 || end <= first || end - first > c.per ||
          end > c.count) {
        badShare = true;
      }
      for (size_t k = first; k < end && k < c.count; ++k) ++seen[k];
    });
    EXPECT_FALSE(badShare);
    for (size_t k = 0; k < c.count; ++k) EXPECT_EQ(seen[k], 1) << k;
  }
}

}  // namespace
}  // namespace skein
