// The command line: turns the arguments into one Config, the only
// configuration skein has (no files, no environment), and owns the help text
// and the version line. Nothing here prints: help and version texts are
// handed back for the driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"
#include "result.h"

namespace skein {

inline constexpr std::string_view version = "1.0.0";

// --color: whether listings are coloured. Auto is decided by the driver
// (a terminal on standard output and no NO_COLOR), never here.
enum class ColorChoice { Never, Always, Auto };

// A plain value record, copied freely.
struct Config {
  // The listing's format, context and width; its colour stays Plain here,
  // as only the driver can tell what `color` means for this run.
  FormatOptions format{};
  bool ignoreCase = false;
  bool showComments = false;
  bool brief = false;
  bool reportSame = false;
  // --ignore-order: each design unit's items compared as a multiset.
  bool ignoreOrder = false;
  // --moves: moved blocks named in the listing (see render); nothing
  // under ignoreOrder.
  bool moves = false;
  // --json: the JSON Lines stream (see json.h) instead of a listing; never
  // with another layout, so format.mode stays Normal. --json-text turns on
  // both.
  bool json = false;
  bool jsonText = false;  // the changed lines' texts in the stream
  std::vector<std::string> labels{};
  bool checkOnly = false;
  bool strict = false;
  bool noCheck = false;
  bool text = false;
  // --plain: every pair read as a recursive walk reads a file that is not
  // Verilog (lines, no lexer, no checks), binary files only as the same
  // bytes or not.
  bool plain = false;
  bool noFallback = false;
  bool rtl = false;
  bool contentCuts = false;
  // --pragma: prefixes of tool pragma comments besides the built-in ones,
  // each a word (no ASCII white space), as given.
  std::vector<std::string> pragmas{};
  ColorChoice color = ColorChoice::Never;
  bool recursive = false;
  // -N: a missing operand, or with -r a file on one side only, is read as
  // an empty file.
  bool newFile = false;
  // -x: shell patterns (fnmatch) matched against the base name of every
  // file and directory met in a recursive walk; a match is skipped.
  std::vector<std::string> excludes{};
  // -X: files of such patterns, one a line, as given: the driver reads them.
  std::vector<std::string> excludeFiles{};
  // --verilog-ext: endings besides the built-in ones that mark a file of a
  // recursive walk as Verilog, each without its leading dot, never empty.
  std::vector<std::string> verilogExts{};
  // -j: how many pairs of a recursive walk are compared at once; 0 means
  // one per core.
  int64_t jobs = 0;
  // The words of each option that steers the walk alone (-x, -X,
  // --verilog-ext, -j), an option's words together, in the order given:
  // they change no pair's listing, so the line printed before a pair's
  // listing leaves them out of `options`.
  std::vector<std::vector<std::string>> walkOptions{};
  // Every argument taken as an option or an option's value, in the order
  // given (without "--" and the operands), a bundle such as "-ru" as typed:
  // a recursive comparison repeats them in the line it prints before each
  // pair's listing.
  std::vector<std::string> options{};
  std::string left{};
  std::string right{};
};

// Parses `args` (without the program name). On success the Config has left
// and right set. On failure the error holds one of the command-line messages
// (e.g. `unknown option "-k"`, "need two files to compare",
// `--color=x: not a colour choice (never, always or auto)`,
// `--pragma: "a b" is not a word`, `-j: "0" is not a job count`,
// `--verilog-ext: "." is not an extension`,
// "--json is a layout of its own: not with -u, -c or -y"), without prefix.
// Short options may be bundled ("-ruq" is "-r -u -q"): a letter that takes
// a value takes the rest of the bundle, or else the next argument ("-U0",
// "-yW80", "-qL old"), and digits after -u or -c are its count ("-u3q").
// An argument that does not read as a bundle fails with the message it got
// before bundles were read: `unknown option "-rk"`, "-uk: not a number",
// "-Wall: not a width".
// For -h/--help and -v/--version the help text or the version line is
// appended to `out` (the driver writes it to standard output) and the error
// has `stop` set. `out` is untouched otherwise.
Result<Config> parseArgs(const std::vector<std::string>& args,
                         std::string& out);

// The full help text, every line ending in a line feed.
std::string usage();

}  // namespace skein
