// The unit of comparison: what the alignment pairs and every later stage
// counts in. A record of its own, so that the modules that only align,
// refine or list units need not see how Verilog is cut into them.
#pragma once

#include <cstdint>

namespace skein {

// One unit: a directive line, or a statement up to and including ";",
// "endmodule" or "endspecify" outside brackets (or its 401st token).
// Two units are equal when their token texts compare equal (sameText, in
// order); then their keys are equal too, but equal keys do not make equal
// units: a 64-bit hash has collisions, some easy to make, and a token text
// may itself hold the byte 0xFF. The key serves to align and to find
// candidates, and equality is confirmed on the texts. `off` is the first
// byte of its first token, where a scan for its tokens may start. For a
// plain-text unit `off` is the line's first byte and both lines are the
// line's number.
struct Unit {
  uint64_t key = 0;
  int64_t off = 0;
  uint32_t startLine = 0;  // the line where its first token starts
  uint32_t endLine = 0;    // the line of its last token (where it ends)
};

}  // namespace skein
