#include "main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "diff.h"
#include "format.h"
#include "lexer.h"
#include "text.h"

namespace skein {
namespace {

constexpr std::string_view stdinName = "/dev/stdin";
constexpr std::string_view strictMsg =
    "skein: structural problems found (--strict), not diffing\n";
constexpr std::string_view fallbackMsg =
    "skein: diffing as plain text (one unit per line, whitespace "
    "significant)\n";

// The system's text for `errnum`, in lower case as skein's messages want it.
std::string reason(int errnum) {
  std::string s = std::strerror(errnum);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

Error sysError(std::string_view op, std::string_view name, int errnum) {
  std::string msg{op};
  msg += ' ';
  msg += name;
  msg += ": ";
  msg += reason(errnum);
  return Error{.msg = msg};
}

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
// byte got out.
int finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    int err = errno;
    return fail(sysError("write", "/dev/stdout", err));
  }
  std::fflush(stderr);
  return status;
}

bool hasHighByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
}

// The lower-case form of a token text, or nothing when it would not change.
// ASCII-only texts change only A-Z; texts with a high byte are decoded, with
// each byte outside a valid UTF-8 sequence becoming U+FFFD.
std::optional<std::string> lowered(std::string_view s) {
  if (!hasHighByte(s)) {
    if (std::none_of(s.begin(), s.end(),
                     [](char c) { return c >= 'A' && c <= 'Z'; })) {
      return std::nullopt;
    }
    std::string out{s};
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  std::string out;
  out.reserve(s.size() + 8);
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  auto left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      cp = 0xFFFD;
      n = 1;
    } else {
      cp = utf8proc_tolower(cp);
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t len = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    p += n;
    left -= n;
  }
  if (out == s) return std::nullopt;
  return out;
}

}  // namespace

Result<std::string> readAll(int fd, std::string_view name, size_t sizeHint) {
  std::string data;
  // One spare byte, so a file read in full ends on a zero-length read
  // without growing the buffer.
  data.resize(sizeHint + 1);
  size_t used = 0;
  for (;;) {
    if (used == data.size())
      data.resize(std::max<size_t>(data.size() * 2, 65536));
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {.err = sysError("read", name, errno)};
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  return {.value = std::move(data)};
}

std::vector<std::string_view> splitLines(std::string_view src) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(std::count(src.begin(), src.end(), '\n')) +
                1);
  size_t pos = 0;
  while (pos < src.size()) {
    const void* hit = std::memchr(src.data() + pos, '\n', src.size() - pos);
    size_t stop =
        hit == nullptr
            ? src.size()
            : static_cast<size_t>(static_cast<const char*>(hit) - src.data());
    std::string_view line = src.substr(pos, stop - pos);
    // Only a carriage return right before a line feed is part of the line
    // end; a lone one, also at the end of the input, stays in its line.
    if (hit != nullptr && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    pos = stop + 1;
  }
  return lines;
}

void lowerTokens(File& f) {
  for (tok& t : f.Tokens) {
    if (auto low = lowered(t.text)) {
      f.Rewritten.push_back(std::move(*low));
      t.text = f.Rewritten.back();
    }
  }
}

std::optional<Error> loadFile(const std::string& path, const Config& cfg,
                              File& f) {
  Result<std::string> data;
  if (path == "-") {
    data = readAll(STDIN_FILENO, stdinName, 0);
  } else {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sysError("open", path, errno);
    struct stat st {};
    size_t hint = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      hint = static_cast<size_t>(st.st_size);
    }
    data = readAll(fd, path, hint);
    ::close(fd);
  }
  if (data.err) return data.err;

  f.Path = path;
  f.Src = std::move(data.value);
  f.Lines = splitLines(f.Src);
  auto toks = tokenize(f.Src, cfg.ShowComments);
  if (toks.err) return Error{.msg = path + ": " + toks.err->msg};
  f.Tokens = std::move(toks.value);
  if (cfg.IgnoreCase) lowerTokens(f);
  f.Units = splitUnits(f.Tokens);
  return std::nullopt;
}

std::vector<namedIssues> structuralIssues(const Config& cfg, const File& a,
                                          const File& b) {
  std::vector<namedIssues> all;
  if (cfg.NoCheck) return all;
  for (const File* f : {&a, &b}) {
    auto found = checkStructure(*f);
    if (!found.empty()) {
      all.push_back(namedIssues{.file = f->Path, .issues = std::move(found)});
    }
  }
  return all;
}

void reportIssues(std::FILE* w, const std::vector<namedIssues>& all) {
  // Standard error is unbuffered, so the lines are gathered into blocks:
  // a broken file can hold a finding per byte.
  constexpr size_t block = 1 << 16;
  std::string out;
  for (const auto& named : all) {
    for (const auto& i : named.issues) {
      out += "skein: warning: ";
      out += named.file;
      out += ": ";
      out += toString(i);
      out += '\n';
      if (out.size() >= block) {
        put(w, out);
        out.clear();
      }
    }
  }
  put(w, out);
}

std::string label(const std::string& path,
                  const std::vector<std::string>& labels, size_t i) {
  if (i < labels.size() && !labels[i].empty()) return labels[i];
  return path;
}

namespace {

int runOnce(const std::vector<std::string>& args) {
  std::string text;
  auto parsed = parseArgs(args, text);
  if (parsed.err) {
    if (parsed.err->Stop) {
      put(stdout, text);
      return finish(0);
    }
    return fail(*parsed.err);
  }
  Config cfg = parsed.value;
  if (cfg.Left.empty()) {
    put(stderr, usage());
    std::fflush(stderr);
    return 2;
  }

  File a;
  File b;
  if (auto err = loadFile(cfg.Left, cfg, a)) return fail(*err);
  if (auto err = loadFile(cfg.Right, cfg, b)) return fail(*err);

  auto issues = structuralIssues(cfg, a, b);
  if (!issues.empty()) {
    reportIssues(stderr, issues);
    if (cfg.CheckOnly) return finish(1);
    if (cfg.Strict) {
      put(stderr, strictMsg);
      return finish(2);
    }
    if (!cfg.NoFallback) {
      cfg.Text = true;
      put(stderr, fallbackMsg);
    }
  } else if (cfg.CheckOnly) {
    return finish(0);
  }

  if (cfg.Text) {
    useTextMode(a);
    useTextMode(b);
  }
  auto ops = diffFiles(a, b);
  std::string la = label(cfg.Left, cfg.Labels, 0);
  std::string lb = label(cfg.Right, cfg.Labels, 1);
  if (ops.empty()) {
    if (cfg.ReportSame) {
      put(stdout, "Files " + la + " and " + lb + " are identical\n");
    }
    return finish(0);
  }
  if (cfg.Brief) {
    put(stdout, "Files " + la + " and " + lb + " differ\n");
    return finish(1);
  }
  put(stdout, render(cfg, a, b, ops, la, lb));
  return finish(1);
}

}  // namespace

int run(const std::vector<std::string>& args) {
  // The listing is built whole in memory, so an input or a width that is
  // too large for the machine ends as an error instead of an abort.
  try {
    return runOnce(args);
  } catch (const std::bad_alloc&) {
    return fail(Error{.msg = "out of memory"});
  }
}

}  // namespace skein
