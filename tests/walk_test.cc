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
  fs::remove_all(root);
  const auto touch = [&](const std::string& rel) {
    fs::create_directories((root / rel).parent_path());
    std::FILE* f = std::fopen((root / rel).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  };
  for (const char* p :
       {"l/B.v", "l/a/x.v", "l/a/y.v", "l/a.v", "l/c/k.v", "l/d", "l/e/f.v",
        "l/only/z.v", "r/B.v", "r/a/y.v", "r/a/w.v", "r/a.v", "r/c", "r/d/k.v",
        "r/e/f.v", "r/new.v"}) {
    touch(p);
  }
  const std::string l = (root / "l").string();
  const std::string r = (root / "r").string();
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
  fs::remove_all(root);
}

}  // namespace
}  // namespace skein
