/*
 * Exercises label, reportIssues and listingColor with GoogleTest. Report checks run through one
 * helper that captures what reportIssues writes to a temporary stream and compares the whole text,
 * so order, wording and line ends all count. The findings are built by hand, not obtained by
 * scanning.
 */
#include "main.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "records.h"
#include "verilog.h"

namespace skein {
namespace {

TEST(Main, Label) {
  const std::vector<std::string> two = {"", "new"};
  EXPECT_EQ(label("a.v", two, 0), "a.v");  // empty label keeps the path
  EXPECT_EQ(label("b.v", two, 1), "new");
  // Index 1 is past the end of a one-element list, so the path is the fallback; labels beyond the
  // index asked for have no effect.
  EXPECT_EQ(label("b.v", {"old"}, 1), "b.v");
  EXPECT_EQ(label("a.v", {"old", "new", "third"}, 0), "old");
}

// What reportIssues writes to a scratch stream.
std::string report(const std::vector<NamedIssues>& all,
                   const ScanOptions& opt) {
  std::FILE* tmp = std::tmpfile();
  EXPECT_NE(tmp, nullptr);
  // EXPECT_NE records the failure but carries on, and ASSERT_NE cannot be used in a function that
  // returns a value, so the null stream needs its own exit.
  if (tmp == nullptr) return {};
  reportIssues(tmp, all, opt);
  // A stream open for update must be repositioned between writing and reading.
  std::rewind(tmp);
  std::string got;
  // The result stays an int until EOF is ruled out; as a char, byte 0xFF could be taken for the
  // end.
  for (int c; (c = std::fgetc(tmp)) != EOF;) got += static_cast<char>(c);
  std::fclose(tmp);
  return got;
}

TEST(Main, ReportIssuesUsesPathsInOrder) {
  std::unique_ptr<File> a = fileOf("a.v", "");
  std::unique_ptr<File> b = fileOf("b.v", "INV u1 (a) INV u2 (b);\n");
  // The named token of a two-instances finding is "INV" at offset 11.
  const Scan sa{
      .issues = {
          {.line = 12, .kind = IssueKind::UnclosedBracket, .a = '('},
          {.line = 3, .kind = IssueKind::UnmatchedCloser, .a = ')', .b = '('}}};
  // Here b is the token's length: 3 bytes from offset 11 of the text give INV.
  const Scan sb{
      .issues = {
          {.line = 1, .kind = IssueKind::TwoInstances, .b = 3, .at = 11}}};
  // The entries hold plain pointers, so the files and scans must outlive them.
  const std::vector<NamedIssues> all = {{.file = a.get(), .scan = &sa},
                                        {.file = b.get(), .scan = &sb}};
  EXPECT_EQ(report(all, {}),
            "skein: warning: a.v: line 12: '(' is never closed\n"
            "skein: warning: a.v: line 3: ')' without a matching '('\n"
            "skein: warning: b.v: line 1: possible missing ';' before 'INV' "
            "(two instances in one statement)\n");
  // The token is shown as it compares.
  EXPECT_EQ(report({all[1]}, {.ignoreCase = true}),
            "skein: warning: b.v: line 1: possible missing ';' before 'inv' "
            "(two instances in one statement)\n");
  EXPECT_EQ(report({}, {}), "");
}

// Reports are written in blocks; none of the lines may be lost or doubled
// where one block ends and the next begins.
TEST(Main, ReportIssuesWritesLargeReportsWhole) {
  std::unique_ptr<File> a = fileOf("a.v", "");
  std::unique_ptr<File> b = fileOf("dir/b.v", "");
  Scan sa;
  Scan sb;
  std::string want;
  for (int k = 1; k <= 7000; ++k) {
    // Multiples of 3 go to the second file, giving 2333 findings there and 4667 in the first.
    Scan& n = k % 3 == 0 ? sb : sa;
    n.issues.push_back(
        {.line = k, .kind = IssueKind::UnmatchedCloser, .a = ')', .b = '('});
  }
  const NamedIssues na{.file = a.get(), .scan = &sa};
  const NamedIssues nb{.file = b.get(), .scan = &sb};
  for (const NamedIssues* n : {&na, &nb}) {
    for (const Issue& i : n->scan->issues) {
      want += "skein: warning: " + n->file->path + ": line " +
              std::to_string(i.line) + ": ')' without a matching '('\n";
    }
  }
  // Guards the test's premise: the text is about 421,000 bytes, against a floor of 196,608.
  ASSERT_GT(want.size(), 3u << 16);
  EXPECT_EQ(report({na, nb}, {}), want);
}

TEST(Main, ListingColor) {
  struct Case {
    ColorChoice choice;
    bool terminal;
    const char* noColor;
    Color want;
  };
  const Case cases[] = {
      {ColorChoice::Never, true, nullptr, Color::Plain},
      {ColorChoice::Always, false, "1", Color::Ansi},  // asked for: NO_COLOR
      {ColorChoice::Auto, true, nullptr, Color::Ansi},
      {ColorChoice::Auto, true, "", Color::Ansi},  // empty counts as unset
      {ColorChoice::Auto, true, "1", Color::Plain},
      {ColorChoice::Auto, true, "0", Color::Plain},  // any value opts out
      {ColorChoice::Auto, false, nullptr, Color::Plain},
  };
  for (const Case& c : cases) {
    // Identifies the failing row; a null noColor needs a substitute because it cannot be appended
    // to a string.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.choice)) +
                 (c.terminal ? " tty " : " pipe ") +
                 (c.noColor ? c.noColor : "(unset)"));
    EXPECT_EQ(listingColor(c.choice, c.terminal, c.noColor), c.want);
  }
}

}  // namespace
}  // namespace skein
