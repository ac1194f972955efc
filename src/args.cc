#include "args.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include "unicode.h"

namespace skein {
namespace {

// The one "%s" stands for the version; usage() fills it in.
constexpr std::string_view helpText =
    R"help(skein %s - Verilog aware diff (ignores whitespace, line wrapping and comments)

usage: skein [options] file1 file2

layout:
  -u, -U N, --unified[=N]        unified (top/bottom) output, N context lines [3]
  -c, -C N, --context[=N]        context output, N context lines [3]
  -y, --side-by-side             side by side (left/right) output
  -W N, --width=N                width of the side by side output [130]
      --suppress-common-lines    with -y: only show the lines that differ
      --json                     a JSON Lines stream instead of a listing: one
                                 record a line (header, file, change, move,
                                 finding, summary), schema version 1.x; not
                                 with -u, -c or -y
      --json-text                as --json, with the text of each changed line
  (default: normal diff output)

short options may be bundled and numbers attached: -ru, -U0, -yW80, -u3q

colour:
      --color[=WHEN]             colour the listing: never, always or auto
                                 (only on a terminal and without NO_COLOR);
                                 --color alone means auto [never]
      --mark-words               with colour: in each pair of changed lines,
                                 also mark the words that differ

comparison:
  -i, --ignore-case              compare tokens case insensitively
      --show-comments            include comments in the comparison
      --ignore-order             compare each module's items (instances,
                                 declarations, assignments, whole always
                                 blocks, ...) as a set: their order does not
                                 count, only how often each is there. The
                                 listing is a report, not a patch
      --moves                    name moved code: a run of statements removed
                                 in one place and added in another (20 letters
                                 and digits or more) is still listed as removed
                                 and added lines; the hunk header, or side by
                                 side the empty cell beside it, names the other
                                 end as [moved to +LINE,COUNT] or
                                 [moved from -LINE,COUNT]. With --color moved
                                 lines are magenta. Ignored with --ignore-order
  -s, --report-identical-files   report when the files are identical
  -q, --brief                    report only whether the files differ
  -r, --recursive                compare two directories file by file
  -N, --new-file                 compare a missing file (with -r: a file on one
                                 side only) as an empty file
  -x, --exclude=PAT              with -r: skip files and directories whose
                                 name matches the shell pattern PAT
  -X, --exclude-from=FILE        with -r: skip the names that match any pattern
                                 in FILE, one pattern a line
      --verilog-ext=EXT          with -r: also compare files ending in .EXT as
                                 Verilog (EXT with or without its dot;
                                 repeatable). Files not ending in .v .vh .sv
                                 .svh .vg .vo .vm .vlib .svi .vp .svp (any
                                 case) or such an EXT are compared as plain
                                 text, as with -a, and binary files (a NUL byte
                                 in the first 8 KiB) only as same or different
  -j N, --jobs=N                 with -r: compare N pairs of files at once
                                 [one per core]
  -w -b -B -E -Z --ignore-all-space --ignore-space-change
                                 accepted for compatibility (always ignored)

labels:
  -L, --label LABEL              use LABEL instead of the file name (twice)

comparison mode:
  -a, --text                     compare as plain text (one unit per line,
                                 whitespace and comments significant), i.e. what
                                 "diff" does - no Verilog structure at all
      --plain                    compare as plain text as -r compares files
                                 that are not Verilog: lines only, nothing
                                 lexed or checked, so no file fails for what
                                 it holds; binary files (a NUL byte in the
                                 first 8 KiB) only as same or different
      --no-fallback              keep the statement based diff even when a file
                                 looks broken (a warning is still printed)
      --rtl                      read the files as hand-written RTL: checks that
                                 know Verilog and SystemVerilog, tool pragma
                                 comments compared, based literals compared
                                 case insensitively; implies --content-cuts
      --content-cuts             cut long statements (port, parameter, wire
                                 lists) by their content, so one added or
                                 removed item shows as one changed line
      --pragma WORD              with --rtl: also take comments whose first
                                 word is WORD as tool pragmas (repeatable)

syntax:
      --check                    only report structural problems, do not diff
                                 (unbalanced brackets, missing ';', lost
                                 'endmodule'); exit 1 when something is wrong
      --strict                   fail with exit 2 when a file has structural
                                 problems, instead of warning and diffing
      --no-check                 do not run the structural checks

exit status: 0 same, 1 different, 2 trouble
)help";

// An optional sign and at least one decimal digit, within int64_t.
// from_chars takes a '-' but no '+', so a '+' is dropped first; it must not
// leave a second sign behind.
std::optional<int64_t> number(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  int64_t n = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, n);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return n;
}

std::optional<Error> failWith(std::string msg) {
  return Error{.msg = std::move(msg)};
}

// How a rule matches an argument: the whole argument, the whole argument
// with its value in the next argument, or a prefix with the value after it.
// Count is a prefix whose value is a count (-u5): alone in an argument the
// whole rest is the count, so -uq is not a number, while in a bundle only
// the digits after the letter are (-u3q is -u3 -q).
enum class Match { Exact, NextValue, Prefix, Count };

// What a rule is given: the argument as typed (in a bundle the letter's own
// form, "-U") and its value (the next argument, or the text after the
// prefix; empty for Exact rules).
struct Taken {
  std::string_view arg{};
  std::string_view value{};
};

using Handler = std::optional<Error> (*)(Config&, const Taken&, std::string&);

struct Rule {
  std::string_view form{};
  Match match = Match::Exact;
  Handler apply = nullptr;
  std::string_view needs{};  // NextValue: what a missing value is called
};

// A negative count still picks the mode but keeps the earlier context.
std::optional<Error> setMode(Config& cfg, OutputMode mode,
                             std::optional<int64_t> n) {
  cfg.format.mode = mode;
  if (n && *n >= 0) cfg.format.context = *n;
  return std::nullopt;
}

std::optional<Error> setWidth(Config& cfg, std::optional<int64_t> n) {
  cfg.format.width = *n;
  return std::nullopt;
}

bool isWidth(std::optional<int64_t> n) { return n && *n >= 1; }

template <bool Config::*field>
std::optional<Error> turnOn(Config& cfg, const Taken&, std::string&) {
  cfg.*field = true;
  return std::nullopt;
}

template <OutputMode mode>
std::optional<Error> pickMode(Config& cfg, const Taken&, std::string&) {
  cfg.format.mode = mode;
  return std::nullopt;
}

std::optional<Error> suppressCommon(Config& cfg, const Taken&, std::string&) {
  cfg.format.suppressCommon = true;
  return std::nullopt;
}

std::optional<Error> markWords(Config& cfg, const Taken&, std::string&) {
  cfg.format.markWords = true;
  return std::nullopt;
}

std::optional<Error> jsonText(Config& cfg, const Taken&, std::string&) {
  cfg.json = true;
  cfg.jsonText = true;
  return std::nullopt;
}

std::optional<Error> ignore(Config&, const Taken&, std::string&) {
  return std::nullopt;
}

std::optional<Error> help(Config&, const Taken&, std::string& out) {
  out += usage();
  return Error{.msg = "exit", .stop = true};
}

std::optional<Error> showVersion(Config&, const Taken&, std::string& out) {
  out += "skein " + std::string(version) + "\n";
  return Error{.msg = "exit", .stop = true};
}

// Unlike --context=, a count that is not a number is quietly ignored.
std::optional<Error> unifiedEquals(Config& cfg, const Taken& t, std::string&) {
  return setMode(cfg, OutputMode::Unified, number(t.value));
}

std::optional<Error> countNext(Config& cfg, const Taken& t, std::string&) {
  const std::optional<int64_t> n = number(t.value);
  if (!n) {
    return failWith(std::string(t.arg) + ": " + quote(t.value) +
                    " is not a number");
  }
  return setMode(cfg, t.arg == "-U" ? OutputMode::Unified : OutputMode::Context,
                 n);
}

template <OutputMode mode>
std::optional<Error> countAttached(Config& cfg, const Taken& t, std::string&) {
  const std::optional<int64_t> n = number(t.value);
  if (!n) return failWith(std::string(t.arg) + ": not a number");
  return setMode(cfg, mode, n);
}

std::optional<Error> widthNext(Config& cfg, const Taken& t, std::string&) {
  const std::optional<int64_t> n = number(t.value);
  if (!isWidth(n)) {
    return failWith(std::string(t.arg) + ": " + quote(t.value) +
                    " is not a width");
  }
  return setWidth(cfg, n);
}

std::optional<Error> widthAttached(Config& cfg, const Taken& t, std::string&) {
  const std::optional<int64_t> n = number(t.value);
  if (!isWidth(n)) return failWith(std::string(t.arg) + ": not a width");
  return setWidth(cfg, n);
}

std::optional<Error> colorAuto(Config& cfg, const Taken&, std::string&) {
  cfg.color = ColorChoice::Auto;
  return std::nullopt;
}

std::optional<Error> colorEquals(Config& cfg, const Taken& t, std::string&) {
  constexpr std::pair<std::string_view, ColorChoice> choices[] = {
      {"never", ColorChoice::Never},
      {"always", ColorChoice::Always},
      {"auto", ColorChoice::Auto},
  };
  for (const auto& [name, choice] : choices) {
    if (t.value == name) {
      cfg.color = choice;
      return std::nullopt;
    }
  }
  return failWith(std::string(t.arg) +
                  ": not a colour choice (never, always or auto)");
}

std::optional<Error> addLabel(Config& cfg, const Taken& t, std::string&) {
  cfg.labels.emplace_back(t.value);
  return std::nullopt;
}

// A pragma prefix is a comment's first word: not empty, no ASCII white
// space (which is what separates a comment's words).
bool isWord(std::string_view s) {
  return !s.empty() && s.find_first_of(" \t\n\r\f\v") == std::string_view::npos;
}

std::optional<Error> pragmaNext(Config& cfg, const Taken& t, std::string&) {
  if (!isWord(t.value)) {
    return failWith(std::string(t.arg) + ": " + quote(t.value) +
                    " is not a word");
  }
  cfg.pragmas.emplace_back(t.value);
  return std::nullopt;
}

std::optional<Error> pragmaAttached(Config& cfg, const Taken& t, std::string&) {
  if (!isWord(t.value)) return failWith(std::string(t.arg) + ": not a word");
  cfg.pragmas.emplace_back(t.value);
  return std::nullopt;
}

// Notes the words of a walk-only option: its argument, and the value when
// that was the next argument.
void walkOnly(Config& cfg, const Taken& t, bool valueNext) {
  std::vector<std::string> words = {std::string(t.arg)};
  if (valueNext) words.emplace_back(t.value);
  cfg.walkOptions.push_back(std::move(words));
}

template <bool valueNext>
std::optional<Error> addExclude(Config& cfg, const Taken& t, std::string&) {
  cfg.excludes.emplace_back(t.value);
  walkOnly(cfg, t, valueNext);
  return std::nullopt;
}

template <bool valueNext>
std::optional<Error> addExcludeFile(Config& cfg, const Taken& t, std::string&) {
  cfg.excludeFiles.emplace_back(t.value);
  walkOnly(cfg, t, valueNext);
  return std::nullopt;
}

// An ending is kept without its dot; nothing is left of "" or ".".
std::optional<std::string_view> extension(std::string_view s) {
  if (s.starts_with('.')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  return s;
}

std::optional<Error> extNext(Config& cfg, const Taken& t, std::string&) {
  const std::optional<std::string_view> e = extension(t.value);
  if (!e) {
    return failWith(std::string(t.arg) + ": " + quote(t.value) +
                    " is not an extension");
  }
  cfg.verilogExts.emplace_back(*e);
  walkOnly(cfg, t, true);
  return std::nullopt;
}

std::optional<Error> extAttached(Config& cfg, const Taken& t, std::string&) {
  const std::optional<std::string_view> e = extension(t.value);
  if (!e) return failWith(std::string(t.arg) + ": not an extension");
  cfg.verilogExts.emplace_back(*e);
  walkOnly(cfg, t, false);
  return std::nullopt;
}

bool isJobs(std::optional<int64_t> n) { return n && *n >= 1; }

std::optional<Error> jobsNext(Config& cfg, const Taken& t, std::string&) {
  const std::optional<int64_t> n = number(t.value);
  if (!isJobs(n)) {
    return failWith(std::string(t.arg) + ": " + quote(t.value) +
                    " is not a job count");
  }
  cfg.jobs = *n;
  walkOnly(cfg, t, true);
  return std::nullopt;
}

std::optional<Error> jobsAttached(Config& cfg, const Taken& t, std::string&) {
  const std::optional<int64_t> n = number(t.value);
  if (!isJobs(n)) return failWith(std::string(t.arg) + ": not a job count");
  cfg.jobs = *n;
  walkOnly(cfg, t, false);
  return std::nullopt;
}

// The option rules, tried in order; the first that matches applies. Each
// exact form comes before the prefix form that would also match it (-u
// before -uN), so an attached value is never empty where it must be a
// number. A form of one letter ("-q") is also what that letter means in a
// bundle (see split()): an Exact row makes it a flag, a NextValue row a
// letter that takes a value, a Count row lets digits follow it. So a new
// short option is one row here and bundles with the others at once.
constexpr Rule rules[] = {
    {"-h", Match::Exact, help},
    {"--help", Match::Exact, help},
    {"-v", Match::Exact, showVersion},
    {"--version", Match::Exact, showVersion},
    {"-u", Match::Exact, pickMode<OutputMode::Unified>},
    {"--unified", Match::Exact, pickMode<OutputMode::Unified>},
    {"--unified=", Match::Prefix, unifiedEquals},
    {"-U", Match::NextValue, countNext, "number"},
    {"-C", Match::NextValue, countNext, "number"},
    {"-u", Match::Count, countAttached<OutputMode::Unified>},
    {"-c", Match::Exact, pickMode<OutputMode::Context>},
    {"--context", Match::Exact, pickMode<OutputMode::Context>},
    {"--context=", Match::Prefix, countAttached<OutputMode::Context>},
    {"-c", Match::Count, countAttached<OutputMode::Context>},
    {"-y", Match::Exact, pickMode<OutputMode::Side>},
    {"--side-by-side", Match::Exact, pickMode<OutputMode::Side>},
    {"-W", Match::NextValue, widthNext, "number"},
    {"--width", Match::NextValue, widthNext, "number"},
    {"--width=", Match::Prefix, widthAttached},
    {"-W", Match::Prefix, widthAttached},
    {"-a", Match::Exact, turnOn<&Config::text>},
    {"--text", Match::Exact, turnOn<&Config::text>},
    {"--plain", Match::Exact, turnOn<&Config::plain>},
    {"--no-fallback", Match::Exact, turnOn<&Config::noFallback>},
    {"--rtl", Match::Exact, turnOn<&Config::rtl>},
    {"--content-cuts", Match::Exact, turnOn<&Config::contentCuts>},
    {"--pragma", Match::NextValue, pragmaNext, "word"},
    {"--pragma=", Match::Prefix, pragmaAttached},
    {"--check", Match::Exact, turnOn<&Config::checkOnly>},
    {"--strict", Match::Exact, turnOn<&Config::strict>},
    {"--no-check", Match::Exact, turnOn<&Config::noCheck>},
    {"--suppress-common-lines", Match::Exact, suppressCommon},
    {"--json", Match::Exact, turnOn<&Config::json>},
    {"--json-text", Match::Exact, jsonText},
    {"-i", Match::Exact, turnOn<&Config::ignoreCase>},
    {"--ignore-case", Match::Exact, turnOn<&Config::ignoreCase>},
    {"--show-comments", Match::Exact, turnOn<&Config::showComments>},
    {"--ignore-order", Match::Exact, turnOn<&Config::ignoreOrder>},
    {"--moves", Match::Exact, turnOn<&Config::moves>},
    {"-q", Match::Exact, turnOn<&Config::brief>},
    {"--brief", Match::Exact, turnOn<&Config::brief>},
    {"-r", Match::Exact, turnOn<&Config::recursive>},
    {"--recursive", Match::Exact, turnOn<&Config::recursive>},
    {"-N", Match::Exact, turnOn<&Config::newFile>},
    {"--new-file", Match::Exact, turnOn<&Config::newFile>},
    {"-x", Match::NextValue, addExclude<true>, "pattern"},
    {"--exclude", Match::NextValue, addExclude<true>, "pattern"},
    {"--exclude=", Match::Prefix, addExclude<false>},
    {"-x", Match::Prefix, addExclude<false>},
    {"-X", Match::NextValue, addExcludeFile<true>, "file"},
    {"--exclude-from", Match::NextValue, addExcludeFile<true>, "file"},
    {"--exclude-from=", Match::Prefix, addExcludeFile<false>},
    {"-X", Match::Prefix, addExcludeFile<false>},
    {"--verilog-ext", Match::NextValue, extNext, "file extension"},
    {"--verilog-ext=", Match::Prefix, extAttached},
    {"-j", Match::NextValue, jobsNext, "number"},
    {"--jobs", Match::NextValue, jobsNext, "number"},
    {"--jobs=", Match::Prefix, jobsAttached},
    {"-j", Match::Prefix, jobsAttached},
    {"--color", Match::Exact, colorAuto},
    {"--color=", Match::Prefix, colorEquals},
    {"--mark-words", Match::Exact, markWords},
    {"-s", Match::Exact, turnOn<&Config::reportSame>},
    {"--report-identical-files", Match::Exact, turnOn<&Config::reportSame>},
    {"-L", Match::NextValue, addLabel, "label"},
    {"--label", Match::NextValue, addLabel, "label"},
    {"--label=", Match::Prefix, addLabel},
    {"-L", Match::Prefix, addLabel},
    {"-w", Match::Exact, ignore},
    {"--ignore-all-space", Match::Exact, ignore},
    {"-b", Match::Exact, ignore},
    {"--ignore-space-change", Match::Exact, ignore},
    {"-B", Match::Exact, ignore},
    {"--ignore-blank-lines", Match::Exact, ignore},
    {"-E", Match::Exact, ignore},
    {"--ignore-tab-expansion", Match::Exact, ignore},
    {"-Z", Match::Exact, ignore},
    {"--ignore-trailing-space", Match::Exact, ignore},
    {"-d", Match::Exact, ignore},
    {"--ignore-cr-at-eol", Match::Exact, ignore},
    {"--minimal", Match::Exact, ignore},
};

// Applies the first rule that matches args[i] (an argument that begins
// with '-', other than "-" and "--"), or fails with "unknown option".
// Advances `i` past a value taken from the next argument, whatever that
// looks like (even "--" or "").
std::optional<Error> byRules(const std::vector<std::string>& args, int64_t& i,
                             Config& cfg, std::string& out) {
  const std::string_view a = args[i];
  for (const Rule& r : rules) {
    switch (r.match) {
      case Match::Exact:
        if (a == r.form) return r.apply(cfg, {.arg = a}, out);
        break;
      case Match::NextValue:
        if (a == r.form) {
          if (i + 1 >= std::ssize(args)) {
            return failWith(std::string(a) + " needs a " +
                            std::string(r.needs));
          }
          return r.apply(cfg, {.arg = a, .value = args[++i]}, out);
        }
        break;
      case Match::Prefix:
      case Match::Count:
        if (a.starts_with(r.form)) {
          return r.apply(cfg, {.arg = a, .value = a.substr(r.form.size())},
                         out);
        }
        break;
    }
  }
  return failWith("unknown option " + quote(a));
}

// The rule `letter` stands for in a bundle: its Count row when digits
// follow it, else its Exact or NextValue row; null when no short option
// has that letter.
const Rule* shortRule(char letter, bool digitsFollow) {
  const Rule* found = nullptr;
  for (const Rule& r : rules) {
    if (r.form.size() != 2 || r.form[0] != '-' || r.form[1] != letter) {
      continue;
    }
    if (r.match == Match::Count && digitsFollow) return &r;
    if (found == nullptr &&
        (r.match == Match::Exact || r.match == Match::NextValue)) {
      found = &r;
    }
  }
  return found;
}

// One letter of a bundle with its value (the digits of a count, or what a
// letter that takes a value took).
struct Piece {
  const Rule* rule = nullptr;
  std::string_view value{};
};

// Cuts the bundle args[i] ("-ruq", "-u3q", "-yW80") into its letters, left
// to right. A letter that takes a value takes the rest of the argument, or,
// ending it, the next argument (then `i` is advanced past that one).
// Nothing when a letter is no short option or a value is missing. Values
// view `args`.
std::optional<std::vector<Piece>> split(const std::vector<std::string>& args,
                                        int64_t& i) {
  const std::string_view a = args[i];
  std::vector<Piece> pieces;
  size_t k = 1;
  while (k < a.size()) {
    const char letter = a[k++];
    const std::string_view rest = a.substr(k);
    const size_t digits =
        std::min(rest.find_first_not_of("0123456789"), rest.size());
    const Rule* r = shortRule(letter, digits > 0);
    if (r == nullptr) return std::nullopt;
    std::string_view value;
    if (r->match == Match::Count) {
      value = rest.substr(0, digits);
      k += digits;
    } else if (r->match == Match::NextValue && !rest.empty()) {
      value = rest;
      k = a.size();
    } else if (r->match == Match::NextValue) {
      if (i + 1 >= std::ssize(args)) return std::nullopt;
      value = args[++i];
    }
    pieces.push_back({.rule = r, .value = value});
  }
  return pieces;
}

// Applies args[i] by the rules. What they reject and begins with a single
// '-' is then read as a bundle of short options, into a copy of `cfg` that
// is taken only when every letter and value is good, so a bundle that fails
// leaves nothing behind. A failing bundle keeps the message the rules gave
// its argument (an unknown option, "-uk: not a number", "-Wall: not a
// width"): no command line that failed before bundles were read fails
// differently. A help or version letter stops the bundle where it stands.
// Advances `i` past a value taken from the next argument.
std::optional<Error> option(const std::vector<std::string>& args, int64_t& i,
                            Config& cfg, std::string& out) {
  const int64_t at = i;
  std::optional<Error> err = byRules(args, i, cfg, out);
  if (!err) {
    cfg.options.insert(cfg.options.end(), args.begin() + at,
                       args.begin() + i + 1);
    return err;
  }
  if (err->stop || args[at].starts_with("--")) return err;
  int64_t next = at;
  const std::optional<std::vector<Piece>> pieces = split(args, next);
  if (!pieces) return err;
  Config read = cfg;
  // The letters that steer the pairs, as separate options: only needed
  // when the bundle also holds letters that steer the walk alone, since
  // those must not reach the line printed before each pair's listing.
  std::vector<std::string> pairWords;
  bool walkLetters = false;
  for (const Piece& p : *pieces) {
    const Taken t = {.arg = p.rule->form, .value = p.value};
    const size_t walkBefore = read.walkOptions.size();
    if (std::optional<Error> e = p.rule->apply(read, t, out)) {
      return e->stop ? e : err;
    }
    if (read.walkOptions.size() != walkBefore) {
      read.walkOptions.resize(walkBefore);
      walkLetters = true;
    } else if (p.rule->match == Match::NextValue) {
      pairWords.insert(pairWords.end(),
                       {std::string(t.arg), std::string(t.value)});
    } else {
      pairWords.push_back(std::string(t.arg) + std::string(t.value));
    }
  }
  if (walkLetters) {
    read.options.insert(read.options.end(), pairWords.begin(), pairWords.end());
  } else {
    read.options.insert(read.options.end(), args.begin() + at,
                        args.begin() + next + 1);
  }
  cfg = std::move(read);
  i = next;
  return std::nullopt;
}

}  // namespace

Result<Config> parseArgs(const std::vector<std::string>& args,
                         std::string& out) {
  Config cfg;
  std::vector<std::string> operands;
  for (int64_t i = 0; i < std::ssize(args); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + i + 1, args.end());
      break;
    }
    if (a == "-" || !a.starts_with('-')) {
      operands.push_back(a);
      continue;
    }
    if (std::optional<Error> err = option(args, i, cfg, out)) {
      return {.err = std::move(err)};
    }
  }
  // Checked only after the walk, so a bad option is reported first.
  if (cfg.json && cfg.format.mode != OutputMode::Normal) {
    return {.err = Error{
                .msg = "--json is a layout of its own: not with -u, -c or -y"}};
  }
  if (operands.size() == 1) operands.emplace_back("-");
  if (operands.size() != 2) {
    return {.err = Error{.msg = "need two files to compare"}};
  }
  cfg.left = std::move(operands[0]);
  cfg.right = std::move(operands[1]);
  return {.value = std::move(cfg)};
}

std::string usage() {
  const size_t at = helpText.find("%s");
  std::string text(helpText.substr(0, at));
  text += version;
  text += helpText.substr(at + 2);
  return text;
}

}  // namespace skein
