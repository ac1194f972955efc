#include "args.h"

#include <utf8proc.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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
  (default: normal diff output)

comparison:
  -i, --ignore-case              compare tokens case insensitively
      --show-comments            include comments in the comparison
  -s, --report-identical-files   report when the files are identical
  -q, --brief                    report only whether the files differ
  -w -b -B -E -Z --ignore-all-space --ignore-space-change
                                 accepted for compatibility (always ignored)

labels:
  -L, --label LABEL              use LABEL instead of the file name (twice)

comparison mode:
  -a, --text                     compare as plain text (one unit per line,
                                 whitespace and comments significant), i.e. what
                                 "diff" does - no Verilog structure at all
      --no-fallback              keep the statement based diff even when a file
                                 looks broken (a warning is still printed)

syntax:
      --check                    only report structural problems, do not diff
                                 (unbalanced brackets, missing ';', lost
                                 'endmodule'); exit 1 when something is wrong
      --strict                   fail with exit 2 when a file has structural
                                 problems, instead of warning and diffing
      --no-check                 do not run the structural checks

exit status: 0 same, 1 different, 2 trouble
)help";

struct switchForm {
  std::string_view form;
  bool Config::*field;
};

// Options that only turn a flag on.
constexpr switchForm switches[] = {
    {"-a", &Config::Text},
    {"--text", &Config::Text},
    {"--no-fallback", &Config::NoFallback},
    {"--check", &Config::CheckOnly},
    {"--strict", &Config::Strict},
    {"--no-check", &Config::NoCheck},
    {"--suppress-common-lines", &Config::SuppressCommon},
    {"-i", &Config::IgnoreCase},
    {"--ignore-case", &Config::IgnoreCase},
    {"--show-comments", &Config::ShowComments},
    {"-q", &Config::Brief},
    {"--brief", &Config::Brief},
    {"-s", &Config::ReportSame},
    {"--report-identical-files", &Config::ReportSame},
};

// Accepted for compatibility and ignored. Only whole arguments match, so
// combined forms such as -wb remain unknown options.
constexpr std::string_view noop[] = {
    "-w",        "--ignore-all-space",      "-b", "--ignore-space-change",
    "-B",        "--ignore-blank-lines",    "-E", "--ignore-tab-expansion",
    "-Z",        "--ignore-trailing-space", "-d", "--ignore-cr-at-eol",
    "--minimal",
};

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

// A negative count still picks the mode but keeps the earlier Context.
void setMode(Config& cfg, std::string_view mode, std::optional<int64_t> n) {
  cfg.Mode = mode;
  if (n && *n >= 0) cfg.Context = *n;
}

bool isWidth(std::optional<int64_t> n) { return n && *n >= 1; }

std::optional<Error> failWith(std::string msg) {
  return Error{.msg = std::move(msg)};
}

// The text after `prefix` when `a` begins with it.
std::optional<std::string_view> after(std::string_view a,
                                      std::string_view prefix) {
  if (!a.starts_with(prefix)) return std::nullopt;
  return a.substr(prefix.size());
}

// The argument after args[i], taken whatever it looks like (even "--" or
// ""), or nullptr when args[i] is the last one. Advances `i` past it.
const std::string* nextValue(const std::vector<std::string>& args, int64_t& i) {
  if (i + 1 >= std::ssize(args)) return nullptr;
  return &args[++i];
}

// The option rules for an argument that begins with '-' (other than "-" and
// "--"), tried in order; the first that matches applies, and the last one
// takes whatever is left by failing. Each exact form comes before the
// prefix form that would also match it (-u before -uN), so an attached
// short-option value is never empty. Advances `i` past a value taken from
// the next argument.
std::optional<Error> option(const std::vector<std::string>& args, int64_t& i,
                            Config& cfg, std::string& out) {
  const std::string& a = args[i];
  if (a == "-h" || a == "--help") {
    out += usage();
    return errExit0();
  }
  if (a == "-v" || a == "--version") {
    out += "skein " + std::string(version) + "\n";
    return errExit0();
  }
  if (a == "-u" || a == "--unified") {
    cfg.Mode = "unified";
    return std::nullopt;
  }
  if (auto t = after(a, "--unified=")) {
    // Unlike --context=, a count that is not a number is quietly ignored.
    setMode(cfg, "unified", number(*t));
    return std::nullopt;
  }
  if (a == "-U" || a == "-C") {
    const std::string* v = nextValue(args, i);
    if (!v) return failWith(a + " needs a number");
    std::optional<int64_t> n = number(*v);
    if (!n) return failWith(a + ": " + quote(*v) + " is not a number");
    setMode(cfg, a == "-U" ? "unified" : "context", n);
    return std::nullopt;
  }
  if (auto t = after(a, "-u")) {
    std::optional<int64_t> n = number(*t);
    if (!n) return failWith(a + ": not a number");
    setMode(cfg, "unified", n);
    return std::nullopt;
  }
  if (a == "-c" || a == "--context") {
    cfg.Mode = "context";
    return std::nullopt;
  }
  for (std::string_view prefix : {"--context=", "-c"}) {
    if (auto t = after(a, prefix)) {
      std::optional<int64_t> n = number(*t);
      if (!n) return failWith(a + ": not a number");
      setMode(cfg, "context", n);
      return std::nullopt;
    }
  }
  if (a == "-y" || a == "--side-by-side") {
    cfg.Mode = "side";
    return std::nullopt;
  }
  if (a == "-W" || a == "--width") {
    const std::string* v = nextValue(args, i);
    if (!v) return failWith(a + " needs a number");
    std::optional<int64_t> n = number(*v);
    if (!isWidth(n)) return failWith(a + ": " + quote(*v) + " is not a width");
    cfg.Width = *n;
    return std::nullopt;
  }
  for (std::string_view prefix : {"--width=", "-W"}) {
    if (auto t = after(a, prefix)) {
      std::optional<int64_t> n = number(*t);
      if (!isWidth(n)) return failWith(a + ": not a width");
      cfg.Width = *n;
      return std::nullopt;
    }
  }
  for (const switchForm& s : switches) {
    if (a == s.form) {
      cfg.*s.field = true;
      return std::nullopt;
    }
  }
  if (a == "-L" || a == "--label") {
    const std::string* v = nextValue(args, i);
    if (!v) return failWith(a + " needs a label");
    cfg.Labels.push_back(*v);
    return std::nullopt;
  }
  for (std::string_view prefix : {"--label=", "-L"}) {
    if (auto t = after(a, prefix)) {
      cfg.Labels.emplace_back(*t);
      return std::nullopt;
    }
  }
  for (std::string_view form : noop) {
    if (a == form) return std::nullopt;
  }
  return failWith("unknown option " + quote(a));
}

// One code point decoded from the front of `s`; `len` is 0 when `s` does
// not start with a complete, valid UTF-8 sequence (overlong forms,
// surrogates and values past U+10FFFF included).
struct decoded {
  int32_t cp = 0;
  int64_t len = 0;
};

decoded decodeFront(std::string_view s) {
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t len =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                       static_cast<utf8proc_ssize_t>(s.size()), &cp);
  if (len <= 0 || cp < 0) return {};
  return {.cp = cp, .len = len};
}

void appendHex(std::string& q, std::string_view prefix, uint32_t v,
               int digits) {
  constexpr std::string_view hex = "0123456789abcdef";
  q += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    q += hex[(v >> shift) & 0xF];
  }
}

// A code point that is not printable and not one of the quote characters.
// C1 controls (U+0080 to U+009F) take the \u form: \x80 would read as a
// stray byte of invalid UTF-8.
void appendEscaped(std::string& q, int32_t cp) {
  // U+0007 to U+000D in order: alert to carriage return.
  constexpr std::string_view named[] = {"\\a", "\\b", "\\t", "\\n",
                                        "\\v", "\\f", "\\r"};
  if (cp >= '\a' && cp <= '\r') {
    q += named[cp - '\a'];
  } else if (cp < 0x20 || cp == 0x7F) {
    appendHex(q, "\\x", static_cast<uint32_t>(cp), 2);
  } else if (cp < 0x10000) {
    appendHex(q, "\\u", static_cast<uint32_t>(cp), 4);
  } else {
    appendHex(q, "\\U", static_cast<uint32_t>(cp), 8);
  }
}

}  // namespace

// Letters, marks, numbers, punctuation, symbols and the ASCII space; all
// other spaces, format and private-use characters and unassigned code
// points are not printable.
bool isPrintable(int32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

Error errExit0() { return Error{.msg = "exit", .Stop = true}; }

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
  if (operands.size() == 1) operands.emplace_back("-");
  if (operands.size() != 2)
    return {.err = Error{.msg = "need two files to compare"}};
  cfg.Left = std::move(operands[0]);
  cfg.Right = std::move(operands[1]);
  return {.value = std::move(cfg)};
}

std::string usage() {
  const size_t at = helpText.find("%s");
  std::string text(helpText.substr(0, at));
  text += version;
  text += helpText.substr(at + 2);
  return text;
}

std::string quote(std::string_view s) {
  std::string q = "\"";
  for (size_t i = 0; i < s.size();) {
    const decoded d = decodeFront(s.substr(i));
    if (d.len == 0) {
      appendHex(q, "\\x", static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    if (d.cp == '"' || d.cp == '\\') {
      q += '\\';
      q += static_cast<char>(d.cp);
    } else if (isPrintable(d.cp)) {
      q += s.substr(i, static_cast<size_t>(d.len));
    } else {
      appendEscaped(q, d.cp);
    }
    i += static_cast<size_t>(d.len);
  }
  q += '"';
  return q;
}

}  // namespace skein
