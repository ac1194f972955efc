// Timings for the difference engine on generated inputs: the unit alignment
// on netlist-sized sequences with few changes, the line-level table of the
// refinement at sizes around its budget, and the pairing of moved blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compare.h"
#include "diff.h"
#include "file.h"
#include "moves.h"
#include "ops.h"
#include "refine.h"

namespace skein {
namespace {

// `n` units with distinct keys except every `repeatEvery`-th, which shares
// one key (as many identical statements do); b is a copy with `changes`
// scattered replacements, inserts and deletes.
void unitPair(int64_t n, int64_t changes, int64_t repeatEvery,
              std::vector<Unit>& a, std::vector<Unit>& b) {
  std::mt19937_64 rng(42);
  a.resize(n);
  for (int64_t i = 0; i < n; ++i) {
    a[i].key = repeatEvery > 0 && i % repeatEvery == 0 ? 1 : rng();
  }
  std::vector<int64_t> at(changes);
  for (int64_t& p : at) {
    p = static_cast<int64_t>(rng() % static_cast<uint64_t>(n));
  }
  std::sort(at.begin(), at.end());
  b.clear();
  b.reserve(n + changes);
  int64_t next = 0;
  for (int64_t k = 0; k < changes; ++k) {
    for (; next < at[k]; ++next) {
      b.push_back(a[next]);
    }
    switch (k % 3) {
      case 0:  // replaced
        b.push_back({.key = rng()});
        ++next;
        break;
      case 1:  // inserted
        b.push_back({.key = rng()});
        break;
      default:  // deleted
        ++next;
    }
  }
  for (; next < n; ++next) {
    b.push_back(a[next]);
  }
}

void BM_DiffUnits(benchmark::State& state) {
  std::vector<Unit> a;
  std::vector<Unit> b;
  unitPair(state.range(0), state.range(1), state.range(2), a, b);
  for (auto _ : state) {
    std::vector<Edit> es = alignUnits(a, b);
    benchmark::DoNotOptimize(es.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiffUnits)
    ->ArgNames({"units", "changes", "repeatEvery"})
    ->Args({2'000'000, 300, 0})
    ->Args({2'000'000, 300, 4})
    ->Args({2'000'000, 20'000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_CompareUnits(benchmark::State& state) {
  File fa;
  File fb;
  std::vector<Unit> ua;
  std::vector<Unit> ub;
  unitPair(state.range(0), state.range(1), 0, ua, ub);
  for (std::vector<Unit>* us : {&ua, &ub}) {
    for (int64_t i = 0; i < std::ssize(*us); ++i) {
      (*us)[i].startLine = (*us)[i].endLine = static_cast<uint32_t>(i + 1);
    }
  }
  for (auto _ : state) {
    std::vector<Op> ops = compareUnits(fa, ua, fb, ub, true, ScanOptions{});
    benchmark::DoNotOptimize(ops.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompareUnits)
    ->ArgNames({"units", "changes"})
    ->Args({2'000'000, 300})
    ->Unit(benchmark::kMillisecond);

// One statement over `lines` lines against the same statement with one more
// line, one token per line from a small set so the table has real work.
void BM_RefineTable(benchmark::State& state) {
  const int64_t na = state.range(0);
  const int64_t nb = na + 1;
  static const std::string texts[] = {"a", "b", "c", "d", "e"};
  std::mt19937 rng(7);
  LineKeys ka{.first = 1, .count = na};
  LineKeys kb{.first = 1, .count = nb};
  for (LineKeys* k : {&ka, &kb}) {
    for (int64_t l = 1; l <= k->count; ++l) {
      k->lines.push_back({l, texts[rng() % 5]});
    }
  }
  const int64_t cells = (na + 1) * (nb + 1);
  for (auto _ : state) {
    std::optional<std::vector<Op>> r = refinePair(ka, kb);
    benchmark::DoNotOptimize(r);
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["tableMB"] = static_cast<double>(cells) * 4 / (1 << 20);
  state.counters["refined"] = cells <= refineTableBudget ? 1 : 0;
}
// The largest line count n whose table, (n + 1) x (n + 2) counts, fits.
int64_t edgeLines() {
  int64_t n = 1;
  while ((n + 2) * (n + 3) <= refineTableBudget) {
    ++n;
  }
  return n;
}

BENCHMARK(BM_RefineTable)
    ->ArgName("lines")
    ->Apply([](benchmark::internal::Benchmark* b) {
      const int64_t edge = edgeLines();
      for (int64_t n : {edge / 4, edge / 2, edge, edge + 1, 20 * edge}) {
        b->Arg(n);
      }
    })
    ->Unit(benchmark::kMillisecond);

// One statement over `lines` lines against itself with two lines changed
// far apart: as many lines on both sides, so the offsets are compared
// first, and the table is built only to learn that the offsets list no
// more lines. Past the budget the offsets alone decide.
void BM_RefineEqualCounts(benchmark::State& state) {
  const int64_t n = state.range(0);
  static const std::string texts[] = {"a", "b", "c", "d", "e"};
  std::mt19937 rng(11);
  LineKeys ka{.first = 1, .count = n};
  for (int64_t l = 1; l <= n; ++l) {
    ka.lines.push_back({l, texts[rng() % 5]});
  }
  LineKeys kb = ka;
  // Chars, not one-letter literals: assigning those makes GCC 12 warn falsely
  // of an overlapping copy (GCC bug 105329).
  kb.lines[n / 4].key = 'x';
  kb.lines[3 * n / 4].key = 'y';
  for (auto _ : state) {
    std::optional<std::vector<Op>> r = refinePair(ka, kb);
    benchmark::DoNotOptimize(r);
  }
  state.counters["refinedByTable"] = overBudget(n, n) ? 0 : 1;
}
BENCHMARK(BM_RefineEqualCounts)
    ->ArgName("lines")
    ->Apply([](benchmark::internal::Benchmark* b) {
      const int64_t edge = edgeLines();
      for (int64_t n :
           {int64_t{20}, int64_t{200}, edge / 4, edge / 2, edge, edge + 2}) {
        b->Arg(n);
      }
    })
    ->Unit(benchmark::kMillisecond);

// The same fill-and-walk table without a budget, at sizes the refinement
// would refuse: what a larger budget would cost per pair.
void BM_TableBeyondBudget(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::mt19937_64 rng(9);
  std::vector<uint64_t> a(n);
  std::vector<uint64_t> b(n + 1);
  for (uint64_t& k : a) {
    k = rng() % 5;
  }
  for (uint64_t& k : b) {
    k = rng() % 5;
  }
  const auto same = [&](int64_t i, int64_t j) { return a[i] == b[j]; };
  for (auto _ : state) {
    const std::vector<int32_t> dp = lcsTable(n, n + 1, same);
    int64_t kept = 0;
    lcsWalk(
        n, n + 1, dp, same, [&](int64_t, int64_t) { ++kept; },
        [](int64_t, int64_t) {}, [](int64_t, int64_t) {});
    benchmark::DoNotOptimize(kept);
  }
  state.counters["cells"] = static_cast<double>((n + 1) * (n + 2));
}
BENCHMARK(BM_TableBeyondBudget)
    ->ArgName("lines")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(2894)
    ->Arg(4094)
    ->Arg(5790)
    ->Arg(8190)
    ->Unit(benchmark::kMillisecond);

// The pairing of moved statements: `n` removed units, cut into blocks of
// 1 to 500 that come back shuffled as `n` added units, keys unique except
// every `repeatEvery`-th (one key shared, as many identical statements).
// Time per unit must stay flat as n grows.
void BM_FindMoves(benchmark::State& state, int64_t repeatEvery) {
  const int64_t n = state.range(0);
  std::mt19937_64 rng(7);
  std::vector<Unit> a(n);
  for (int64_t i = 0; i < n; ++i) {
    a[i] = {.key = repeatEvery > 0 && i % repeatEvery == 0 ? 1 : rng(),
            .startLine = static_cast<uint32_t>(i + 1),
            .endLine = static_cast<uint32_t>(i + 1)};
  }
  std::vector<std::pair<int64_t, int64_t>> blocks;
  for (int64_t at = 0; at < n;) {
    const int64_t len = std::min<int64_t>(1 + rng() % 500, n - at);
    blocks.push_back({at, len});
    at += len;
  }
  std::shuffle(blocks.begin(), blocks.end(), rng);
  std::vector<Unit> b;
  b.reserve(n);
  for (const auto& [at, len] : blocks) {
    for (int64_t k = 0; k < len; ++k) {
      b.push_back(a[at + k]);
      b.back().startLine = b.back().endLine = static_cast<uint32_t>(b.size());
    }
  }
  // The first file's units all removed, the second's all added after them.
  const std::vector<Op> ops = {{OpKind::Delete, 1, n, 1, 0, {0, n}, {0, 0}},
                               {OpKind::Add, n + 1, 0, 1, n, {n, n}, {0, n}}};
  const SamePair same = [&](int64_t i, int64_t j) {
    return a[i].key == b[j].key;
  };
  const UnitWeight weight = [](int64_t, int64_t) { return int64_t{8}; };
  for (auto _ : state) {
    Moves m = findMoves(ops, a, b, same, weight);
    benchmark::DoNotOptimize(m.moves.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK_CAPTURE(BM_FindMoves, unique, 0)
    ->ArgName("units")
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindMoves, every3rdAlike, 3)
    ->ArgName("units")
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace skein
