// Two inputs and a few options through the whole comparison as the driver
// runs it: scans, the change list, the hunk plan and all four listings,
// each read back, with the hunks they list applied to the first file and
// the result compared with the second. Input layout and properties are in
// properties.h.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bad = skein::fuzz::diffFaults(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!bad.empty()) {
    // libFuzzer takes the abort for a crash and keeps the input.
    std::fprintf(stderr, "broken property: %s\n", bad.c_str());
    std::abort();
  }
  return 0;
}
