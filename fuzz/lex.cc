// One input through the Verilog-aware stages: the token cursor with and
// without comments, the scan into units and findings (with plain options
// and with options chosen by the first byte), re-scans from every unit and
// the finding texts. The properties are in properties.h.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bad = skein::fuzz::lexFaults(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!bad.empty()) {
    // libFuzzer takes the abort for a crash and keeps the input.
    std::fprintf(stderr, "broken property: %s\n", bad.c_str());
    std::abort();
  }
  return 0;
}
