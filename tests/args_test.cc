/*
 * Runs parseArgs over tables of argument lists and compares what comes back with expected text.
 * Successful parses mostly go through expectParsed, which flattens the returned Config with
 * summary, so one string pins the fields it prints, defaults included; options, walkOptions and
 * the settings of the walk have tables of their own. Failed parses come back in r.err: with stop
 * false, msg holds the complaint and out stays empty, and with stop true the help or version text
 * has been added to out. The last tests pin the usage text and the escaping done by quote. Each
 * parse gets its own out string, so no state passes from one case to the next.
 */
#include "args.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unicode.h"

namespace skein {
namespace {

using namespace std::string_view_literals;

// Every field of `c` on one line: mode, context, width, the flags that are
// on, the labels, the pragma prefixes, then the two operands.
std::string_view modeName(OutputMode m) {
  switch (m) {
    case OutputMode::Normal:
      return "normal";
    case OutputMode::Unified:
      return "unified";
    case OutputMode::Context:
      return "context";
    case OutputMode::Side:
      return "side";
  }
  // Reached by a mode without a case above. The switch has no default, so a compiler that warns
  // about unhandled enumerators can point here when a mode is added; until then "?" matches no
  // expected string in the tables.
  return "?";
}

// The result is compared as exact text, so the order and spacing of its parts are fixed by the
// tables below. It leaves out newFile, excludes, excludeFiles, verilogExts, jobs, options and
// walkOptions: a case in an expectParsed table still passes if one of those is wrong, which is why
// OptionsAsGiven and WalkOptions look at them directly.
std::string summary(const Config& c) {
  std::string s = std::string(modeName(c.format.mode)) + " C" +
                  std::to_string(c.format.context) + " W" +
                  std::to_string(c.format.width);
  // The order of these rows, not the order of the arguments, decides the order of the words:
  // "-sqi" gives "IgnoreCase Brief ReportSame". Moving a row breaks the cases with two or more
  // flags on; a new row changes only the cases that turn its flag on.
  const std::pair<bool, std::string_view> flags[] = {
      {c.ignoreCase, "IgnoreCase"},
      {c.showComments, "ShowComments"},
      {c.brief, "Brief"},
      {c.reportSame, "ReportSame"},
      {c.format.suppressCommon, "SuppressCommon"},
      {c.checkOnly, "CheckOnly"},
      {c.strict, "Strict"},
      {c.noCheck, "NoCheck"},
      {c.text, "Text"},
      {c.plain, "Plain"},
      {c.noFallback, "NoFallback"},
      {c.rtl, "Rtl"},
      {c.contentCuts, "ContentCuts"},
      {c.recursive, "Recursive"},
      {c.ignoreOrder, "IgnoreOrder"},
      {c.moves, "Moves"},
      {c.json, "Json"},
      {c.jsonText, "JsonText"},
  };
  for (const auto& [on, name] : flags) {
    // The space goes before the word, so a Config with no flags on adds nothing. The name has to
    // become a std::string first, because a char and a string_view cannot be joined with +.
    if (on) s += ' ' + std::string(name);
  }
  // A choice other than these two prints nothing, so "--color=always" followed by "--color=never"
  // gives the same text as no colour option.
  if (c.color == ColorChoice::Always) s += " ColorAlways";
  if (c.color == ColorChoice::Auto) s += " ColorAuto";
  // The brackets make an empty value visible: "--label=" shows as L[], while no label at all shows
  // nothing.
  for (const std::string& l : c.labels) s += " L[" + l + "]";
  for (const std::string& p : c.pragmas) s += " P[" + p + "]";
  // The operands stand without brackets, so an empty left name leaves two spaces in a row, as in
  // "W130  b.v" for the arguments "" and "b.v".
  return s + " " + c.left + " " + c.right;
}

// Labels a case in failure messages. The brackets keep the borders between arguments: "-U", "5"
// prints as [-U][5] and "-U5" as [-U5], two inputs the parser reads by different rules. An empty
// argument list gives an empty string.
std::string join(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

struct okCase {
  std::vector<std::string> args;
  std::string want;  // summary() of the Config
};

// For argument lists that must parse. A case that is wrongly rejected ends the whole table, while
// a wrong summary is recorded and the next case still runs.
void expectParsed(const std::vector<okCase>& cases) {
  for (const okCase& c : cases) {
    SCOPED_TRACE(join(c.args));
    std::string out;
    Result<Config> r = parseArgs(c.args, out);
    // Must hold before r.value is read, hence ASSERT, which returns from this function. The
    // message after << is evaluated only on failure, when r.err is set, so reading msg there is
    // valid.
    ASSERT_FALSE(r.err) << r.err->msg;
    EXPECT_EQ(summary(r.value), c.want);
    // Text in out would mean that an argument was taken as a request for help or version. This
    // matters for cases such as "--", "-h", where "-h" is only a file name.
    EXPECT_EQ(out, "");
  }
}

// A single operand is paired with "-", so "-" alone gives "- -". An empty string counts as an
// operand, and options may stand between operands. The first "--" ends the options and is dropped,
// but a second one is a name: "a.v", "--", "--" gives "a.v --". After it even "-W", "0" passes as
// two names, though 0 is refused as a width.
TEST(Args, Operands) {
  expectParsed({
      {{"a.v", "b.v"}, "normal C3 W130 a.v b.v"},
      {{"a.v"}, "normal C3 W130 a.v -"},
      {{"-"}, "normal C3 W130 - -"},
      {{"-", "b.v"}, "normal C3 W130 - b.v"},
      {{"", "b.v"}, "normal C3 W130  b.v"},
      {{""}, "normal C3 W130  -"},
      {{"a.v", "-q", "b.v"}, "normal C3 W130 Brief a.v b.v"},
      {{"--", "-x", "-y"}, "normal C3 W130 -x -y"},
      {{"--", "-h"}, "normal C3 W130 -h -"},
      {{"a.v", "--", "--"}, "normal C3 W130 a.v --"},
      {{"-q", "--", "-W", "0"}, "normal C3 W130 Brief -W 0"},
  });
}

// The defaults are normal, 3 and 130. Mode and count are kept apart: in "-C", "4", "-u-2" the
// first option sets context and 4, then the second changes the mode to unified and, its count
// being negative, leaves 4 in place. "-c-0" is zero, not negative, so it does set the count. Both
// ends of the signed 64-bit range are read as numbers here; one step past either end is an error
// in the Errors table.
TEST(Args, ModeContextAndWidth) {
  expectParsed({
      {{"-u", "a", "b"}, "unified C3 W130 a b"},
      {{"--unified", "a", "b"}, "unified C3 W130 a b"},
      {{"-c", "a", "b"}, "context C3 W130 a b"},
      {{"--context", "a", "b"}, "context C3 W130 a b"},
      {{"-y", "a", "b"}, "side C3 W130 a b"},
      {{"--side-by-side", "a", "b"}, "side C3 W130 a b"},
      {{"-u5", "a", "b"}, "unified C5 W130 a b"},
      {{"-U", "5", "a", "b"}, "unified C5 W130 a b"},
      {{"-C", "0", "a", "b"}, "context C0 W130 a b"},
      {{"-c+7", "a", "b"}, "context C7 W130 a b"},
      {{"-U", "+7", "a", "b"}, "unified C7 W130 a b"},
      {{"-c-0", "a", "b"}, "context C0 W130 a b"},
      // A negative count picks the mode and keeps the earlier count.
      {{"-U", "-1", "a", "b"}, "unified C3 W130 a b"},
      {{"-C", "4", "-u-2", "a", "b"}, "unified C4 W130 a b"},
      {{"-U", "-9223372036854775808", "a", "b"}, "unified C3 W130 a b"},
      {{"-U", "9223372036854775807", "a", "b"},
       "unified C9223372036854775807 W130 a b"},
      {{"--unified=9", "a", "b"}, "unified C9 W130 a b"},
      {{"--context=04", "a", "b"}, "context C4 W130 a b"},
      // --unified= ignores a count it cannot read; --context= fails on it.
      {{"--unified=abc", "a", "b"}, "unified C3 W130 a b"},
      {{"-C", "6", "--unified=", "a", "b"}, "unified C6 W130 a b"},
      {{"-C", "6", "--unified=99999999999999999999", "a", "b"},
       "unified C6 W130 a b"},
      {{"-C", "6", "--unified=-2", "a", "b"}, "unified C6 W130 a b"},
      {{"-U", "6", "--context=-1", "a", "b"}, "context C6 W130 a b"},
      // The last mode wins; a count survives later modes without one.
      {{"-y", "-u", "a", "b"}, "unified C3 W130 a b"},
      {{"-U", "5", "-y", "a", "b"}, "side C5 W130 a b"},
      {{"-u7", "-c", "a", "b"}, "context C7 W130 a b"},
      {{"-W", "80", "a", "b"}, "normal C3 W80 a b"},
      {{"--width", "80", "a", "b"}, "normal C3 W80 a b"},
      {{"--width=1", "a", "b"}, "normal C3 W1 a b"},
      {{"-W+9", "a", "b"}, "normal C3 W9 a b"},
      {{"-W", "40", "-W", "50", "a", "b"}, "normal C3 W50 a b"},
  });
}

// Where an option has a short and a long form, both must give the same text. --json-text turns on
// Json as well as JsonText, so the ban on combining --json with another layout covers it too. The
// last case gathers the options that are accepted without effect: its summary is the bare
// defaults.
TEST(Args, SwitchesAndIgnoredForms) {
  expectParsed({
      {{"-a", "x", "y"}, "normal C3 W130 Text x y"},
      {{"--text", "x", "y"}, "normal C3 W130 Text x y"},
      {{"--plain", "x", "y"}, "normal C3 W130 Plain x y"},
      {{"--no-fallback", "x", "y"}, "normal C3 W130 NoFallback x y"},
      {{"--rtl", "x", "y"}, "normal C3 W130 Rtl x y"},
      {{"--content-cuts", "x", "y"}, "normal C3 W130 ContentCuts x y"},
      {{"--check", "x", "y"}, "normal C3 W130 CheckOnly x y"},
      {{"--strict", "x", "y"}, "normal C3 W130 Strict x y"},
      {{"--no-check", "x", "y"}, "normal C3 W130 NoCheck x y"},
      {{"--suppress-common-lines", "x", "y"},
       "normal C3 W130 SuppressCommon x y"},
      {{"-i", "x", "y"}, "normal C3 W130 IgnoreCase x y"},
      {{"--ignore-case", "x", "y"}, "normal C3 W130 IgnoreCase x y"},
      {{"--show-comments", "x", "y"}, "normal C3 W130 ShowComments x y"},
      {{"--ignore-order", "-u", "x", "y"}, "unified C3 W130 IgnoreOrder x y"},
      {{"--moves", "-c", "x", "y"}, "context C3 W130 Moves x y"},
      // Width and --suppress-common-lines only shape -y: no layout of
      // their own, so --json takes them.
      {{"--json", "-W", "80", "--suppress-common-lines", "x", "y"},
       "normal C3 W80 SuppressCommon Json x y"},
      {{"--json-text", "x", "y"}, "normal C3 W130 Json JsonText x y"},
      {{"-q", "x", "y"}, "normal C3 W130 Brief x y"},
      {{"--brief", "x", "y"}, "normal C3 W130 Brief x y"},
      {{"-s", "x", "y"}, "normal C3 W130 ReportSame x y"},
      {{"--report-identical-files", "x", "y"}, "normal C3 W130 ReportSame x y"},
      {{"-w", "--ignore-all-space", "-b", "--ignore-space-change", "-B",
        "--ignore-blank-lines", "-E", "--ignore-tab-expansion", "-Z",
        "--ignore-trailing-space", "--minimal", "-d", "--ignore-cr-at-eol", "x",
        "y"},
       "normal C3 W130 x y"},
  });
}

// Short options bundle: flags stand alone, a letter that takes a value takes
// the rest of the argument or else the next one, and digits after -u or -c
// are its count.
TEST(Args, Bundles) {
  // In "-U", "6", "-u3q" the first option sets unified and 6, then -u reads the digit 3 as its new
  // count, and q, the first character that is no digit, is read as the next flag: "unified C3 W130
  // Brief". In "-u3W80" the count ends at W, which then takes 80. A letter that takes a value
  // swallows all that follows, so "-rLq" has the label q and no Brief, and in "-qL", "-r" the
  // label is "-r" and Recursive stays off.
  expectParsed({
      {{"-ru", "a", "b"}, "unified C3 W130 Recursive a b"},
      {{"-rq", "a", "b"}, "normal C3 W130 Brief Recursive a b"},
      {{"-sqi", "a", "b"}, "normal C3 W130 IgnoreCase Brief ReportSame a b"},
      {{"-uq", "a", "b"}, "unified C3 W130 Brief a b"},
      {{"-U", "6", "-u3q", "a", "b"}, "unified C3 W130 Brief a b"},
      {{"-u12q", "a", "b"}, "unified C12 W130 Brief a b"},
      {{"-qu05", "a", "b"}, "unified C5 W130 Brief a b"},
      {{"-cq", "a", "b"}, "context C3 W130 Brief a b"},
      {{"-c0y", "a", "b"}, "side C0 W130 a b"},
      {{"-cu5", "a", "b"}, "unified C5 W130 a b"},
      {{"-u5c", "a", "b"}, "context C5 W130 a b"},
      {{"-U0", "a", "b"}, "unified C0 W130 a b"},
      {{"-C5", "a", "b"}, "context C5 W130 a b"},
      {{"-C+4", "a", "b"}, "context C4 W130 a b"},
      {{"-U", "6", "-C-1", "a", "b"}, "context C6 W130 a b"},
      {{"-qU", "2", "a", "b"}, "unified C2 W130 Brief a b"},
      {{"-yW80", "a", "b"}, "side C3 W80 a b"},
      {{"-yW", "80", "a", "b"}, "side C3 W80 a b"},
      {{"-u3W80", "a", "b"}, "unified C3 W80 a b"},
      {{"-qLold", "-rL", "new", "a", "b"},
       "normal C3 W130 Brief Recursive L[old] L[new] a b"},
      // The value is the rest of the argument, letters and all, or the next
      // argument whatever it looks like.
      {{"-rLq", "a", "b"}, "normal C3 W130 Recursive L[q] a b"},
      {{"-qL", "-r", "a", "b"}, "normal C3 W130 Brief L[-r] a b"},
      {{"-wbBEZd", "a", "b"}, "normal C3 W130 a b"},
      {{"-dia", "a", "b"}, "normal C3 W130 IgnoreCase Text a b"},
  });
}

// --color takes a value only after "=". Bare --color means auto and leaves the next argument
// alone, so "--color", "never", "a", "b" has three operands and fails in the Errors table.
TEST(Args, ColorAndRecursive) {
  expectParsed({
      {{"--color", "x", "y"}, "normal C3 W130 ColorAuto x y"},
      {{"--color=auto", "x", "y"}, "normal C3 W130 ColorAuto x y"},
      {{"--color=always", "x", "y"}, "normal C3 W130 ColorAlways x y"},
      {{"--color=always", "--color=never", "x", "y"}, "normal C3 W130 x y"},
      {{"-r", "x", "y"}, "normal C3 W130 Recursive x y"},
      {{"--recursive", "x", "y"}, "normal C3 W130 Recursive x y"},
  });
}

// The options as given, values included, for the line printed before each
// pair of a recursive comparison; operands and "--" are not options.
TEST(Args, OptionsAsGiven) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> want;
  };
  // In the third case the first "--" is the value of -L and is kept, the second ends the options
  // and is dropped, and "-W" after it is an operand. In the last case x takes "gen", j takes "2"
  // and X takes "f"; these go, and what is left of each bundle is split up, a count staying with
  // its letter: "-Nu3j2" becomes "-N", "-u3". "-rL" holds no such letter and stays whole, with its
  // value "x".
  const Case cases[] = {
      {{"a", "b"}, {}},
      {{"-r", "a", "-u", "b"}, {"-r", "-u"}},
      {{"-U", "5", "-L", "--", "a", "--", "-W"}, {"-U", "5", "-L", "--"}},
      {{"--width=40", "-y", "-r", "-", "b"}, {"--width=40", "-y", "-r"}},
      // A bundle as typed, with the value it took from the next argument.
      {{"-ru", "-yW", "80", "-qLx", "a", "b"}, {"-ru", "-yW", "80", "-qLx"}},
      // A bundle with letters that steer only the walk keeps its other
      // letters, each alone.
      {{"-rxgen", "-Nu3j2", "-qX", "f", "-rL", "x", "a", "b"},
       {"-r", "-N", "-u3", "-q", "-rL", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    std::string out;
    Result<Config> r = parseArgs(c.args, out);
    ASSERT_FALSE(r.err) << r.err->msg;
    EXPECT_EQ(r.value.options, c.want);
  }
}

// The options of a recursive walk: what they set, and which of the words
// of `options` belong to an option that steers the walk alone.
TEST(Args, WalkOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string want;  // what the walk options set
    // One inner list for each option: a single word when the value is attached, as in
    // "--exclude=", and two when the value was the next argument.
    std::vector<std::vector<std::string>> walkOnly;
  };
  // Values are grouped by kind, whatever order the options came in, and keep their order within a
  // kind. "j0" means that no job count was given, since the parser refuses 0 as a value.
  const auto walkSummary = [](const Config& c) {
    std::string s = c.newFile ? "N" : "-";
    for (const std::string& x : c.excludes) s += " x[" + x + "]";
    for (const std::string& x : c.excludeFiles) s += " X[" + x + "]";
    for (const std::string& x : c.verilogExts) s += " e[" + x + "]";
    return s + " j" + std::to_string(c.jobs);
  };
  // Patterns, pattern files and endings add up, an empty pattern included, while a later job count
  // replaces the earlier one: "-j", "3", "--jobs=+5" ends at 5, yet both options are listed in
  // walkOnly. "-h" after --exclude is a pattern and asks for no help. -N sets newFile without
  // being listed, and so do the letters inside a bundle, which OptionsAsGiven shows already left
  // out of options.
  const Case cases[] = {
      {{"a", "b"}, "- j0", {}},
      {{"-N", "a", "b"}, "N j0", {}},
      {{"--new-file", "a", "b"}, "N j0", {}},
      {{"-x", "*.o", "--exclude", "-h", "--exclude=", "-xgen", "a", "b"},
       "- x[*.o] x[-h] x[] x[gen] j0",
       {{"-x", "*.o"}, {"--exclude", "-h"}, {"--exclude="}, {"-xgen"}}},
      {{"-X", "f", "--exclude-from", "g", "--exclude-from=h", "-Xi", "a", "b"},
       "- X[f] X[g] X[h] X[i] j0",
       {{"-X", "f"}, {"--exclude-from", "g"}, {"--exclude-from=h"}, {"-Xi"}}},
      // An ending is kept without its one leading dot.
      {{"--verilog-ext", ".vt", "--verilog-ext=sv.in", "--verilog-ext", "..v",
        "a", "b"},
       "- e[vt] e[sv.in] e[.v] j0",
       {{"--verilog-ext", ".vt"},
        {"--verilog-ext=sv.in"},
        {"--verilog-ext", "..v"}}},
      {{"-j", "3", "a", "b"}, "- j3", {{"-j", "3"}}},
      {{"-j", "3", "--jobs=+5", "a", "b"},
       "- j5",
       {{"-j", "3"}, {"--jobs=+5"}}},
      {{"--jobs", "1", "-j8", "a", "b"}, "- j8", {{"--jobs", "1"}, {"-j8"}}},
      // A label that looks like a walk option is a label.
      {{"-L", "-j", "-r", "a", "b"}, "- j0", {}},
      // In a bundle they take values as -L does.
      {{"-rxgen", "-Nuj2", "-qX", "f", "a", "b"}, "N x[gen] X[f] j2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    std::string out;
    Result<Config> r = parseArgs(c.args, out);
    ASSERT_FALSE(r.err) << r.err->msg;
    EXPECT_EQ(walkSummary(r.value), c.want);
    // Compares the grouping as well as the words, so a value listed apart from its option fails.
    EXPECT_EQ(r.value.walkOptions, c.walkOnly);
  }
}

// The value of a label is taken without looking at it: "-h" prints no help, "--" does not end the
// options, and an empty label is kept. With "--label=x=y" only the first "=" separates, leaving
// "x=y". More than two labels are accepted and stay in order.
TEST(Args, Labels) {
  expectParsed({
      {{"-L", "-x", "a", "b"}, "normal C3 W130 L[-x] a b"},
      {{"--label", "", "a", "b"}, "normal C3 W130 L[] a b"},
      {{"--label=", "a", "b"}, "normal C3 W130 L[] a b"},
      {{"--label=x=y", "-Lz", "-L", "--", "a", "b"},
       "normal C3 W130 L[x=y] L[z] L[--] a b"},
      {{"-L", "-h", "-L", "-W", "a", "b"}, "normal C3 W130 L[-h] L[-W] a b"},
  });
}

// --pragma takes a word, in its next argument or after "=", as often as
// given; the values keep their case and their order.
TEST(Args, Pragmas) {
  expectParsed({
      {{"--pragma", "vendor", "a", "b"}, "normal C3 W130 P[vendor] a b"},
      {{"--pragma=Vendor", "--rtl", "--pragma", "--x", "a", "b"},
       "normal C3 W130 Rtl P[Vendor] P[--x] a b"},
      {{"--pragma", "\u00C9da", "--pragma=a=b", "a", "b"},
       "normal C3 W130 P[\u00C9da] P[a=b] a b"},
  });
}

TEST(Args, Errors) {
  // This clash outranks the operand count but not a bad option: "--json", "--side-by-side" has no
  // operands and still gets this text, while "--json", "-u", "-k" reports "-k".
  const std::string jsonLayout =
      "--json is a layout of its own: not with -u, -c or -y";
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // The wording shows where the value stood. A value from the next argument is quoted after the
  // option's name, as in -U: "x" is not a number; an attached one is shown as part of the whole
  // argument, as in -u++1: not a number. "-u", "5", "a", "b" fails on the operand count because -u
  // takes only attached digits, which makes 5 a third file. "-color" is read as -c with the count
  // "olor", not as a misspelt --color.
  const Case cases[] = {
      {{}, "need two files to compare"},
      {{"--"}, "need two files to compare"},
      {{"a", "b", "c"}, "need two files to compare"},
      {{"a", "-", "b"}, "need two files to compare"},
      {{"-u", "5", "a", "b"}, "need two files to compare"},
      {{"-k"}, "unknown option \"-k\""},
      {{"-k", "-h"}, "unknown option \"-k\""},
      {{"a", "b", "c", "-k"}, "unknown option \"-k\""},
      {{"-H", "a", "b"}, "unknown option \"-H\""},
      {{"--help=", "a", "b"}, "unknown option \"--help=\""},
      {{"--text=1", "a", "b"}, "unknown option \"--text=1\""},
      {{"--moves=1", "a", "b"}, "unknown option \"--moves=1\""},
      {{"-moves", "a", "b"}, "unknown option \"-moves\""},
      // --json is a layout of its own, whichever comes first; a bad option
      // is still reported first.
      {{"--json", "-u", "a", "b"}, jsonLayout},
      {{"-U0", "--json-text", "a", "b"}, jsonLayout},
      {{"--context=1", "--json", "a", "b"}, jsonLayout},
      {{"--json", "-yW80", "a", "b"}, jsonLayout},
      {{"--json", "--side-by-side"}, jsonLayout},
      {{"--json", "-u", "-k", "a", "b"}, "unknown option \"-k\""},
      {{"---", "a", "b"}, "unknown option \"---\""},
      {{"-\t\xff", "a", "b"}, "unknown option \"-\\t\\xff\""},
      {{"a", "b", "-U"}, "-U needs a number"},
      {{"-C"}, "-C needs a number"},
      {{"-W"}, "-W needs a number"},
      {{"--width"}, "--width needs a number"},
      {{"a", "-L"}, "-L needs a label"},
      {{"--label"}, "--label needs a label"},
      {{"a", "b", "--pragma"}, "--pragma needs a word"},
      {{"--pragma", "", "a", "b"}, "--pragma: \"\" is not a word"},
      {{"--pragma", "a b", "a", "b"}, "--pragma: \"a b\" is not a word"},
      {{"--pragma", "x\t", "a", "b"}, "--pragma: \"x\\t\" is not a word"},
      {{"--pragma=", "a", "b"}, "--pragma=: not a word"},
      {{"--pragma= x", "a", "b"}, "--pragma= x: not a word"},
      {{"--pragmas", "a", "b"}, "unknown option \"--pragmas\""},
      {{"-U", "x", "a", "b"}, "-U: \"x\" is not a number"},
      {{"-C", "", "a", "b"}, "-C: \"\" is not a number"},
      {{"-U", "--", "a", "b"}, "-U: \"--\" is not a number"},
      {{"-U", " 5", "a", "b"}, "-U: \" 5\" is not a number"},
      {{"-U", "5 ", "a", "b"}, "-U: \"5 \" is not a number"},
      {{"-C", "+", "a", "b"}, "-C: \"+\" is not a number"},
      {{"-C", "+-1", "a", "b"}, "-C: \"+-1\" is not a number"},
      {{"-C", "0x10", "a", "b"}, "-C: \"0x10\" is not a number"},
      {{"-U", "9223372036854775808", "a", "b"},
       "-U: \"9223372036854775808\" is not a number"},
      {{"-U", "-9223372036854775809", "a", "b"},
       "-U: \"-9223372036854775809\" is not a number"},
      {{"-u9223372036854775808", "a", "b"},
       "-u9223372036854775808: not a number"},
      {{"-unified", "a", "b"}, "-unified: not a number"},
      {{"-u++1", "a", "b"}, "-u++1: not a number"},
      {{"--color=", "a", "b"},
       "--color=: not a colour choice (never, always or auto)"},
      {{"--color=Always", "a", "b"},
       "--color=Always: not a colour choice (never, always or auto)"},
      {{"--color", "never", "a", "b"}, "need two files to compare"},
      {{"--colour", "a", "b"}, "unknown option \"--colour\""},
      {{"-color", "a", "b"}, "-color: not a number"},
      {{"--context=abc", "a", "b"}, "--context=abc: not a number"},
      {{"--context=", "a", "b"}, "--context=: not a number"},
      {{"-W", "0", "a", "b"}, "-W: \"0\" is not a width"},
      {{"--width", "-5", "a", "b"}, "--width: \"-5\" is not a width"},
      {{"-W", "wide", "a", "b"}, "-W: \"wide\" is not a width"},
      {{"--width=0", "a", "b"}, "--width=0: not a width"},
      {{"--width=", "a", "b"}, "--width=: not a width"},
      {{"-W0", "a", "b"}, "-W0: not a width"},
      {{"-Wall", "a", "b"}, "-Wall: not a width"},
      // A bundle that does not read fails with the message its argument
      // gets alone: an unknown letter or character (even after a help
      // letter), a value missing or rejected, a count not only digits.
      {{"-rk", "a", "b"}, "unknown option \"-rk\""},
      {{"-kr", "a", "b"}, "unknown option \"-kr\""},
      {{"-q5", "a", "b"}, "unknown option \"-q5\""},
      {{"-r-", "a", "b"}, "unknown option \"-r-\""},
      {{"-h5", "a", "b"}, "unknown option \"-h5\""},
      {{"-U0q", "a", "b"}, "unknown option \"-U0q\""},
      {{"-Ux", "a", "b"}, "unknown option \"-Ux\""},
      {{"-yW0", "a", "b"}, "unknown option \"-yW0\""},
      {{"-yW", "wide", "a", "b"}, "unknown option \"-yW\""},
      {{"a", "b", "-yW"}, "unknown option \"-yW\""},
      {{"a", "b", "-ruL"}, "unknown option \"-ruL\""},
      {{"-uk", "a", "b"}, "-uk: not a number"},
      {{"-u3k", "a", "b"}, "-u3k: not a number"},
      {{"-u-q", "a", "b"}, "-u-q: not a number"},
      {{"-u99999999999999999999q", "a", "b"},
       "-u99999999999999999999q: not a number"},
      {{"-W80y", "a", "b"}, "-W80y: not a width"},
      {{"-Wide", "a", "b"}, "-Wide: not a width"},
      {{"-ru"}, "need two files to compare"},
      {{"a", "b", "-x"}, "-x needs a pattern"},
      {{"a", "b", "--exclude"}, "--exclude needs a pattern"},
      {{"a", "b", "-X"}, "-X needs a file"},
      {{"a", "b", "--exclude-from"}, "--exclude-from needs a file"},
      {{"a", "b", "--verilog-ext"}, "--verilog-ext needs a file extension"},
      {{"--verilog-ext", "", "a", "b"},
       "--verilog-ext: \"\" is not an extension"},
      {{"--verilog-ext", ".", "a", "b"},
       "--verilog-ext: \".\" is not an extension"},
      {{"--verilog-ext=", "a", "b"}, "--verilog-ext=: not an extension"},
      {{"--verilog-ext=.", "a", "b"}, "--verilog-ext=.: not an extension"},
      {{"a", "b", "-j"}, "-j needs a number"},
      {{"a", "b", "--jobs"}, "--jobs needs a number"},
      {{"-j", "0", "a", "b"}, "-j: \"0\" is not a job count"},
      {{"--jobs", "-2", "a", "b"}, "--jobs: \"-2\" is not a job count"},
      {{"-j", "all", "a", "b"}, "-j: \"all\" is not a job count"},
      {{"--jobs=0", "a", "b"}, "--jobs=0: not a job count"},
      {{"--jobs=", "a", "b"}, "--jobs=: not a job count"},
      {{"-j0", "a", "b"}, "-j0: not a job count"},
      // The first bad argument is reported, before the operand count.
      {{"a", "b", "c", "-W", "0", "-x"}, "-W: \"0\" is not a width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    std::string out;
    Result<Config> r = parseArgs(c.args, out);
    // Guards the reads through r.err below, which need an error to be present.
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err->msg, c.want);
    // Tells a real error from the help and version stops, which also come back through r.err.
    EXPECT_FALSE(r.err->stop);
    EXPECT_EQ(out, "");
  }
}

TEST(Args, HelpAndVersionStop) {
  // Taken from usage() itself, so this test checks only when the text is printed; UsageText checks
  // what it says.
  const std::string help = usage();
  struct Case {
    std::vector<std::string> args;
    std::string want;  // appended to "prior\n"
  };
  // Reading ends at the first help or version option, so what follows is not judged: "-h", "-k"
  // prints help, while "-k", "-h" in the Errors table fails on "-k". Three operands before "-h" do
  // no harm either, since the stop comes ahead of the operand count. In "-x", "-h", "-h" the first
  // "-h" is the pattern of -x and only the second asks for help.
  const Case cases[] = {
      {{"-h"}, help},
      {{"--help", "a", "b"}, help},
      {{"-h", "-k"}, help},
      {{"-x", "-h", "-h"}, help},
      {{"a", "b", "c", "-h", "-U"}, help},
      {{"-v"}, "skein 1.0.0\n"},
      {{"--version", "-h"}, "skein 1.0.0\n"},
      {{"-q", "-v", "a"}, "skein 1.0.0\n"},
      // Read left to right, a bundle stops at its help or version letter.
      {{"-qh", "a", "b"}, help},
      {{"-vh"}, "skein 1.0.0\n"},
      {{"-hv"}, help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    // Starting with text in out shows that parseArgs appends to it and does not overwrite it.
    std::string out = "prior\n";
    Result<Config> r = parseArgs(c.args, out);
    ASSERT_TRUE(r.err);
    // A caller has to look at stop before treating r.err as a failure, since a request for help
    // sets r.err as well.
    EXPECT_TRUE(r.err->stop);
    EXPECT_EQ(out, "prior\n" + c.want);
  }
}

TEST(Args, UsageText) {
  const std::string text = usage();
  // The exact size in bytes catches an edit to parts of the text that no fragment below covers. A
  // deliberate change to the usage text that alters its length has to update this number too.
  EXPECT_EQ(text.size(), 5931u);
  // A "%s" left in the text would be a placeholder that was not filled in.
  EXPECT_EQ(text.find("%s"), std::string::npos);
  // All fragments but the first begin with a newline, so they match only at the start of a line,
  // and those that span several lines also pin which lines follow each other. Entries 0 and 5 are
  // used by index below as the beginning and the end of the text, so inserting an entry before
  // either shifts those checks to the wrong fragment.
  const std::string_view lines[] = {
      "skein 1.0.0 - Verilog aware diff (ignores whitespace, line wrapping "
      "and comments)\n\nusage: skein [options] file1 file2\n\nlayout:\n",
      "\n  -u, -U N, --unified[=N]        unified (top/bottom) output, N "
      "context lines [3]\n",
      "\n  -w -b -B -E -Z --ignore-all-space --ignore-space-change\n"
      "                                 accepted for compatibility (always "
      "ignored)\n",
      "\n  -L, --label LABEL              use LABEL instead of the file name "
      "(twice)\n",
      "\n      --rtl                      read the files as hand-written RTL: "
      "checks that\n",
      "\n      --no-check                 do not run the structural checks\n"
      "\nexit status: 0 same, 1 different, 2 trouble\n",
      "\n      --pragma WORD              with --rtl: also take comments whose "
      "first\n                                 word is WORD as tool pragmas "
      "(repeatable)\n",
      "\n  -r, --recursive                compare two directories file by "
      "file\n  -N, --new-file ",
      "\n  -x, --exclude=PAT              with -r: skip files and directories "
      "whose\n",
      "\n  -X, --exclude-from=FILE        with -r: skip the names that match "
      "any pattern\n",
      "\n      --verilog-ext=EXT          with -r: also compare files ending "
      "in "
      ".EXT as\n",
      "\n  -j N, --jobs=N                 with -r: compare N pairs of files at "
      "once\n                                 [one per core]\n",
      "\n      --plain                    compare as plain text as -r compares "
      "files\n",
      "\n      --moves                    name moved code: a run of statements "
      "removed\n",
      "\n                                 end as [moved to +LINE,COUNT] or\n"
      "                                 [moved from -LINE,COUNT]. With --color "
      "moved\n",
      "\n      --json-text                as --json, with the text of each "
      "changed line\n  (default: normal diff output)\n",
      "\n  (default: normal diff output)\n\nshort options may be bundled and "
      "numbers attached: -ru, -U0, -yW80, -u3q\n\ncolour:\n",
  };
  for (std::string_view l : lines) {
    SCOPED_TRACE(l);
    EXPECT_NE(text.find(l), std::string::npos);
  }
  EXPECT_TRUE(text.starts_with(lines[0]));
  EXPECT_TRUE(text.ends_with(lines[5]));
  // No line of the text may end in a space.
  EXPECT_EQ(text.find(" \n"), std::string::npos);
}

TEST(Args, Quote) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"-x", R"("-x")"},
      {R"(a"b\c'd)", R"("a\"b\\c'd")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"a\0b"sv, R"("a\x00b")"},
      {"\x01\x1b\x1f\x7f", R"("\x01\x1b\x1f\x7f")"},
      // Bytes outside valid UTF-8, one escape each, decoding resumes after.
      {"\xff", R"("\xff")"},
      {"\x80x", R"("\x80x")"},
      {"\xc3", R"("\xc3")"},
      {"\xe2\x82x", R"("\xe2\x82x")"},
      {"\xc3\xc3\xa9", R"("\xc3é")"},
      {"\xc0\x80", R"("\xc0\x80")"},                  // overlong NUL
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // past U+10FFFF
      // Printable characters stand as they are.
      {"é ñ", "\"é ñ\""},
      {"e\xcc\x81", "\"e\xcc\x81\""},                // combining mark
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji, a symbol
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // U+FFFD as text
      // Other non-printable characters: spaces, formats, C1 controls,
      // private use, unassigned.
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xe3\x80\x80", R"("\u3000")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xc2\x85", R"("\u0085")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xef\xbf\xbe", R"("\ufffe")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
  };
  for (const Case& c : cases) {
    // Traces the expected text because the input may hold a NUL, control characters or broken
    // UTF-8, which would garble the failure message.
    SCOPED_TRACE(c.want);
    EXPECT_EQ(quote(c.in), c.want);
  }
}

}  // namespace
}  // namespace skein
