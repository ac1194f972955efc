// Work cut into shares and run on every core. The comparison's passes over
// large inputs (confirming equal units, narrowing changed runs, counting
// the alignment's keys) each split into independent shares whose results
// are joined in order, so the result never depends on how many cores ran
// them or in which order the shares finished. Knows nothing of Verilog or
// of what a share does.
#pragma once

#include <cstddef>
#include <functional>

namespace skein {

// The number of threads forEachShare runs at most: the cores this process
// may run on (fewer than the machine has under a CPU affinity mask or
// cpuset), at least 1.
size_t shareThreads();

// Calls work(k) for each k from 0 to shares - 1, on as many threads as
// there are cores (no more than shares), each thread taking the next share
// as it comes free, so that a slower core takes fewer. Returns when every
// share is done. Running out of memory on a thread must not throw there:
// the shares not yet taken are skipped and std::bad_alloc is thrown again
// here, where the caller meets it as on one thread.
void forEachShare(size_t shares, const std::function<void(size_t)>& work);

// work(first, end) for each share [first, end) of [0, count) cut every
// `per` indices (per > 0; the last share may hold fewer), through
// forEachShare when there are two shares or more, else on the calling thread
// alone, where a small input pays for no thread.
void forEachRange(size_t count, size_t per,
                  const std::function<void(size_t, size_t)>& work);

}  // namespace skein
