#include "main.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>

#include "args.h"
#include "check.h"
#include "compare.h"
#include "format.h"
#include "walk.h"

namespace skein {
namespace {

constexpr std::string_view strictMsg =
    "skein: structural problems found (--strict), not diffing\n";
constexpr std::string_view fallbackMsg =
    "skein: diffing as plain text (one unit per line, whitespace "
    "significant)\n";

// fwrite, not printf: inputs may hold NUL bytes. Returns false on a failed
// write so that a lost listing is never reported as a result.
bool put(std::FILE* f, std::string_view s) {
  return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

int fail(const Error& e) {
  std::string line = "skein: ";
  line += e.msg;
  line += '\n';
  put(stderr, line);
  std::fflush(stderr);
  return 2;
}

// Ends a run that wrote to standard output: the status stands only if every
// byte got out. A reader that went away (a closed pipe, as with `| head`)
// is no fault to report: the run ends quietly, with trouble as its status.
int finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno == EPIPE) {
      std::fflush(stderr);
      return 2;
    }
    return fail(sysError("write", "/dev/stdout", errno));
  }
  std::fflush(stderr);
  return status;
}

}  // namespace

void reportIssues(std::FILE* w, const std::vector<NamedIssues>& all,
                  const ScanOptions& opt) {
  // Standard error is unbuffered, so the lines are gathered into blocks:
  // a broken file can hold a finding per byte.
  constexpr size_t block = 1 << 16;
  std::string out;
  for (const NamedIssues& named : all) {
    const auto write = [&](const Issue& i) {
      out += "skein: warning: ";
      out += named.file->path;
      out += ": ";
      out += issueText(i, named.file->src, opt);
      out += '\n';
      if (out.size() >= block) {
        put(w, out);
        out.clear();
      }
    };
    for (CheckGroup g : allCheckGroups) {
      if (named.scan->truncated[groupIndex(g)]) {
        streamIssues(*named.file, opt, g, write);
        continue;
      }
      for (const Issue& i : named.scan->issues) {
        if (checkGroup(i.kind) == g) write(i);
      }
    }
  }
  put(w, out);
}

Color listingColor(ColorChoice choice, bool terminal, const char* noColor) {
  switch (choice) {
    case ColorChoice::Never:
      return Color::Plain;
    case ColorChoice::Always:
      return Color::Ansi;
    case ColorChoice::Auto:
      break;
  }
  const bool optedOut = noColor != nullptr && *noColor != '\0';
  return terminal && !optedOut ? Color::Ansi : Color::Plain;
}

std::string label(const std::string& path,
                  const std::vector<std::string>& labels, size_t i) {
  if (i < labels.size() && !labels[i].empty()) return labels[i];
  return path;
}

namespace {

// How files are scanned: the one place that reads these fields of `cfg`.
ScanOptions scanOptions(const Config& cfg) {
  return {.keepComments = cfg.showComments,
          .ignoreCase = cfg.ignoreCase,
          .rtl = cfg.rtl,
          .contentCuts = cfg.contentCuts,
          .pragmas = cfg.pragmas};
}

// How the listing looks, its colour chosen for standard output being a
// `terminal` or not and the NO_COLOR variable (`noColor`, null when unset).
FormatOptions formatOptions(const Config& cfg, bool terminal,
                            const char* noColor) {
  FormatOptions f = cfg.format;
  f.color = listingColor(cfg.color, terminal, noColor);
  return f;
}

// How two files are compared, for the listing `f` (from formatOptions).
CompareOptions compareOptions(const Config& cfg, const FormatOptions& f) {
  return {.scan = scanOptions(cfg),
          .text = cfg.text,
          .checks = !cfg.noCheck,
          .fallback = !cfg.noFallback,
          .mode = f.mode,
          .context = f.context};
}

// Compares the files `left` and `right` as `copt` says, decides what the
// findings mean as `cfg` says (its operands are not read) and writes the
// result; `header`, a whole line or empty, goes right before a listing.
// Returns the exit status of that one comparison.
int comparePair(const Config& cfg, const CompareOptions& copt,
                const FormatOptions& fopts, const std::string& left,
                const std::string& right, std::string_view header) {
  File a;
  File b;
  // The second input is read before the first is scanned, so that the two
  // scans can share the two cores; a fault in the first input still wins.
  const LoadErrors loaded = loadFiles(left, a, right, b);
  if (loaded.a) return fail(*loaded.a);
  if (loaded.b) {
    const Result<Scan> sa = scanInput(a, copt);
    return fail(sa.err ? *sa.err : *loaded.b);
  }
  Result<ScannedPair> scanned = scanInputs(a, b, copt);
  if (scanned.err) return fail(*scanned.err);
  ScannedPair& s = scanned.value;
  if (!s.a.issues.empty() || !s.b.issues.empty()) {
    reportIssues(stderr, {{&a, &s.a}, {&b, &s.b}}, copt.scan);
    if (cfg.checkOnly) return finish(1);
    if (cfg.strict) {
      put(stderr, strictMsg);
      return finish(2);
    }
    if (copt.fallback) put(stderr, fallbackMsg);
  } else if (cfg.checkOnly) {
    return finish(0);
  }
  // A brief answer lists nothing, so no hunks or headings are planned.
  CompareOptions planned = copt;
  if (cfg.brief) planned.mode = OutputMode::Normal;
  const Comparison c = compareScanned(a, b, s, planned);
  const std::string la = label(left, cfg.labels, 0);
  const std::string lb = label(right, cfg.labels, 1);
  if (c.ops.empty()) {
    if (cfg.reportSame) {
      put(stdout, "Files " + la + " and " + lb + " are identical\n");
    }
    return finish(0);
  }
  if (cfg.brief) {
    put(stdout, "Files " + la + " and " + lb + " differ\n");
    return finish(1);
  }
  put(stdout, header);
  writeListing(fopts, a, b, c.ops, c.hunks, la, lb, c.headings,
               [](std::string_view block) { put(stdout, block); });
  return finish(1);
}

// The line a recursive comparison prints before a pair's listing: the
// command that lists that pair alone.
std::string pairHeader(const Config& cfg, const std::string& left,
                       const std::string& right) {
  std::string line = "skein";
  for (const std::string& o : cfg.options) {
    line += ' ';
    line += o;
  }
  line += ' ' + left + ' ' + right + '\n';
  return line;
}

// Walks the directories `left` and `right` and compares what pairs up.
// The status is the worst of all: 1 for a difference or an unpaired entry,
// 2 for any trouble, which is reported before the walk goes on.
int compareTrees(const Config& cfg, const CompareOptions& copt,
                 const FormatOptions& fopts, const std::string& left,
                 const std::string& right) {
  int status = 0;
  for (const TreeEntry& e : pairTrees(left, right)) {
    // What is written so far goes out before the next pair's warnings, so
    // the two streams interleave in walk order when they share a pipe.
    std::fflush(stdout);
    const std::string rel = joinPath(e.dir, e.name);
    const std::string l = joinPath(left, rel);
    const std::string r = joinPath(right, rel);
    int s = 1;
    switch (e.kind) {
      case TreeEntryKind::Pair:
        s = comparePair(cfg, copt, fopts, l, r, pairHeader(cfg, l, r));
        break;
      case TreeEntryKind::OnlyLeft:
      case TreeEntryKind::OnlyRight: {
        const std::string& root =
            e.kind == TreeEntryKind::OnlyLeft ? left : right;
        put(stdout, "Only in " + joinPath(root, e.dir) + ": " + e.name + '\n');
        break;
      }
      case TreeEntryKind::LeftDir:
        put(stdout,
            "File " + l + " is a directory while file " + r + " is not\n");
        break;
      case TreeEntryKind::RightDir:
        put(stdout,
            "File " + l + " is not a directory while file " + r + " is\n");
        break;
      case TreeEntryKind::Trouble:
        s = fail(Error{.msg = e.msg});
        break;
    }
    status = std::max(status, s);
  }
  return finish(status);
}

int runOnce(const std::vector<std::string>& args) {
  std::string text;
  const Result<Config> parsed = parseArgs(args, text);
  if (parsed.err) {
    if (parsed.err->stop) {
      put(stdout, text);
      return finish(0);
    }
    return fail(*parsed.err);
  }
  const Config& cfg = parsed.value;
  if (cfg.left.empty()) {
    put(stderr, usage());
    std::fflush(stderr);
    return 2;
  }
  const FormatOptions fopts =
      formatOptions(cfg, ::isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"));
  const CompareOptions copt = compareOptions(cfg, fopts);
  const std::string& left = cfg.left;
  const std::string& right = cfg.right;
  // -r: two directories are walked; a directory and a file compare the
  // file with the directory's file of the same name. Standard input is
  // always a file.
  if (cfg.recursive && left != "-" && right != "-") {
    const bool dl = isDirectory(left);
    const bool dr = isDirectory(right);
    const auto base = [](const std::string& p) {
      return std::filesystem::path(p).filename().string();
    };
    if (dl && dr) return compareTrees(cfg, copt, fopts, left, right);
    if (dl) {
      return comparePair(cfg, copt, fopts, joinPath(left, base(right)), right,
                         "");
    }
    if (dr) {
      return comparePair(cfg, copt, fopts, left, joinPath(right, base(left)),
                         "");
    }
  }
  return comparePair(cfg, copt, fopts, left, right, "");
}

}  // namespace

int run(const std::vector<std::string>& args) {
  // A closed pipe is seen as a failed write (and ends quietly, see finish)
  // rather than as a signal that kills the process mid-write.
  std::signal(SIGPIPE, SIG_IGN);
  // The listing is built whole in memory, so an input or a width that is
  // too large for the machine ends as an error instead of an abort.
  try {
    return runOnce(args);
  } catch (const std::bad_alloc&) {
    return fail(Error{.msg = "out of memory"});
  }
}

}  // namespace skein
