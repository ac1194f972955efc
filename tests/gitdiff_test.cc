/*
 * Checks the text handling behind a git external diff command: reading the arguments git passes,
 * building skein's command line and header lines from them, putting labels into messages, and
 * helpers for stored settings, the parent process and the cache folder. Most tests walk a table of
 * rows that pair an input with the exact result wanted, under a trace that tells which row failed.
 * What readGitCall returns also feeds the skeinArgs and headerLines tests, so a change in how
 * calls are read can fail those too. Paths such as /t/a are plain strings; no test creates the
 * files they name.
 */
#include "gitdiff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skein {
namespace {

// git's seven arguments for PATH, OLD and NEW with modes.
std::vector<std::string> gitArgs(const std::string& path,
                                 const std::string& oldFile,
                                 const std::string& oldMode,
                                 const std::string& newFile,
                                 const std::string& newMode) {
  // The order is that of the usage line in the help text: path, then file, hex and mode for the
  // old side and again for the new. The hex fields are fixed because no expected result holds
  // them.
  return {path, oldFile, "1111111", oldMode, newFile, "2222222", newMode};
}

// The number of arguments picks the form: one is help or an unmerged path, two are files given by
// hand, seven or nine come from git. The rows with 0, 3 and 8 are refused and must report their
// count.
TEST(GitDiff, ReadsCallForms) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // When true, a lone argument is a path even if it is spelled --help. Two rows pass that same
    // argument and differ only in this flag.
    bool pathCounters;
    // Fields a row leaves out keep their defaults and are compared all the same, so a row also
    // states what must stay unset.
    GitCall want;
  };
  // A rename adds the new path and a message to the usual seven arguments, which makes nine.
  std::vector<std::string> renamed =
      gitArgs("old.v", "/t/old", "100644", "/t/new", "100644");
  renamed.push_back("new.sv");
  renamed.push_back(
      "similarity index 90%\nrename from old.v\nrename to new.sv\n"
      "index 1111111..2222222 100644\n");
  std::vector<std::string> copied =
      gitArgs("notes", "/t/old", "100644", "/t/new", "100755");
  copied.push_back("notes.V");
  // Blank lines at the start, middle and end, plus an index line, so that only the two copy lines
  // may survive. They follow the two mode lines, which appear because 100644 became 100755.
  copied.push_back("\n\nindex 0..1\ncopy from notes\n\n\ncopy to notes.V\n\n");
  // Labels of a call from git get a/ and b/ in front, except /dev/null, while files given by hand
  // keep their names. One Verilog name on either side is enough to set verilog, and case does not
  // matter: b.SVH and notes.V count, a.v.orig and b.vhd do not. A side with mode "." turns the
  // mode line into a new or deleted file line.
  const Case cases[] = {
      {"help", {"--help"}, false, {.kind = GitCallKind::Help}},
      {"short help", {"-h"}, false, {.kind = GitCallKind::Help}},
      {"a path named --help under git",
       {"--help"},
       true,
       {.kind = GitCallKind::Unmerged, .path = "--help"}},
      {"unmerged",
       {"rtl/a.v"},
       false,
       {.kind = GitCallKind::Unmerged, .path = "rtl/a.v"}},
      {"none", {}, false, {.kind = GitCallKind::Wrong, .argCount = 0}},
      {"three",
       {"a", "b", "c"},
       false,
       {.kind = GitCallKind::Wrong, .argCount = 3}},
      {"eight",
       std::vector<std::string>(8, "x"),
       false,
       {.kind = GitCallKind::Wrong, .argCount = 8}},
      {"by hand, Verilog second",
       {"a.txt", "b.SVH"},
       false,
       {.kind = GitCallKind::Pair,
        .oldFile = "a.txt",
        .newFile = "b.SVH",
        .oldLabel = "a.txt",
        .newLabel = "b.SVH",
        .verilog = true}},
      {"by hand, text",
       {"a.v.orig", "b.vhd"},
       false,
       {.kind = GitCallKind::Pair,
        .oldFile = "a.v.orig",
        .newFile = "b.vhd",
        .oldLabel = "a.v.orig",
        .newLabel = "b.vhd"}},
      {"changed",
       gitArgs("rtl/a.v", "/t/a", "100644", "rtl/a.v", "100644"),
       false,
       {.kind = GitCallKind::Pair,
        .oldFile = "/t/a",
        .newFile = "rtl/a.v",
        .oldLabel = "a/rtl/a.v",
        .newLabel = "b/rtl/a.v",
        .verilog = true}},
      {"added",
       gitArgs("doc.md", "/dev/null", ".", "doc.md", "100644"),
       false,
       {.kind = GitCallKind::Pair,
        .oldFile = "/dev/null",
        .newFile = "doc.md",
        .oldLabel = "/dev/null",
        .newLabel = "b/doc.md",
        .extra = "new file mode 100644"}},
      {"deleted",
       gitArgs("x.vg", "/t/x", "100755", "/dev/null", "."),
       false,
       {.kind = GitCallKind::Pair,
        .oldFile = "/t/x",
        .newFile = "/dev/null",
        .oldLabel = "a/x.vg",
        .newLabel = "/dev/null",
        .extra = "deleted file mode 100755",
        .verilog = true}},
      {"mode changed",
       gitArgs("run.sh", "/t/r", "100644", "run.sh", "100755"),
       false,
       {.kind = GitCallKind::Pair,
        .oldFile = "/t/r",
        .newFile = "run.sh",
        .oldLabel = "a/run.sh",
        .newLabel = "b/run.sh",
        .extra = "old mode 100644\nnew mode 100755"}},
      {"renamed: the new path names the file, no index line",
       renamed,
       false,
       {.kind = GitCallKind::Pair,
        .oldFile = "/t/old",
        .newFile = "/t/new",
        .oldLabel = "a/old.v",
        .newLabel = "b/new.sv",
        .extra = "similarity index 90%\nrename from old.v\nrename to new.sv",
        .verilog = true}},
      {"copied with a new mode: Verilog by its new path, empty lines dropped",
       copied,
       false,
       {.kind = GitCallKind::Pair,
        .oldFile = "/t/old",
        .newFile = "/t/new",
        .oldLabel = "a/notes",
        .newLabel = "b/notes.V",
        .extra = "old mode 100644\nnew mode 100755\ncopy from notes\n"
                 "copy to notes.V",
        .verilog = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GitCall got = readGitCall(c.args, c.pathCounters);
    // One check per field lets a failure name the field, and EXPECT lets the remaining fields and
    // rows still run.
    EXPECT_EQ(got.kind, c.want.kind);
    EXPECT_EQ(got.path, c.want.path);
    EXPECT_EQ(got.argCount, c.want.argCount);
    EXPECT_EQ(got.oldFile, c.want.oldFile);
    EXPECT_EQ(got.newFile, c.want.newFile);
    EXPECT_EQ(got.oldLabel, c.want.oldLabel);
    EXPECT_EQ(got.newLabel, c.want.newLabel);
    EXPECT_EQ(got.extra, c.want.extra);
    EXPECT_EQ(got.verilog, c.want.verilog);
  }
}

TEST(GitDiff, FixedTexts) {
  EXPECT_EQ(wrongCallText(3),
            "skein-git: expected git's 7 or 9 external diff arguments, a "
            "path, or two files (got 3)\n");
  // The last 8 characters are exactly "(got 0)" and its line feed, so a zero count must be written
  // out as a digit.
  EXPECT_EQ(wrongCallText(0).substr(wrongCallText(0).size() - 8), "(got 0)\n");
  // A path is written as it is, backslashes and all.
  EXPECT_EQ(unmergedText("dir\\n a.v"), "* Unmerged path dir\\n a.v\n");
  // Only the start, one setup line and the end of the help are pinned, so the text between them
  // can change without touching this test.
  EXPECT_TRUE(gitHelp.starts_with(
      "usage: skein-git PATH OLD OLD-HEX OLD-MODE NEW NEW-HEX NEW-MODE "
      "[NEW-PATH MESSAGE]\n"));
  // The doubled backslash puts a backslash and an n into the help, for the shell's printf to turn
  // into a line feed. That printf reuses its format for v, vh, sv and svh, giving one line for
  // each.
  EXPECT_NE(gitHelp.find("  printf '*.%s diff=skein\\n' v vh sv svh "
                         ">>.gitattributes     routes to skein)\n"),
            std::string_view::npos);
  EXPECT_TRUE(gitHelp.ends_with(
      "\nexit status: 0 same or different, 2 trouble (a file that cannot be "
      "read)\n"));
}

TEST(GitDiff, SplitsOptionsAtWhiteSpace) {
  struct Case {
    std::string_view opts;
    std::vector<std::string> want;
  };
  // A run of spaces, tabs and line feeds separates only once, so no empty option comes out, even
  // at the ends. The star must stay a star, as no shell expands it to file names here.
  const Case cases[] = {
      {"", {}},
      {" \t\n", {}},
      {"-y", {"-y"}},
      {"  -y  --width=80 *\t-i\n--rtl ",
       {"-y", "--width=80", "*", "-i", "--rtl"}},
      {"'-L x'", {"'-L", "x'"}},  // no quoting
      {"a\rb", {"a\rb"}},         // a carriage return is no separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opts);
    EXPECT_EQ(splitOptions(c.opts), c.want);
  }
}

TEST(GitDiff, SkeinArguments) {
  const GitCall call =
      readGitCall(gitArgs("a.v", "/t/a", "100644", "a.v", "100644"), false);
  struct Case {
    std::string_view opts;
    bool color;
    bool plain;
    std::vector<std::string> want;
  };
  // The labels go in with -L, old before new, and the real files follow in the same order. By
  // convention -- ends the options, so a file name that starts with a dash is not taken for one.
  const std::vector<std::string> tail = {"-L", "a/a.v", "-L", "b/a.v",
                                         "--", "/t/a",  "a.v"};
  // The head is taken by value so that the shared tail can be appended to it and the whole
  // returned as a row's expected list.
  const auto with = [&tail](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // The order is fixed: -u, then the colour option, then the user's own options, then --plain.
  const Case cases[] = {
      {"", false, false, with({"-u"})},
      {"", true, true, with({"-u", "--color=always", "--plain"})},
      {" -y  -W 80 ", false, true, with({"-u", "-y", "-W", "80", "--plain"})},
      {"--rtl", true, false, with({"-u", "--color=always", "--rtl"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opts);
    EXPECT_EQ(skeinArgs(call, c.opts, c.color, c.plain), c.want);
  }
}

TEST(GitDiff, HeaderLines) {
  const GitCall changed =
      readGitCall(gitArgs("a.v", "/t/a", "100644", "a.v", "100644"), false);
  const GitCall moded =
      readGitCall(gitArgs("a.v", "/t/a", "100644", "a.v", "100755"), false);
  const GitCall added =
      readGitCall(gitArgs("n.txt", "/dev/null", ".", "n.txt", "100644"), false);
  struct Case {
    std::string name;
    // A pointer lets rows share the three calls above, which therefore have to outlive the table.
    const GitCall* call;
    std::string_view opts;
    bool plain;
    // The escape sequence put before each header line. When it is empty, no reset is written at
    // the line ends either.
    std::string_view meta;
    std::string want;
  };
  // The options are copied with their spacing, not split as for skeinArgs: " -y  -i" after "-u "
  // leaves two spaces before -y. Plain text shows as -a, placed after the options and before the
  // labels.
  const Case cases[] = {
      {"plain", &changed, "", false, "", "skein -u a/a.v b/a.v\n"},
      {"options as given", &changed, " -y  -i", false, "",
       "skein -u  -y  -i a/a.v b/a.v\n"},
      {"text", &added, "", true, "",
       "skein -u -a /dev/null b/n.txt\nnew file mode 100644\n"},
      {"options and text", &changed, "-i", true, "",
       "skein -u -i -a a/a.v b/a.v\n"},
      {"coloured, each line reset", &moded, "", false, "\033[1m",
       "\033[1mskein -u a/a.v b/a.v\033[m\n"
       "\033[1mold mode 100644\033[m\n"
       "\033[1mnew mode 100755\033[m\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(headerLines(*c.call, c.opts, c.plain, c.meta), c.want);
  }
}

TEST(GitDiff, Relabel) {
  struct Case {
    std::string_view line;
    std::string want;
  };
  // A name is replaced only where it stands right after "skein: " or "skein: warning: " and is
  // followed by ": line " and the rest of the message.
  const Case cases[] = {
      {"skein: warning: /t/a: line 1: '(' is never closed",
       "skein: warning: a/x.v: line 1: '(' is never closed"},
      {"skein: warning: x.v: line 2: ';' missing",
       "skein: warning: b/x.v: line 2: ';' missing"},
      {"skein: /t/a: line 4: unterminated string",
       "skein: a/x.v: line 4: unterminated string"},
      {"skein: x.v: line 4: unterminated comment",
       "skein: b/x.v: line 4: unterminated comment"},
      // Other trouble keeps its text, and so does a name that only starts
      // like the file's.
      {"skein: open /t/a: no such file or directory",
       "skein: open /t/a: no such file or directory"},
      {"skein: /t/ab: line 4: unterminated string",
       "skein: /t/ab: line 4: unterminated string"},
      {"skein: warning: /t/ab: line 1: x", "skein: warning: /t/ab: line 1: x"},
      {"skein: /t/a: not a line", "skein: /t/a: not a line"},
      {"skein: diffing as plain text (one unit per line, whitespace "
       "significant)",
       "skein: diffing as plain text (one unit per line, whitespace "
       "significant)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(relabel(c.line, "/t/a", "a/x.v", "x.v", "b/x.v"), c.want);
  }
  // The first file wins where both names fit, and a file is renamed once.
  EXPECT_EQ(relabel("skein: warning: f: line 1: m", "f", "a/f", "f", "b/f"),
            "skein: warning: a/f: line 1: m");
  EXPECT_EQ(relabel("skein: warning: f: line 1: m", "f", "f: line 1", "x", "y"),
            "skein: warning: f: line 1: line 1: m");
}

TEST(GitDiff, RelabelAll) {
  struct Case {
    std::string_view messages;
    std::string want;
  };
  // No messages give no output, but a lone line feed is one empty line and is kept, as is the
  // empty line between a and b.
  const Case cases[] = {
      {"", ""},
      {"\n", "\n"},
      {"skein: warning: /t/a: line 1: m\nskein: warning: x.v: line 1: m\n"
       "skein: diffing as plain text\n",
       "skein: warning: a/x.v: line 1: m\nskein: warning: b/x.v: line 1: m\n"
       "skein: diffing as plain text\n"},
      // A last line without its line feed gets one.
      {"stand-in ran\nskein: /t/a: line 9: unterminated string",
       "stand-in ran\nskein: a/x.v: line 9: unterminated string\n"},
      {"a\n\nb\n", "a\n\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages);
    EXPECT_EQ(relabelAll(c.messages, "/t/a", "a/x.v", "x.v", "b/x.v"), c.want);
  }
}

TEST(GitDiff, LexerError) {
  struct Case {
    std::string_view messages;
    std::optional<std::string> want;
  };
  // Only a line of the form "skein: NAME: line N: ..." with one of the two file names counts.
  // Warnings, files that cannot be opened and other names give nullopt, and a match comes back
  // without its line feed.
  const Case cases[] = {
      {"", std::nullopt},
      {"skein: open /t/a: no such file or directory\n", std::nullopt},
      {"skein: warning: /t/a: line 1: '(' is never closed\n", std::nullopt},
      {"skein: other.v: line 3: unterminated string\n", std::nullopt},
      {"skein: /t/a: line 3: unterminated string\n",
       "skein: /t/a: line 3: unterminated string"},
      // The last one counts; a last line without a line feed too.
      {"skein: /t/a: line 3: one\nskein: x.v: line 5: two\nskein: done\n",
       "skein: x.v: line 5: two"},
      {"skein: /t/a: line 3: one\nskein: x.v: line 5: two",
       "skein: x.v: line 5: two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages);
    EXPECT_EQ(lexerError(c.messages, "/t/a", "x.v"), c.want);
  }
  // The message has its label by now; the notice changes the leading "skein: " to "skein-git: "
  // and adds how the file is listed.
  EXPECT_EQ(plainNotice("skein: b/bad.v: line 4: unterminated string"),
            "skein-git: b/bad.v: line 4: unterminated string; listed as plain "
            "text\n");
}

TEST(GitDiff, SettingsRecord) {
  const GitSettings s{
      .color = "true", .meta = "\033[1m", .options = "--rtl  -i"};
  const std::string record = settingsRecord(s);
  // One line for each field, in the order colour, meta, options, then a line with a single dot as
  // the end mark.
  EXPECT_EQ(record, "true\n\033[1m\n--rtl  -i\n.\n");
  const std::optional<GitSettings> back = readSettingsRecord(record);
  // ASSERT stops the test here, because reading through an empty optional below would be
  // undefined.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->color, s.color);
  EXPECT_EQ(back->meta, s.meta);
  EXPECT_EQ(back->options, s.options);
  // Empty fields survive; anything after the end mark is not read.
  const std::optional<GitSettings> empty =
      readSettingsRecord("false\n\n\n.\nleft over");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->color, "false");
  EXPECT_EQ(empty->options, "");
  // Every record cut short is refused, and so is one whose options held a
  // line feed.
  for (size_t n = 0; n < record.size(); ++n) {
    // The record is 22 bytes long, so the longest cut keeps 21 and lacks only the final line feed.
    // Even that is refused, though the dot is there.
    SCOPED_TRACE(n);
    EXPECT_FALSE(readSettingsRecord(std::string_view(record).substr(0, n)));
  }
  // Here "--rtl" lands on the line where the end mark belongs. Accepting the record would bring
  // back "-i" alone as the options.
  EXPECT_FALSE(readSettingsRecord(
      settingsRecord({.color = "false", .options = "-i\n--rtl"})));
}

TEST(GitDiff, ParentInStat) {
  struct Case {
    std::string_view stat;
    int64_t want;
  };
  // The parent is the number after the state letter, counted from the last closing parenthesis.
  // Cutting "99 (a) b) S 77" at the first one would take "b)" for the state and miss 77. A missing
  // or malformed number gives 0.
  const Case cases[] = {
      {"4242 (git) S 4100 4242 4100 34816 4242", 4100},
      {"17 (sh) R 1 17 17 0 -1", 1},
      {"99 (a) b) S 77 1 1", 77},  // the name holds ") "
      {"99 (x) S", 0},
      {"99 (x) S x7", 0},
      {"no parent here", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stat);
    EXPECT_EQ(parentInStat(c.stat), c.want);
  }
}

TEST(GitDiff, CacheFolder) {
  struct Case {
    std::string_view xdg, tmpdir, user, logname;
    std::string want;
  };
  // The first folder that is set wins, with /tmp as the last resort. Under xdg the name has no
  // user part; elsewhere user is tried, then logname, then "any".
  const Case cases[] = {
      {"/run/user/7", "/t", "u", "l", "/run/user/7/skein-git"},
      {"", "/t", "u", "l", "/t/skein-git.u"},
      {"", "", "u", "l", "/tmp/skein-git.u"},
      {"", "/t", "", "l", "/t/skein-git.l"},
      {"", "/t", "", "", "/t/skein-git.any"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(cacheFolder(c.xdg, c.tmpdir, c.user, c.logname), c.want);
  }
}

TEST(GitDiff, KeptFor) {
  struct Case {
    std::string_view name;
    std::optional<std::string> want;
  };
  // The result is what stands between a leading "run." and the next dot or the end. "run." and
  // "run..x" give an empty string, which is not the same as nullopt for a name of another form.
  const Case cases[] = {
      {"run.123", "123"},     {"run.123.out", "123"},
      {"run.123.err", "123"}, {"run.", ""},
      {"run..x", ""},         {"runs.1", std::nullopt},
      {".", std::nullopt},    {"x.run.1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keptFor(c.name), c.want);
  }
}

}  // namespace
}  // namespace skein
