/*
 * Builds small directory trees under the temp directory, walks them with pairTrees and compares
 * the outcome as text. show flattens the returned entries to one line each, so a single string
 * comparison covers kind, path and order together. Each tree test has its own root, named with the
 * process id so that concurrent runs don't share files, and clears it before building and after
 * checking.
 */
#include "walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace skein {
namespace {

TEST(Walk, JoinPath) {
  EXPECT_EQ(joinPath("a", "x.v"), "a/x.v");
  EXPECT_EQ(joinPath("a/", "x.v"), "a/x.v");
  // An empty name adds no slash, so the directory comes back as it was given.
  EXPECT_EQ(joinPath("a", ""), "a");
  EXPECT_EQ(joinPath("", "x.v"), "x.v");
  EXPECT_EQ(joinPath("/", "x.v"), "/x.v");
}

std::string show(const std::vector<TreeEntry>& es) {
  std::string out;
  for (const TreeEntry& e : es) {
    switch (e.kind) {
      case TreeEntryKind::Pair:
        out += "pair ";
        break;
      case TreeEntryKind::OnlyLeft:
        out += "left ";
        break;
      case TreeEntryKind::OnlyRight:
        out += "right ";
        break;
      case TreeEntryKind::LeftDir:
        out += "leftdir ";
        break;
      case TreeEntryKind::RightDir:
        out += "rightdir ";
        break;
      case TreeEntryKind::Trouble:
        // The message follows the kind directly, and the expected texts end right after it, so the
        // joined path added below must come out empty for a trouble entry.
        out += "trouble " + e.msg;
        break;
    }
    out += joinPath(e.dir, e.name) + "\n";
  }
  return out;
}

// Entries pair up by relative path in walk order: names in byte order
// ('B' before 'a', "a.v" before "a" + "/..." would not be), a directory on
// both sides entered in its place, one on one side only not entered.
TEST(Walk, PairTrees) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("skein_pair_" + std::to_string(::getpid()));
  // Leftovers of an earlier run under the same process id would show up as extra entries.
  fs::remove_all(root);
  // ASSERT_NE returns from this lambda only, not from the test; it is allowed here because the
  // lambda returns void.
  const auto touch = [&](const std::string& rel) {
    fs::create_directories((root / rel).parent_path());
    std::FILE* f = std::fopen((root / rel).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  };
  // c is a directory on the left and a file on the right, d the reverse, and only exists on the
  // left alone.
  for (const char* p :
       {"l/B.v", "l/a/x.v", "l/a/y.v", "l/a.v", "l/c/k.v", "l/d", "l/e/f.v",
        "l/only/z.v", "r/B.v", "r/a/y.v", "r/a/w.v", "r/a.v", "r/c", "r/d/k.v",
        "r/e/f.v", "r/new.v"}) {
    touch(p);
  }
  const std::string l = (root / "l").string();
  const std::string r = (root / "r").string();
  // Order is decided name by name, not on whole paths: "a" sorts before "a.v", so all of a/
  // precedes a.v, although '.' is less than '/'.
  EXPECT_EQ(show(pairTrees(l, r)),
            "pair B.v\n"
            "right a/w.v\n"
            "left a/x.v\n"
            "pair a/y.v\n"
            "pair a.v\n"
            "leftdir c\n"
            "rightdir d\n"
            "pair e/f.v\n"
            "right new.v\n"
            "left only\n");
  // Links that lead back up are followed once, then reported.
  fs::create_directory_symlink("..", root / "l" / "e" / "up");
  fs::create_directory_symlink("..", root / "r" / "e" / "up");
  // The walk starts in e, so up leads to the parent, which is new and gets entered; up/e is then
  // the starting directory again and is reported at its place between up/d and up/new.v. Both
  // sides loop, but the one message names the left path.
  EXPECT_EQ(show(pairTrees(l + "/e", r + "/e")),
            "pair f.v\n"
            "pair up/B.v\n"
            "right up/a/w.v\n"
            "left up/a/x.v\n"
            "pair up/a/y.v\n"
            "pair up/a.v\n"
            "leftdir up/c\n"
            "rightdir up/d\n"
            "trouble " +
                l +
                "/e/up/e: directory loop, not entered\n"
                "right up/new.v\n"
                "left up/only\n");
  // A missing tree is trouble, reported with the path as given.
  EXPECT_EQ(show(pairTrees(l, r + "/none")),
            "trouble open " + r + "/none: no such file or directory\n");
  // remove_all deletes the links themselves and does not follow them upwards.
  fs::remove_all(root);
}

// -x leaves out every entry whose base name matches a pattern, on both
// sides and at any depth; -N turns one-sided entries into pairs, entering
// one-sided directories.
TEST(Walk, ExcludesAndNewFile) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() /
                        ("skein_walkopt_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto touch = [&](const std::string& rel) {
    fs::create_directories((root / rel).parent_path());
    std::FILE* f = std::fopen((root / rel).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  };
  for (const char* p :
       {"l/.hid/z", "l/a.v", "l/b.log", "l/gen/x.v", "l/keep/y.v",
        "l/only/deep/k.v", "l/only/n.v", "r/.hid/z", "r/a.v", "r/b.log",
        "r/fresh/new.v", "r/gen/x.v", "r/keep/r.v", "r/keep/y.v",
        "r/solo.txt"}) {
    touch(p);
  }
  const std::string l = (root / "l").string();
  const std::string r = (root / "r").string();
  struct Case {
    std::string name;
    WalkOptions opt;
    std::string want;
  };
  // The full listing, also expected for patterns that match no base name.
  const std::string all =
      "pair .hid/z\n"
      "pair a.v\n"
      "pair b.log\n"
      "right fresh\n"
      "pair gen/x.v\n"
      "right keep/r.v\n"
      "pair keep/y.v\n"
      "left only\n"
      "right solo.txt\n";
  // With "?.v", gen and keep vanish because no file in them is left, while fresh and only stay:
  // without newFile they are listed unentered, whatever they hold.
  const Case cases[] = {
      {"nothing left out", {}, all},
      {"a directory",
       {.excludes = {"gen"}},
       "pair .hid/z\npair a.v\npair b.log\nright fresh\nright keep/r.v\n"
       "pair keep/y.v\nleft only\nright solo.txt\n"},
      {"globs: * takes a leading dot, [] a set",
       {.excludes = {"*.[lv]og", ".*", "[fo]*"}},
       "pair a.v\npair gen/x.v\nright keep/r.v\npair keep/y.v\n"
       "right solo.txt\n"},
      {"files at any depth",
       {.excludes = {"?.v"}},
       "pair .hid/z\npair b.log\nright fresh\nleft only\nright solo.txt\n"},
      {"a path never matches a base name",
       {.excludes = {"keep/y.v", "l"}},
       all},
      {"a quoted star is a star", {.excludes = {"\\*"}}, all},
      {"everything", {.excludes = {"*"}}, ""},
      {"new file",
       {.newFile = true},
       "pair .hid/z\npair a.v\npair b.log\npair fresh/new.v\npair gen/x.v\n"
       "pair keep/r.v\npair keep/y.v\npair only/deep/k.v\npair only/n.v\n"
       "pair solo.txt\n"},
      {"new file, a one-sided directory left out",
       {.excludes = {"deep", "fresh"}, .newFile = true},
       "pair .hid/z\npair a.v\npair b.log\npair gen/x.v\npair keep/r.v\n"
       "pair keep/y.v\npair only/n.v\npair solo.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(pairTrees(l, r, c.opt)), c.want);
  }
  // A link in a one-sided directory that leads back up is followed once,
  // then reported, as on both sides.
  fs::create_directory_symlink("..", root / "l" / "only" / "up");
  // The link is added only after the table has run, since the newFile cases enter only/ and would
  // list it. Here up leads to l, which is entered once more without a right side; the report comes
  // one level further down, at up/only.
  const std::string looped = show(pairTrees(l, r, {.newFile = true}));
  EXPECT_NE(looped.find("trouble " + l +
                        "/only/up/only: directory loop, "
                        "not entered\n"),
            std::string::npos)
      << looped;
  fs::remove_all(root);
}

}  // namespace
}  // namespace skein
