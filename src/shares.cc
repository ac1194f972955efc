/*
 * Hands out share numbers from one atomic counter to a pool of threads and the calling thread, and
 * cuts index ranges into such shares.
 */
#include "shares.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace skein {

size_t shareThreads() {
  // Read once: a process is seldom moved to other cores while it runs, and
  // the passes ask before each.
  static const size_t n = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
      return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
    }
    // Reached when the affinity call fails; hardware_concurrency may return 0, hence the floor of
    // 1.
    return static_cast<size_t>(
        std::max(1U, std::thread::hardware_concurrency()));
  }();
  return n;
}

void forEachShare(size_t shares, const std::function<void(size_t)>& work) {
  const size_t threads = std::min(shares, shareThreads());
  std::atomic<size_t> taken{0};
  std::atomic<bool> failed{false};
  const auto run = [&] {
    try {
      for (size_t k; (k = taken.fetch_add(1)) < shares;) work(k);
    } catch (const std::bad_alloc&) {
      failed = true;
      // Moves the counter to the end, so the next fetch_add on any thread yields no valid share;
      // shares already running are not interrupted.
      taken = shares;
    }
  };
  std::vector<std::thread> pool;
  for (size_t k = 1; k < threads; ++k) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  if (failed) throw std::bad_alloc();
}

void forEachRange(size_t count, size_t per,
                  const std::function<void(size_t, size_t)>& work) {
  if (count <= per) {
    if (count > 0) work(0, count);
    return;
  }
  // The division rounds up: count 10 and per 4 give 3 shares, [0, 4), [4, 8) and [8, 10).
  forEachShare((count + per - 1) / per, [&](size_t k) {
    work(k * per, std::min(count, (k + 1) * per));
  });
}

}  // namespace skein
