#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "unicode.h"

namespace skein {
namespace {

constexpr std::string_view stdinName = "/dev/stdin";

}  // namespace

Error sysError(std::string_view op, std::string_view name, int errnum) {
  std::string msg{op};
  msg += ' ';
  msg += name;
  msg += ": ";
  msg += lowerAscii(std::strerror(errnum));
  return Error{.msg = msg};
}

namespace {

// Reads the open descriptor `fd` to its end; `name` names it in the error
// ("read NAME: reason"). Reserves `sizeHint` bytes up front when known.
Result<std::string> readAll(int fd, std::string_view name, size_t sizeHint) {
  std::string data;
  // One spare byte, so a file read in full ends on a zero-length read
  // without growing the buffer.
  data.resize(sizeHint + 1);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      data.resize(std::max<size_t>(data.size() * 2, 65536));
    }
    const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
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

}  // namespace

namespace {

// Calls `hit(offset)` for every line feed in `s`, in order. Eight bytes at a
// time: a line feed becomes a zero byte under XOR, and the zero-byte test
// below is exact per byte (no carry crosses a byte), so no candidate needs
// checking again. Netlist lines are short, which makes a call per line feed
// (as memchr would need) the larger cost.
template <typename Hit>
void forEachLineFeed(std::string_view s, Hit hit) {
  constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t feeds = 0x0A0A0A0A0A0A0A0AULL;
  const int64_t n = std::ssize(s);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t x = w ^ feeds;
    uint64_t zero = ~(((x & lows) + lows) | x | lows);
    while (zero != 0) {
      hit(i + __builtin_ctzll(zero) / 8);
      zero &= zero - 1;
    }
  }
  for (; i < n; ++i) {
    if (s[i] == '\n') hit(i);
  }
}

}  // namespace

void indexLines(File& f) {
  const std::string_view s = f.src;
  // Counted first so the index is allocated once at its final size.
  int64_t feeds = 0;
  forEachLineFeed(s, [&feeds](int64_t) { ++feeds; });
  const bool tail = !s.empty() && s.back() != '\n';
  std::vector<int64_t> ends;
  ends.reserve(static_cast<size_t>(feeds + (tail ? 1 : 0)));
  forEachLineFeed(s, [&ends](int64_t at) { ends.push_back(at); });
  if (tail) {
    ends.push_back(std::ssize(s));
  }
  f.lineEnds = std::move(ends);
}

std::optional<Error> loadFile(const std::string& path, File& f) {
  Result<std::string> data;
  if (path == "-") {
    data = readAll(STDIN_FILENO, stdinName, 0);
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  f.path = path;
  f.src = std::move(data.value);
  indexLines(f);
  return std::nullopt;
}

int64_t lineStart(const File& f, int64_t n) {
  return n <= 1 ? 0 : f.lineEnds[n - 2] + 1;
}

std::string_view lineText(const File& f, int64_t n) {
  const int64_t start = lineStart(f, n);
  const int64_t end = f.lineEnds[n - 1];
  std::string_view line(f.src.data() + start, static_cast<size_t>(end - start));
  // Only a carriage return right before a line feed is part of the line
  // end; a lone one, also at the end of the input, stays in its line.
  if (end < std::ssize(f.src) && line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

std::string_view lineOf(const File& f, int64_t n) {
  if (n < 1 || n > lineCount(f)) {
    return {};
  }
  std::string_view s = lineText(f, n);
  if (s.ends_with('\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view rawLine(const File& f, int64_t n) {
  if (n < 1 || n > lineCount(f)) {
    return {};
  }
  const int64_t start = lineStart(f, n);
  return std::string_view(f.src).substr(
      static_cast<size_t>(start),
      static_cast<size_t>(f.lineEnds[n - 1] - start));
}

bool lacksLineFeed(const File& f, int64_t n) {
  return n == lineCount(f) && n >= 1 && f.src.back() != '\n';
}

int64_t lineAt(const File& f, int64_t off) {
  const auto it = std::lower_bound(f.lineEnds.begin(), f.lineEnds.end(), off);
  return (it - f.lineEnds.begin()) + 1;
}

}  // namespace skein
