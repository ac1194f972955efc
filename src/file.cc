#include "file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

#include "shares.h"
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

// Bit k of the result is set when p[k] is a line feed, for the 64 bytes
// from p. Sixteen bytes to a compare where SSE2 is there (every x86-64
// has it), eight to a word otherwise: a line feed becomes a zero byte
// under XOR, and the zero-byte test is exact per byte (no carry crosses a
// byte).
uint64_t lineFeedMask(const char* p) {
  uint64_t m = 0;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (int k = 0; k < 4; ++k) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto bits =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed)));
    m |= uint64_t{bits} << (16 * k);
  }
#else
  constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t feeds = 0x0A0A0A0A0A0A0A0AULL;
  for (int k = 0; k < 8; ++k) {
    uint64_t w = 0;
    std::memcpy(&w, p + 8 * k, 8);
    const uint64_t x = w ^ feeds;
    const uint64_t zero = ~(((x & lows) + lows) | x | lows);
    for (uint64_t z = zero; z != 0; z &= z - 1) {
      m |= uint64_t{1} << (8 * k + __builtin_ctzll(z) / 8);
    }
  }
#endif
  return m;
}

// Calls `block(offset, mask)` for each 64 bytes of `s` in order, `mask`
// marking its line feeds, the last block short and padded with bytes that
// are none.
template <typename Block>
void forEachFeedBlock(std::string_view s, Block block) {
  const int64_t n = std::ssize(s);
  int64_t i = 0;
  for (; i + 64 <= n; i += 64) {
    block(i, lineFeedMask(s.data() + i));
  }
  if (i < n) {
    char tail[64] = {};
    std::memcpy(tail, s.data() + i, static_cast<size_t>(n - i));
    block(i, lineFeedMask(tail));
  }
}

}  // namespace

// A line per line feed, and one more for text after the last line feed.
// An empty input has no lines.
void indexLines(File& f) {
  // Every input with a byte has a line: one indexed already is left alone.
  if (!f.lineEnds.empty()) return;
  // The first pass over a mapped file: its pages are mapped in one call.
  wakePages(f);
  const std::string_view s = f.src;
  const bool tail = !s.empty() && s.back() != '\n';
  std::vector<int64_t> ends;
  if (f.mapping.addr != nullptr) {
    // A mapped file is large, and a second pass over it costs more than
    // room that is never touched: room for a line every 16 bytes, of which
    // the lines found take up what they need (shorter lines grow it).
    reserveLarge(ends, s.size() / 16 + 1);
  } else {
    // Counted first so the index is allocated once at its final size.
    int64_t feeds = 0;
    forEachFeedBlock(
        s, [&feeds](int64_t, uint64_t m) { feeds += __builtin_popcountll(m); });
    reserveLarge(ends, static_cast<size_t>(feeds + (tail ? 1 : 0)));
  }
  forEachFeedBlock(s, [&ends](int64_t at, uint64_t m) {
    for (; m != 0; m &= m - 1) ends.push_back(at + __builtin_ctzll(m));
  });
  if (tail) {
    ends.push_back(std::ssize(s));
  }
  f.lineEnds = std::move(ends);
}

namespace {

// Maps the regular file open on `fd`, `size` bytes long, into `f`; false
// where the system will not map it, and then `f` is as it was. Every byte
// is read in order, which the read-ahead is told.
bool mapInto(int fd, size_t size, File& f) {
  void* addr = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (addr == MAP_FAILED) return false;
  ::madvise(addr, size, MADV_SEQUENTIAL);
  f.mapping.addr = addr;
  f.mapping.size = size;
  f.src = std::string_view(static_cast<const char*>(addr), size);
  return true;
}

// Large ranges are advised in pieces of this many bytes (a multiple of the
// page size) on every core: mapping or dropping the pages of a large input
// is the kernel's work a page at a time, and one call does it on one core.
constexpr size_t advisePieceBytes = size_t{2} << 20;

void advise(void* addr, size_t size, int advice) {
  if (size < 2 * advisePieceBytes) {
    ::madvise(addr, size, advice);
    return;
  }
  const size_t pieces = (size + advisePieceBytes - 1) / advisePieceBytes;
  forEachShare(pieces, [=](size_t k) {
    const size_t from = k * advisePieceBytes;
    ::madvise(static_cast<char*>(addr) + from,
              std::min(advisePieceBytes, size - from), advice);
  });
}

}  // namespace

Mapping::~Mapping() {
  if (addr == nullptr) return;
  // Taking down the mapping drops its pages one at a time on one core;
  // dropped first in pieces on every core, a large input is let go of in a
  // fraction of that. Only a speed-up: where no thread can be had, munmap
  // does it all.
  try {
    advise(addr, size, MADV_DONTNEED);
  } catch (...) {
  }
  ::munmap(addr, size);
}

std::optional<Error> loadFile(const std::string& path, File& f,
                              LineIndex index) {
  f.path = path;
  if (path == "-") {
    Result<std::string> data = readAll(STDIN_FILENO, stdinName, 0);
    if (data.err) return data.err;
    setText(f, std::move(data.value));
    return std::nullopt;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sysError("open", path, errno);
  struct stat st {};
  size_t size = 0;
  // A file that says it is empty may still have bytes to read (as those
  // under /proc do), so only a regular file with a size is mapped.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size = static_cast<size_t>(st.st_size);
  }
  if (st.st_size >= mapBytes && mapInto(fd, size, f)) {
    ::close(fd);
    if (index == LineIndex::Now) indexLines(f);
    return std::nullopt;
  }
  Result<std::string> data = readAll(fd, path, size);
  ::close(fd);
  if (data.err) return data.err;
  f.text = std::move(data.value);
  f.src = f.text;
  if (index == LineIndex::Now) indexLines(f);
  return std::nullopt;
}

namespace {

// The size of the regular file at `path`, or 0 for anything else.
int64_t regularSize(const std::string& path) {
  struct stat st {};
  if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return 0;
  }
  return st.st_size;
}

constexpr int64_t parallelLoadBytes = int64_t{1} << 20;

}  // namespace

LoadErrors loadFiles(const std::string& pathA, File& a,
                     const std::string& pathB, File& b, LineIndex index) {
  LoadErrors out;
  // Without the index there is little to share between two cores.
  if (index == LineIndex::Later ||
      regularSize(pathA) + regularSize(pathB) < parallelLoadBytes) {
    out.a = loadFile(pathA, a, index);
    if (!out.a) out.b = loadFile(pathB, b, index);
    return out;
  }
  // Running out of memory is all that can throw here; it is met after
  // both threads are done, as on one thread.
  bool failedA = false;
  bool failedB = false;
  std::thread first([&] {
    try {
      out.a = loadFile(pathA, a, index);
    } catch (const std::bad_alloc&) {
      failedA = true;
    }
  });
  try {
    out.b = loadFile(pathB, b, index);
  } catch (const std::bad_alloc&) {
    failedB = true;
  }
  first.join();
  if (failedA || failedB) throw std::bad_alloc();
  return out;
}

namespace {

// Two large inputs are indexed in pieces of this many bytes (a multiple of
// 64, and of the page size) on every core.
constexpr int64_t indexPieceBytes = int64_t{4} << 20;

// One piece of a file: its line feeds are ends[at, at + feeds) of the
// file's index.
struct IndexPiece {
  File* file = nullptr;
  int64_t from = 0;
  int64_t to = 0;
  int64_t feeds = 0;
  int64_t at = 0;
};

std::string_view pieceText(const IndexPiece& p) {
  return p.file->src.substr(static_cast<size_t>(p.from),
                            static_cast<size_t>(p.to - p.from));
}

void countFeeds(IndexPiece& p) {
  const File& f = *p.file;
#ifdef MADV_POPULATE_READ
  // As wakePages, for the piece alone.
  if (f.mapping.addr != nullptr) {
    ::madvise(static_cast<char*>(f.mapping.addr) + p.from,
              static_cast<size_t>(p.to - p.from), MADV_POPULATE_READ);
  }
#endif
  int64_t feeds = 0;
  forEachFeedBlock(pieceText(p), [&feeds](int64_t, uint64_t m) {
    feeds += __builtin_popcountll(m);
  });
  p.feeds = feeds;
}

void writeFeeds(const IndexPiece& p) {
  int64_t* out = p.file->lineEnds.data() + p.at;
  const int64_t from = p.from;
  forEachFeedBlock(pieceText(p), [&out, from](int64_t at, uint64_t m) {
    for (; m != 0; m &= m - 1) *out++ = from + at + __builtin_ctzll(m);
  });
}

}  // namespace

void indexLines(File& a, File& b) {
  if (std::ssize(a.src) + std::ssize(b.src) < parallelLoadBytes) {
    indexLines(a);
    indexLines(b);
    return;
  }
  File* const files[] = {&a, &b};
  std::vector<IndexPiece> pieces;
  for (File* f : files) {
    if (!f->lineEnds.empty()) continue;
    for (int64_t from = 0; from < std::ssize(f->src); from += indexPieceBytes) {
      pieces.push_back(
          {.file = f,
           .from = from,
           .to = std::min(std::ssize(f->src), from + indexPieceBytes)});
    }
  }
  // Counted first, then written in place: the pieces' feeds copied into
  // one index would cost room twice over, and giving each piece's room back
  // holds up every core.
  forEachShare(pieces.size(), [&pieces](size_t k) { countFeeds(pieces[k]); });
  int64_t total[2] = {};
  for (IndexPiece& p : pieces) {
    int64_t& n = total[p.file == &a ? 0 : 1];
    p.at = n;
    n += p.feeds;
  }
  forEachShare(2, [&](size_t k) {
    File& f = *files[k];
    if (!f.lineEnds.empty() || f.src.empty()) return;
    const bool tail = f.src.back() != '\n';
    const auto n = static_cast<size_t>(total[k] + (tail ? 1 : 0));
    std::vector<int64_t> ends;
    reserveLarge(ends, n);
    prefaultLarge(ends.data(), n * sizeof(int64_t));
    ends.resize(n);
    if (tail) ends.back() = std::ssize(f.src);
    f.lineEnds = std::move(ends);
  });
  forEachShare(pieces.size(), [&pieces](size_t k) { writeFeeds(pieces[k]); });
}

void restPages(const File& f) {
  if (f.mapping.addr != nullptr) {
    advise(f.mapping.addr, f.mapping.size, MADV_DONTNEED);
  }
}

void wakePages(const File& f) {
#ifdef MADV_POPULATE_READ
  if (f.mapping.addr != nullptr) {
    advise(f.mapping.addr, f.mapping.size, MADV_POPULATE_READ);
  }
#endif
}

void prefaultLarge(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t page = 4096;
  const auto at = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = (at + page - 1) & ~(page - 1);
  const uintptr_t to = (at + bytes) & ~(page - 1);
  if (to > from) {
    advise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  }
#else
  (void)p;
  (void)bytes;
#endif
}

void preferLargePages(const void* p, size_t bytes) {
  constexpr uintptr_t large = uintptr_t{1} << 21;
  const auto at = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = (at + large - 1) & ~(large - 1);
  const uintptr_t to = (at + bytes) & ~(large - 1);
  if (to > from) {
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
}

void setText(File& f, std::string bytes) {
  f.text = std::move(bytes);
  f.src = f.text;
  f.lineEnds.clear();
  indexLines(f);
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
