/*
 * Reads the arguments git gives an external diff program or difftool and turns them into one
 * GitCall, then builds from that the skein command line, the header lines above a listing, and
 * messages that show labels in place of file arguments. readGitCall comes first; its files and
 * labels feed skeinArgs and headerLines. The messages of a run go to lexerError with the file
 * names still in them, and relabelAll swaps those names. The rest are small text helpers for a
 * settings record, a process stat line and cache names. Everything is text in and text out: no
 * process is started and no file is opened here.
 */
#include "gitdiff.h"

#include <charconv>

#include "classify.h"

namespace skein {
namespace {

constexpr std::string_view devNull = "/dev/null";

// Calls `f` with each line of `text`, without its line feed; a last line
// without one counts, an empty text has no lines.
template <typename F>
void eachLine(std::string_view text, F f) {
  // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a". The pieces are views into the
  // caller's text, so `f` must copy what it keeps.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      f(text);
      return;
    }
    f(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
}

// git's lines for a file added, deleted or with a new mode.
std::string modeLines(const std::string& oldFile, const std::string& oldMode,
                      const std::string& newFile, const std::string& newMode) {
  // An absent side is tested before the modes are compared, so its mode never shows up in an "old
  // mode" or "new mode" line.
  if (oldFile == devNull) return "new file mode " + newMode;
  if (newFile == devNull) return "deleted file mode " + oldMode;
  if (oldMode != newMode)
    return "old mode " + oldMode + "\nnew mode " + newMode;
  return "";
}

// The mode lines, then git's rename or copy message without its "index"
// line, empty lines left out.
std::string withMessage(std::string_view modes, std::string_view message) {
  std::string out;
  // The line feed goes before every line but the first, so the result ends without one and stays
  // empty when nothing is added.
  const auto add = [&out](std::string_view line) {
    if (line.empty()) return;
    if (!out.empty()) out += '\n';
    out += line;
  };
  eachLine(modes, add);
  // Only a line that begins with "index " is dropped; "similarity index 95%" begins otherwise and
  // stays.
  eachLine(message, [&add](std::string_view line) {
    if (!line.starts_with("index ")) add(line);
  });
  return out;
}

bool isVerilogPath(std::string_view path) { return isVerilogName(path, {}); }

std::string sideLabel(std::string_view side, const std::string& path,
                      const std::string& file) {
  // The name stays bare because patch tools know an absent side by exactly /dev/null; with "a/" in
  // front it would read as an ordinary path.
  if (file == devNull) return std::string(devNull);
  return std::string(side) + "/" + path;
}

// Whether `line` starts with `pre` + `file` + `tail`.
bool startsWith(std::string_view line, std::string_view pre,
                std::string_view file, std::string_view tail) {
  // Each test guards the next, so substr never starts past the end of `line`, where it would
  // throw.
  return line.size() >= pre.size() + file.size() + tail.size() &&
         line.starts_with(pre) && line.substr(pre.size()).starts_with(file) &&
         line.substr(pre.size() + file.size()).starts_with(tail);
}

// `line` with its prefix `pre` + `file` + `tail` made `pre` + `name` +
// `tail`, or none when it does not start so.
std::optional<std::string> swapName(std::string_view line, std::string_view pre,
                                    std::string_view file,
                                    std::string_view name,
                                    std::string_view tail) {
  // The file name is matched whole rather than cut at the first colon, so a name that itself holds
  // ": " is still replaced correctly.
  if (!startsWith(line, pre, file, tail)) return std::nullopt;
  std::string out(pre);
  out += name;
  out += tail;
  out += line.substr(pre.size() + file.size() + tail.size());
  return out;
}

}  // namespace

// The raw string keeps the \n of the printf example as two characters; an ordinary literal would
// break the line there.
const std::string_view gitHelp =
    R"(usage: skein-git PATH OLD OLD-HEX OLD-MODE NEW NEW-HEX NEW-MODE [NEW-PATH MESSAGE]
       skein-git OLD NEW
       skein-git PATH
Shows git's changes through skein, one file for each call, as git calls an
external diff program or a difftool:

  GIT_EXTERNAL_DIFF=skein-git git diff
  GIT_EXTERNAL_DIFF=skein-git git log -p --ext-diff
  git config diff.skein.command skein-git           (files that .gitattributes
  printf '*.%s diff=skein\n' v vh sv svh >>.gitattributes     routes to skein)
  git config difftool.skein.cmd 'skein-git "$LOCAL" "$REMOTE"'

Verilog files (.v .vh .sv .svh .vg .vo .vm .vlib .svi .vp .svp) are compared
as Verilog, other files as plain text, binary files only as same or not. A
Verilog file skein cannot read as Verilog is listed as plain text, with the
reason on standard error. Colour follows git's color.diff and color.ui.

  SKEIN        the skein to run [skein beside skein-git, else on PATH]
  SKEIN_OPTS   skein options, split at white space [git config skein.options]

exit status: 0 same or different, 2 trouble (a file that cannot be read)
)";

GitCall readGitCall(const std::vector<std::string>& args, bool pathCounters) {
  const int64_t n = std::ssize(args);
  if (n == 1) {
    // A file may be named --help; git then sets its path counters.
    if (!pathCounters && (args[0] == "-h" || args[0] == "--help")) {
      return {.kind = GitCallKind::Help};
    }
    // For a path with merge conflicts git passes the path alone, with no files to compare.
    return {.kind = GitCallKind::Unmerged, .path = args[0]};
  }
  if (n == 2) {
    return {.kind = GitCallKind::Pair,
            .oldFile = args[0],
            .newFile = args[1],
            .oldLabel = args[0],
            .newLabel = args[1],
            .verilog = isVerilogPath(args[0]) || isVerilogPath(args[1])};
  }
  // The seven arguments are path, old file, hex, mode, new file, hex, mode; the hex ids at 2 and 5
  // are not used. A rename or copy adds the new path at 7 and the message at 8. No arguments at
  // all also end here, with a count of 0.
  if (n != 7 && n != 9) return {.kind = GitCallKind::Wrong, .argCount = n};
  const std::string& path = args[0];
  const std::string& newPath = n == 9 ? args[7] : path;
  std::string extra = modeLines(args[1], args[3], args[4], args[6]);
  if (n == 9) extra = withMessage(extra, args[8]);
  // One Verilog name is enough: a rename from top.txt to top.v is compared as Verilog. The paths
  // decide, not the names of the files git hands over.
  return {.kind = GitCallKind::Pair,
          .oldFile = args[1],
          .newFile = args[4],
          .oldLabel = sideLabel("a", path, args[1]),
          .newLabel = sideLabel("b", newPath, args[4]),
          .extra = std::move(extra),
          .verilog = isVerilogPath(path) || isVerilogPath(newPath)};
}

std::string wrongCallText(int64_t argCount) {
  return "skein-git: expected git's 7 or 9 external diff arguments, a path, "
         "or two files (got " +
         std::to_string(argCount) + ")\n";
}

std::string unmergedText(std::string_view path) {
  std::string out = "* Unmerged path ";
  out += path;
  out += '\n';
  return out;
}

// There is no quoting: blanks always separate, so no word can contain one. Blanks at either end or
// in a row give no empty words.
std::vector<std::string> splitOptions(std::string_view opts) {
  std::vector<std::string> words;
  constexpr std::string_view blanks = " \t\n";
  size_t i = opts.find_first_not_of(blanks);
  while (i != std::string_view::npos) {
    const size_t end = opts.find_first_of(blanks, i);
    // For the last word `end` is npos; the huge count is clamped by substr, and the search from
    // npos then finds nothing and ends the loop.
    words.emplace_back(opts.substr(i, end - i));
    i = opts.find_first_not_of(blanks, end);
  }
  return words;
}

std::vector<std::string> skeinArgs(const GitCall& call, std::string_view opts,
                                   bool color, bool plain) {
  // The order is fixed: the defaults, the user's options, then --plain.
  std::vector<std::string> args = {"-u"};
  if (color) args.emplace_back("--color=always");
  for (std::string& w : splitOptions(opts)) args.push_back(std::move(w));
  if (plain) args.emplace_back("--plain");
  // The first -L labels the old file and the second the new one. The "--" keeps a file name that
  // starts with a dash from being read as an option.
  for (const std::string& a :
       {std::string("-L"), call.oldLabel, std::string("-L"), call.newLabel,
        std::string("--"), call.oldFile, call.newFile}) {
    args.push_back(a);
  }
  return args;
}

std::string headerLines(const GitCall& call, std::string_view opts, bool plain,
                        std::string_view meta) {
  std::string out;
  const auto add = [&](std::string_view line) {
    out += meta;
    out += line;
    // The colour is reset before the line feed, so it never runs into the next line; an empty
    // `meta` leaves the line free of escapes.
    if (!meta.empty()) out += "\033[m";
    out += '\n';
  };
  // This line is for display only: the options go in as written and the labels unquoted, as in
  // "skein -u a/m.v b/m.v".
  std::string head = "skein -u";
  if (!opts.empty()) {
    head += ' ';
    head += opts;
  }
  if (plain) head += " -a";
  head += ' ' + call.oldLabel + ' ' + call.newLabel;
  add(head);
  eachLine(call.extra, [&add](std::string_view line) {
    if (!line.empty()) add(line);
  });
  return out;
}

std::string relabel(std::string_view line, std::string_view oldFile,
                    std::string_view oldName, std::string_view newFile,
                    std::string_view newName) {
  // The old file is tried first and the first match wins, so at most one name is swapped. A
  // warning matches with any text after the name, an error only when ": line " follows; other
  // lines pass unchanged.
  for (const auto& [file, name] :
       {std::pair{oldFile, oldName}, std::pair{newFile, newName}}) {
    if (auto s = swapName(line, "skein: warning: ", file, name, ": ")) {
      return *s;
    }
    if (auto s = swapName(line, "skein: ", file, name, ": line ")) return *s;
  }
  return std::string(line);
}

std::string relabelAll(std::string_view messages, std::string_view oldFile,
                       std::string_view oldName, std::string_view newFile,
                       std::string_view newName) {
  std::string out;
  // The extra 64 bytes are room for labels longer than the names they replace; more growth only
  // costs a reallocation.
  out.reserve(messages.size() + 64);
  eachLine(messages, [&](std::string_view line) {
    out += relabel(line, oldFile, oldName, newFile, newName);
    out += '\n';
  });
  return out;
}

std::optional<std::string> lexerError(std::string_view messages,
                                      std::string_view oldFile,
                                      std::string_view newFile) {
  // The return below leaves only the lambda, so the scan goes on and a later match overwrites an
  // earlier one. Warnings do not count, since the file name must directly follow "skein: ".
  std::optional<std::string> last;
  eachLine(messages, [&](std::string_view line) {
    for (std::string_view file : {oldFile, newFile}) {
      if (startsWith(line, "skein: ", file, ": line ")) {
        last = std::string(line);
        return;
      }
    }
  });
  return last;
}

std::string plainNotice(std::string_view line) {
  if (line.starts_with("skein: ")) line.remove_prefix(7);
  std::string out = "skein-git: ";
  out += line;
  out += "; listed as plain text\n";
  return out;
}

// Three values, one to a line, then a lone dot as end mark; readSettingsRecord relies on this
// order. An empty value still takes its line.
std::string settingsRecord(const GitSettings& s) {
  return s.color + '\n' + s.meta + '\n' + s.options + "\n.\n";
}

std::optional<GitSettings> readSettingsRecord(std::string_view record) {
  std::vector<std::string_view> lines;
  while (lines.size() < 4) {
    const size_t end = record.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(record.substr(0, end));
    record.remove_prefix(end + 1);
  }
  // A record cut short lacks the dot and is refused. So is one whose options hold a line feed, as
  // their second line then stands fourth.
  if (lines[3] != ".") return std::nullopt;
  return GitSettings{.color = std::string(lines[0]),
                     .meta = std::string(lines[1]),
                     .options = std::string(lines[2])};
}

int64_t parentInStat(std::string_view stat) {
  // The process name stands in parentheses and may itself contain ") ", so the last one counts:
  // "42 (a) b) S 17 42" leaves "S 17 42" and gives 17.
  const size_t close = stat.rfind(") ");
  if (close == std::string_view::npos) return 0;
  // After the name: the state, then the parent.
  const std::vector<std::string> fields = splitOptions(stat.substr(close + 2));
  if (fields.size() < 2) return 0;
  int64_t parent = 0;
  const std::string& f = fields[1];
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), parent);
  // The number must fill the whole field: "17x" or a value too large for int64_t gives 0, the same
  // as no parent found.
  if (ec != std::errc{} || end != f.data() + f.size()) return 0;
  return parent;
}

std::string cacheFolder(std::string_view xdg, std::string_view tmpdir,
                        std::string_view user, std::string_view logname) {
  if (!xdg.empty()) return std::string(xdg) + "/skein-git";
  // The temporary folder may be shared between users, so the name carries the user, or "any" when
  // neither variable names one.
  std::string out(tmpdir.empty() ? "/tmp" : tmpdir);
  out += "/skein-git.";
  out += !user.empty() ? user : !logname.empty() ? logname : "any";
  return out;
}

std::optional<std::string> keptFor(std::string_view name) {
  if (!name.starts_with("run.")) return std::nullopt;
  name.remove_prefix(4);
  // "run.123.x" and "run.123" both give "123", because without a second dot substr takes the rest.
  // A bare "run." gives an empty string, not nullopt.
  return std::string(name.substr(0, name.find('.')));
}

}  // namespace skein
