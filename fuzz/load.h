// What the fuzz targets share: a File built from bytes in memory, the way
// the driver's loadFile builds one from a file, and the stop on a broken
// invariant.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "args.h"
#include "file.h"
#include "lexer.h"
#include "main.h"

namespace skein::fuzz {

// Fills `f` from `bytes` as loadFile does after reading: lines, tokens
// (comments kept under cfg.ShowComments, texts lower-cased under
// cfg.IgnoreCase) and units. False when the lexer rejects the input, where
// the driver would stop with an error.
inline bool fill(File& f, std::string_view bytes, const Config& cfg,
                 std::string path) {
  f.Path = std::move(path);
  f.Src = std::string(bytes);
  f.Lines = splitLines(f.Src);
  Result<std::vector<tok>> toks = tokenize(f.Src, cfg.ShowComments);
  if (toks.err) return false;
  f.Tokens = std::move(toks.value);
  if (cfg.IgnoreCase) lowerTokens(f);
  f.Units = splitUnits(f.Tokens);
  return true;
}

// Stops the run when `ok` is false. libFuzzer takes the abort for a crash
// and saves the input; `what` names the invariant in its log.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

}  // namespace skein::fuzz
