#include "main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace skein {
namespace {

namespace fs = std::filesystem;

using lines = std::vector<std::string_view>;

TEST(Main, SplitLines) {
  struct tc {
    std::string src;
    lines want;
  };
  const std::vector<tc> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      // A lone carriage return stays in its line, also at the very end.
      {"a\rb\n", {"a\rb"}},
      {"a\r", {"a\r"}},
      // Only the carriage return right before the line feed goes.
      {"a\r\r\n", {"a\r"}},
      {std::string("x\0y\nz", 5), {std::string_view("x\0y", 3), "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    EXPECT_EQ(splitLines(c.src), c.want);
  }
}

TEST(Main, Label) {
  const std::vector<std::string> two = {"", "new"};
  EXPECT_EQ(label("a.v", two, 0), "a.v");  // empty label keeps the path
  EXPECT_EQ(label("b.v", two, 1), "new");
  EXPECT_EQ(label("b.v", {"old"}, 1), "b.v");
  EXPECT_EQ(label("a.v", {"old", "new", "third"}, 0), "old");
}

TEST(Main, LowerTokensMapsUnicodeAndReplacesInvalidBytes) {
  struct tc {
    std::string text;
    std::string want;
  };
  const std::vector<tc> cases = {
      {"ABC_x9", "abc_x9"},
      {"abc", "abc"},
      {"\"\xC3\x89T\xC3\xA9\"", "\"\xC3\xA9t\xC3\xA9\""},  // "ÉTé"
      {"\xC3\x83", "\xC3\xA3"},                            // Ã -> ã
      {"\"A\xFF\"", "\"a\xEF\xBF\xBD\""},                  // invalid byte
      {"\xCE\xA3", "\xCF\x83"},  // Σ maps simply to σ, never to ς
  };
  File f;
  for (const auto& c : cases) {
    f.Tokens.push_back(tok{.text = c.text, .line = 1});
  }
  lowerTokens(f);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(f.Tokens[i].text, cases[i].want);
  }
  // Texts that did not change keep viewing their original storage.
  EXPECT_EQ(f.Tokens[1].text.data(), cases[1].text.data());
}

struct tempDir {
  fs::path path =
      fs::temp_directory_path() / ("skein_main_" + std::to_string(::getpid()));
  tempDir() { fs::create_directories(path); }
  ~tempDir() { fs::remove_all(path); }
};

TEST(Main, LoadFileErrors) {
  tempDir dir;
  std::ofstream(dir.path / "bad.v") << "module m;\n\"open\nendmodule\n";
  struct tc {
    std::string path;
    std::string want;
  };
  const std::vector<tc> cases = {
      {(dir.path / "missing.v").string(),
       "open " + (dir.path / "missing.v").string() +
           ": no such file or directory"},
      {"", "open : no such file or directory"},
      {dir.path.string(), "read " + dir.path.string() + ": is a directory"},
      {(dir.path / "bad.v").string(),
       (dir.path / "bad.v").string() + ": line 4: unterminated string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    File f;
    auto err = loadFile(c.path, Config{}, f);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->msg, c.want);
  }
}

TEST(Main, LoadFileFillsEveryField) {
  tempDir dir;
  std::string path = (dir.path / "m.v").string();
  std::ofstream(path) << "MODULE m;\r\n  wire A; // Note\r\nendmodule";
  File f;
  Config cfg;
  cfg.IgnoreCase = true;
  ASSERT_FALSE(loadFile(path, cfg, f).has_value());
  EXPECT_EQ(f.Path, path);
  EXPECT_EQ(f.Lines, (lines{"MODULE m;", "  wire A; // Note", "endmodule"}));
  std::vector<std::string_view> texts;
  for (const auto& t : f.Tokens) texts.push_back(t.text);
  EXPECT_EQ(texts, (lines{"module", "m", ";", "wire", "a", ";", "endmodule"}));
  ASSERT_EQ(f.Units.size(), 3u);
  EXPECT_EQ(f.Units[2].StartLine, 3);
  // Lines view the bytes as read; only token texts are lowered.
  EXPECT_EQ(f.Lines[0].data(), f.Src.data());
}

TEST(Main, ReportIssuesUsesPathsInOrder) {
  std::vector<namedIssues> all = {
      {.file = "a.v", .issues = {{12, "'(' is never closed"}, {3, "x"}}},
      {.file = "b.v", .issues = {{1, "y"}}},
  };
  std::FILE* tmp = std::tmpfile();
  ASSERT_NE(tmp, nullptr);
  reportIssues(tmp, all);
  std::rewind(tmp);
  std::string got;
  for (int c; (c = std::fgetc(tmp)) != EOF;) got += static_cast<char>(c);
  std::fclose(tmp);
  EXPECT_EQ(got,
            "skein: warning: a.v: line 12: '(' is never closed\n"
            "skein: warning: a.v: line 3: x\n"
            "skein: warning: b.v: line 1: y\n");
}

TEST(Main, StructuralIssuesOnlyForFilesWithFindings) {
  tempDir dir;
  std::ofstream(dir.path / "good.v") << "module m; endmodule\n";
  std::ofstream(dir.path / "bad.v") << "module m; wire (a; endmodule\n";
  File good;
  File bad;
  Config cfg;
  ASSERT_FALSE(loadFile((dir.path / "good.v").string(), cfg, good));
  ASSERT_FALSE(loadFile((dir.path / "bad.v").string(), cfg, bad));
  auto all = structuralIssues(cfg, good, bad);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].file, (dir.path / "bad.v").string());
  EXPECT_FALSE(all[0].issues.empty());
  cfg.NoCheck = true;
  EXPECT_TRUE(structuralIssues(cfg, bad, bad).empty());
}

}  // namespace
}  // namespace skein
