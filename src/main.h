// The driver: parses the command line, loads both inputs, scans them (units
// and structural checks in one pass each, the two files on two cores),
// chooses statement or plain-text comparison, composes the comparison
// stages (align, refine, merge), renders, and picks the exit status (0
// same, 1 different, 2 trouble). With -r it walks two directories and
// compares each pair of files the same way. The only code that writes to
// standard output or standard error, reads standard input or the
// environment, or looks at directories.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "check.h"
#include "file.h"
#include "format.h"
#include "hunks.h"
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

// The unified or context hunks of `ops` (from compareUnits on the same
// units) with `context` lines around changes: classic where that is a
// patch, else cut where the files agree, as plain text or as Verilog.
std::vector<Hunk> planListing(const File& a, const std::vector<Unit>& ua,
                              const File& b, const std::vector<Unit>& ub,
                              const std::vector<Op>& ops, int64_t context,
                              bool textMode);

// The changes from a to b, given each file's units: the alignment by key,
// its equal pairs confirmed by their texts (sameUnit, or sameLine in
// plain-text mode), then each run of changes narrowed to changed lines
// where it pairs up (statement mode only), then changes that share a line
// joined. Empty exactly when the two unit sequences compare equal pair by
// pair.
std::vector<Op> compareUnits(const File& a, const std::vector<Unit>& ua,
                             const File& b, const std::vector<Unit>& ub,
                             bool textMode, const ScanOptions& opt);

// The colour of the listing for --color=`choice`: Auto colours exactly when
// standard output is a `terminal` and `noColor` (the NO_COLOR variable, null
// when unset) is null or empty. Always and Never ignore the rest.
Color listingColor(ColorChoice choice, bool terminal, const char* noColor);

// `dir` and `rel` joined by one '/' ("a" and "x.v" or "a/" and "x.v" give
// "a/x.v"); `dir` alone when `rel` is empty.
std::string joinPath(const std::string& dir, const std::string& rel);

// One step of a recursive comparison.
enum class TreeEntryKind {
  Pair,       // a file on both sides: compare them
  OnlyLeft,   // a file or directory in the left tree only (not entered)
  OnlyRight,  // likewise in the right tree only
  LeftDir,    // a directory on the left, something else on the right
  RightDir,   // the reverse
  Trouble,    // a directory that cannot be listed; `msg` says why
};

struct TreeEntry {
  TreeEntryKind kind = TreeEntryKind::Pair;
  std::string dir{};   // the directory holding it, relative to both roots
  std::string name{};  // its name in `dir`
  std::string msg{};   // Trouble: the message, without "skein: "
};

// Pairs the entries of the directories `left` and `right` by relative
// path: each directory's entries in byte order of their names, and a
// directory on both sides entered at its place, so the result is in walk
// order. Directories are told apart from files by following symbolic
// links. An unreadable directory is a Trouble entry ("open PATH: reason"),
// and so is a pair of directories met again below itself through links
// ("PATH: directory loop, not entered"); the walk goes on after either.
// Nothing is printed and no file is opened.
std::vector<TreeEntry> pairTrees(const std::string& left,
                                 const std::string& right);

}  // namespace skein
