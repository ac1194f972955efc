// The four output formats. Each renderer appends the whole listing to one
// std::string, fetching line texts from File::Lines through lineOf on demand;
// nothing is written anywhere here. Formats see lines and ops only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "diff.h"
#include "file.h"

namespace skein {

// Line n of f (1-based) without one trailing carriage return; "" outside
// the file. Views f.Src.
std::string_view lineOf(const File& f, int64_t n);

// "start,end" when count > 1, else "start".
std::string rangeText(int64_t start, int64_t count);

// The listing of `ops` in the format cfg.Mode names ("unified", "context",
// "side", anything else normal). `la` and `lb` label the files in the
// unified and context headers.
std::string render(const Config& cfg, const File& a, const File& b,
                   const std::vector<Op>& ops, std::string_view la,
                   std::string_view lb);

void renderNormal(std::string& sb, const Config& cfg, const File& a,
                  const File& b, const std::vector<Op>& ops);

// A group of nearby ops with its line spans (context included) in both
// files; ops is never empty.
struct hunk {
  int64_t a1 = 0;
  int64_t ac = 0;
  int64_t b1 = 0;
  int64_t bc = 0;
  std::vector<Op> ops{};
};

// Groups ops whose gaps in both files are at most 2 * ctx unchanged lines,
// with spans widened by ctx and clamped to [1, nA] and [1, nB].
std::vector<hunk> groupHunksSized(const std::vector<Op>& ops, int64_t ctx,
                                  int64_t nA, int64_t nB);

// The nearest line at or above `firstLine` of f that, trimmed of Unicode
// white space, begins with "module " or "macro ", cut to 48 bytes plus
// "..." when longer; "" when none.
std::string hunkContext(const File& f, int64_t firstLine);

void renderUnified(std::string& sb, const Config& cfg, const File& a,
                   const File& b, const std::vector<Op>& ops,
                   std::string_view la, std::string_view lb);
void renderContext(std::string& sb, const Config& cfg, const File& a,
                   const File& b, const std::vector<Op>& ops,
                   std::string_view la, std::string_view lb);
void renderSide(std::string& sb, const Config& cfg, const File& a,
                const File& b, const std::vector<Op>& ops);

// `s` with tabs expanded to stops every 8 characters; unchanged, byte for
// byte, when it holds no tab, otherwise each invalid UTF-8 byte becomes
// U+FFFD.
std::string expandTabs(std::string_view s);

// `s` cut to at most `w` bytes (possibly inside a character).
std::string_view clip(std::string_view s, int64_t w);

// `s` followed by spaces up to `w` bytes.
std::string pad(std::string_view s, int64_t w);

}  // namespace skein
