/*
 * Checks two file classifiers against tables of inputs and wanted answers: one judges by the
 * ending of a name, the other by a NUL near the start of the bytes. Each loop traces the row's
 * name, so a failure says which row broke while the later rows still run.
 */
#include "classify.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace skein {
namespace {

using namespace std::string_view_literals;

TEST(Classify, VerilogNames) {
  struct Case {
    std::string_view name;
    // Endings added to the built-in ones, written without the leading dot; one may hold a dot
    // itself, as "sv.in" does.
    std::vector<std::string> extra;
    bool want;
  };
  const Case cases[] = {
      {"fifo.v", {}, true},
      {"fifo.sv", {}, true},
      {"defs.svh", {}, true},
      {"defs.vh", {}, true},
      {"top.vg", {}, true},
      {"top.vo", {}, true},
      {"top.vm", {}, true},
      {"cells.vlib", {}, true},
      {"bus.svi", {}, true},
      {"ip.vp", {}, true},
      {"ip.svp", {}, true},
      {"FIFO.V", {}, true},  // any case
      {"Fifo.Sv", {}, true},
      {".v", {}, true},
      {"v", {}, false},  // no dot
      {"fifov", {}, false},
      {"fifo.v.orig", {}, false},  // the last ending counts
      {"fifo.vhd", {}, false},
      {"fifo.svhx", {}, false},
      {"Makefile", {}, false},
      {"", {}, false},
      {"tb.vt", {}, false},
      {"tb.vt", {"vt"}, true},
      {"tb.VT", {"vt"}, true},
      {"tb.vt", {"t"}, false},  // a whole ending after a dot
      {"x.sv.in", {"sv.in"}, true},
      {"x.in", {"sv.in"}, false},
      {"fifo.v", {"vt"}, true},  // the built-in ones stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isVerilogName(c.name, c.extra), c.want);
  }
}

TEST(Classify, BinaryByAnEarlyNul) {
  const std::string text(binaryProbe + 10, 'a');
  std::string lastProbed = text;
  // Index binaryProbe - 1 is the last byte examined and index binaryProbe the first ignored, so an
  // off-by-one in either direction fails a row.
  lastProbed[binaryProbe - 1] = '\0';
  std::string pastProbe = text;
  pastProbe[binaryProbe] = '\0';
  struct Case {
    std::string_view name;
    std::string_view bytes;
    bool want;
  };
  // The NUL rows need the sv suffix: "\0abc"sv keeps four bytes, while a plain literal would end
  // at its first NUL and give an empty view.
  const Case cases[] = {
      {"empty", "", false},
      {"text", text, false},
      {"utf-8 and latin-1", "caf\xC3\xA9 caf\xE9\n", false},
      {"nul first", "\0abc"sv, true},
      {"nul alone", "\0"sv, true},
      {"nul last of a short file", "abc\0"sv, true},
      {"nul in the last byte probed", lastProbed, true},
      {"nul past the probe", pastProbe, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(looksBinary(c.bytes), c.want);
  }
}

}  // namespace
}  // namespace skein
