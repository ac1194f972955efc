// The driver: parses the command line, turns it into each stage's
// options, loads both inputs, has them compared, reports the findings,
// decides what they mean for the run (--check, --strict, the fallback to
// plain text), renders, and picks the exit status (0 same, 1 different, 2
// trouble). With -r it compares each pair the walk of two directories
// finds the same way. The only code that writes to standard output or
// standard error, or reads standard input or the environment.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "file.h"
#include "format.h"
#include "lexer.h"
#include "verilog.h"

namespace skein {

// Runs skein once on `args` (without the program name) and returns the exit
// status. Everything written is flushed before it returns.
int run(const std::vector<std::string>& args);

// The findings of one input's scan, under its path (never its label).
// Groups cut short at the scan are written by checking the file again.
struct NamedIssues {
  const File* file = nullptr;
  const Scan* scan = nullptr;
};

// Writes one "skein: warning: PATH: line N: MSG\n" per finding to `w`, in
// order, in blocks of bounded size: a broken file can hold millions of
// findings, and a group cut short at the scan is checked again and written
// as it is found.
void reportIssues(std::FILE* w, const std::vector<NamedIssues>& all,
                  const ScanOptions& opt);

// labels[i] when present and not empty, else `path`.
std::string label(const std::string& path,
                  const std::vector<std::string>& labels, size_t i);

// The colour of the listing for --color=`choice`: Auto colours exactly when
// standard output is a `terminal` and `noColor` (the NO_COLOR variable, null
// when unset) is null or empty. Always and Never ignore the rest.
Color listingColor(ColorChoice choice, bool terminal, const char* noColor);

}  // namespace skein
