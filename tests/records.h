// Small builders and views the module tests share, so that a table of
// expected records reads as a table and no test file defines its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diff.h"
#include "file.h"
#include "format.h"
#include "hunks.h"
#include "lexer.h"
#include "ops.h"
#include "refine.h"
#include "verilog.h"

namespace skein {

// An Op from its letter ('a', 'd', 'c') and its four numbers.
inline Op op(char kind, int64_t a1, int64_t ac, int64_t b1, int64_t bc) {
  return Op{.kind = static_cast<OpKind>(kind),
            .a1 = a1,
            .ac = ac,
            .b1 = b1,
            .bc = bc};
}

// Every line's key of `k`, "" for the lines it does not list.
inline std::vector<std::string> allKeys(const LineKeys& k) {
  std::vector<std::string> out(k.count);
  for (const KeyedLine& l : k.lines) {
    out[l.line - k.first] = l.key;
  }
  return out;
}

// An Op as "c{a1,ac,b1,bc}", so a failure shows it without operators on it.
inline std::string show(const Op& o) {
  return std::string(1, static_cast<char>(o.kind)) + "{" +
         std::to_string(o.a1) + "," + std::to_string(o.ac) + "," +
         std::to_string(o.b1) + "," + std::to_string(o.bc) + "}";
}

// An Edit as "e{a1,a2,b1,b2}".
inline std::string show(const Edit& e) {
  return std::string(1, static_cast<char>(e.kind)) + "{" +
         std::to_string(e.a1) + "," + std::to_string(e.a2) + "," +
         std::to_string(e.b1) + "," + std::to_string(e.b2) + "}";
}

// Each record of `v` as show gives it.
template <typename T>
std::vector<std::string> show(const std::vector<T>& v) {
  std::vector<std::string> out;
  for (const T& x : v) {
    out.push_back(show(x));
  }
  return out;
}

// A loaded file holding `src` (a File cannot move, so it lives on the heap).
inline std::unique_ptr<File> fileOf(std::string_view src) {
  auto f = std::make_unique<File>();
  setText(*f, std::string(src));
  return f;
}

// The same under `path`, the name its findings and errors carry.
inline std::unique_ptr<File> fileOf(std::string path, std::string_view src) {
  std::unique_ptr<File> f = fileOf(src);
  f->path = std::move(path);
  return f;
}

// The units of `f` under `opt`, which must scan.
inline std::vector<Unit> unitsOf(const File& f, const ScanOptions& opt) {
  Result<Scan> r = scanFile(f, opt, true, false);
  EXPECT_FALSE(r.err) << r.err->msg;
  return r.value.units;
}

// `n` copies of `piece`.
inline std::string rep(int n, std::string_view piece) {
  std::string s;
  for (int k = 0; k < n; ++k) s += piece;
  return s;
}

// A caller's change to the units a scan made, for fields no scan makes.
using UnitEdit = void (*)(std::vector<Unit>&);

// Inputs mixing every token class, for the whole-sequence properties.
inline std::vector<std::string> variedInputs() {
  using namespace std::literals;
  std::vector<std::string> in = {
      "module top (a, b);\n  input a; // in\r\n  output [3:0] b;\n"
      "  /* multi\n     line */ assign b = {4{a}} + 4'hF;\n"
      "  initial $display(\"x=%d\\n\", a);\nendmodule\n",
      "`timescale 1ns/1ps\n`define W 8\nmodule n (\\y[0] , a);\n"
      "  NAND2X1 U1 ( .A(n1), .B(\\bus[3] ), .Y(n3) );  // g  \n"
      "  DFF \\q_reg[0] ( .D(d), .CK(clk) );\nendmodule",
      "\xEF\xBB\xBFx\xC3\xA9\xFF\x00\x7F;\v\f\"\xC3\n\"/**/\xE2\x80\xA8"s,
  };
  // Random concatenations of fragments that start, end or straddle tokens.
  const std::string_view pieces[] = {
      "a",         "_b$",        "7",
      "'h",        ".",          "\\",
      "`",         "\"",         "\\\"",
      "/",         "*",          "//",
      "/*",        "*/",         " ",
      "\t",        "\n",         "\r\n",
      ";",         "(",          ")",
      "[",         "]",          "{",
      "}",         "\f",         "\xC3\xA9",
      "\xFF",      "\xC2\xA0",   "\0"sv,
      "endmodule", "endspecify", "x \xE3\x80\x80",
  };
  std::mt19937 rng(12345);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int k = 0; k < 60; ++k) {
    std::string s;
    for (int m = 0; m < 200; ++m) s += pieces[pick(rng)];
    in.push_back(s);
  }
  return in;
}

// Fills f as the driver would: src holds the lines, each ended by a line
// feed, and the line index is built from it.
inline void fill(File& f, const std::vector<std::string>& ls) {
  std::string bytes;
  for (const std::string& l : ls) {
    bytes += l;
    bytes += '\n';
  }
  setText(f, std::move(bytes));
}

// Options for listing mode `m` with `context` lines around each change.
inline FormatOptions mode(OutputMode m, int64_t context = 3) {
  return FormatOptions{.mode = m, .context = context};
}

// The heading a unified hunk starting at `first` shows: the last of the
// module lines at or above it.
inline std::string nearest(const File& f, int64_t first) {
  const std::vector<Heading> hs = moduleHeadings(f, first);
  return hs.empty() ? "" : hs.back().text;
}

// The hunks the planner makes where the files agree line for line around
// every change: changes at most 2 * ctx unchanged lines apart (in both
// files) share a hunk, spans widen by ctx within the files, and the lines
// between changes are context. Rendering and headings are what the tests
// that use it check; the planning has tests of its own.
inline std::vector<Hunk> classicHunks(const std::vector<Op>& ops, int64_t ctx,
                                      int64_t nA, int64_t nB) {
  std::vector<Hunk> hs;
  ctx = std::min(ctx, std::numeric_limits<int64_t>::max() / 4);
  for (size_t i = 0; i < ops.size();) {
    size_t j = i + 1;
    while (j < ops.size() &&
           ops[j].a1 - (ops[j - 1].a1 + ops[j - 1].ac) <= 2 * ctx &&
           ops[j].b1 - (ops[j - 1].b1 + ops[j - 1].bc) <= 2 * ctx) {
      ++j;
    }
    Hunk h{.a1 = std::max<int64_t>(ops[i].a1 - ctx, 1),
           .b1 = std::max<int64_t>(ops[i].b1 - ctx, 1)};
    const int64_t aEnd = std::min(ops[j - 1].a1 + ops[j - 1].ac - 1 + ctx, nA);
    const int64_t bEnd = std::min(ops[j - 1].b1 + ops[j - 1].bc - 1 + ctx, nB);
    h.ac = std::max<int64_t>(aEnd - h.a1 + 1, 0);
    h.bc = std::max<int64_t>(bEnd - h.b1 + 1, 0);
    int64_t at = h.a1;
    for (size_t k = i; k < j; ++k) {
      const int64_t gap = std::max<int64_t>(ops[k].a1 - at, 0);
      if (gap > 0) h.body.push_back({true, gap, gap});
      h.body.push_back({false, ops[k].ac, ops[k].bc});
      at = ops[k].a1 + ops[k].ac;
    }
    if (aEnd + 1 > at) h.body.push_back({true, aEnd + 1 - at, aEnd + 1 - at});
    hs.push_back(std::move(h));
    i = j;
  }
  return hs;
}

// The texts after the second "@@" of every hunk header of a unified listing.
inline std::vector<std::string> headerContexts(const std::string& out) {
  std::vector<std::string> got;
  for (size_t at = out.find("\n@@ "); at != std::string::npos;
       at = out.find("\n@@ ", at + 1)) {
    const size_t close = out.find(" @@", at + 4);
    const size_t eol = out.find('\n', close);
    got.push_back(close + 3 == eol ? ""
                                   : out.substr(close + 4, eol - close - 4));
  }
  return got;
}

}  // namespace skein
