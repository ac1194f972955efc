// The walk of two directory trees side by side for a recursive
// comparison: which names pair up, which are on one side only, and which
// directories cannot be listed. It lists directories and follows links to
// tell directories from files, but opens no file and prints nothing: the
// driver compares the pairs and writes what the walk found.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace skein {

// Whether `path` names a directory, following symbolic links; false when
// it cannot be told.
bool isDirectory(const std::string& path);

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

// What the walk leaves out and how it treats one-sided entries.
struct WalkOptions {
  // Shell patterns (fnmatch, no flags: '*' matches a leading dot, '\\'
  // quotes) matched against the base name of every entry below the two
  // roots (the roots themselves are never matched): a file or directory
  // whose name matches one is skipped on both sides, as if it were not
  // there.
  std::vector<std::string> excludes{};
  // An entry on one side only faces an absent one: a file is a Pair (its
  // missing side is for the caller to read as empty), a directory is
  // entered, its entries all one-sided in turn. No OnlyLeft or OnlyRight
  // entry is made.
  bool newFile = false;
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
                                 const std::string& right,
                                 const WalkOptions& opt = {});

// pairTrees, each entry handed to `visit` as soon as it is found, in the
// same order, so that pairs may be compared while the walk goes on.
void visitTrees(const std::string& left, const std::string& right,
                const WalkOptions& opt,
                const std::function<void(TreeEntry)>& visit);

}  // namespace skein
