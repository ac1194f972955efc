// The driver: parses the command line, loads both inputs, scans them (units
// and structural checks in one pass each, the two files on two cores),
// chooses statement or plain-text comparison, composes the comparison
// stages (align, refine, merge), renders, and picks the exit status (0
// same, 1 different, 2 trouble). The only code that writes to standard
// output or standard error or reads standard input.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "file.h"
#include "lexer.h"
#include "ops.h"

namespace skein {

// Runs skein once on `args` (without the program name) and returns the exit
// status. Everything written is flushed before it returns.
int run(const std::vector<std::string>& args);

// The findings of one input, under its path (never its label).
// Groups cut short at the scan are written by checking the file again.
struct NamedIssues {
  const File* file = nullptr;
  std::vector<Issue> issues{};
  std::array<bool, checkGroups> truncated{};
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

// The changes from a to b, given each file's units: the alignment, then each
// run of changes narrowed to changed lines where it pairs up (statement
// mode only), then changes that share a line joined. Empty exactly when the
// two key sequences are equal.
std::vector<Op> compareUnits(const File& a, const std::vector<Unit>& ua,
                             const File& b, const std::vector<Unit>& ub,
                             bool textMode, const ScanOptions& opt);

}  // namespace skein
