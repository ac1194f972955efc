// Small builders and views the module tests share, so that a table of
// expected records reads as a table and no test file defines its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diff.h"
#include "file.h"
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
  f->src = src;
  indexLines(*f);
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

}  // namespace skein
