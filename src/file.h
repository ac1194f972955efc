// One loaded input: its bytes and where its lines end. Read by every later
// stage and changed by none: lines are cut from the bytes on demand, and
// everything the stages derive (units, findings, changes) is their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace skein {

// A read-only mapping of a file's bytes, unmapped when it goes.
struct Mapping {
  void* addr = nullptr;
  size_t size = 0;
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping();
};

// Line views point into `src`, so a File can be neither copied nor moved.
// `src` views either the mapped file or `text`, the bytes read where a file
// cannot be mapped (standard input, a pipe) or given by setText.
struct File {
  std::string path{};      // the operand; "-" is standard input
  std::string_view src{};  // the input exactly as read
  // Offset of the line feed that ends each line, or src.size() for a last
  // line without one. Line n (1-based) is
  // [n == 1 ? 0 : lineEnds[n - 2] + 1, lineEnds[n - 1]).
  std::vector<int64_t> lineEnds{};
  std::string text{};
  Mapping mapping{};
  File() = default;
  File(const File&) = delete;  // also rules out moves
  File& operator=(const File&) = delete;
};

// Whether loading indexes a file's lines at once, or leaves f.lineEnds
// empty until indexLines: a file that is told apart by its bytes alone
// (the same bytes as the other, or binary) needs no index, and building
// it reads every byte.
enum class LineIndex : char { Now, Later };

// Loads `path` ("-" is standard input) into `f` and indexes its lines
// (standard input always, a file unless `index` is Later). A regular file
// of mapBytes or more is mapped, not copied: its pages are the page
// cache's, and nothing is zeroed or copied for them. Anything else is read
// to its end. Errors: "open PATH: reason" and "read PATH: reason", the
// reason in lower case, standard input named /dev/stdin. One read of the
// whole input and one pass over it. A mapped file that shrinks while it is
// compared stops the process (SIGBUS), as any program reading a mapped
// file does.
[[nodiscard]] std::optional<Error> loadFile(const std::string& path, File& f,
                                            LineIndex index = LineIndex::Now);

// Smaller regular files are read: mapping one and taking the mapping down
// costs about what copying its pages does, and in a process with other
// threads every unmapping interrupts them (a recursive comparison on all
// cores takes a tenth longer with the bound at 64 KiB, see bench/README).
inline constexpr int64_t mapBytes = int64_t{1} << 20;

// Fills f.lineEnds from f.src, for a file loaded with LineIndex::Later;
// nothing to do for one indexed already.
void indexLines(File& f);

// indexLines of both, on two cores when together they hold a MiB or more.
void indexLines(File& a, File& b);

// loadFile of `pathA` into `a` and of `pathB` into `b`, and `b` not at all
// when `a` fails. Indexed now, the two load at once when together they
// hold a MiB or more of regular files (indexing a file's lines reads all of
// it from memory, which a second core halves), else one after the other.
// The error of each.
struct LoadErrors {
  std::optional<Error> a{};
  std::optional<Error> b{};
};
LoadErrors loadFiles(const std::string& pathA, File& a,
                     const std::string& pathB, File& b,
                     LineIndex index = LineIndex::Now);

// Lets the system take back the memory that holds f's bytes while nobody
// reads them: a mapped file's pages go back to the page cache, and the next
// read of a byte maps its page again from there (from the disk only if the
// system dropped it meanwhile). The bytes stay what they are; text read
// into memory stays where it is.
void restPages(const File& f);

// Maps every page of a mapped file at once, before a pass that reads every
// byte (the first, or the first after restPages): one call instead of a
// fault for each page, which is most of the cost of a first read. Only a
// hint: the bytes stay what they are.
void wakePages(const File& f);

// Asks the system to back the whole 2 MiB pages inside [p, p + bytes) with
// large pages where it can: for a record list that one pass writes from end
// to end, whose first touch of each small page costs more than the writing
// itself. Only a hint: the memory and its contents stay as they are.
void preferLargePages(const void* p, size_t bytes);

// Maps the pages inside [p, p + bytes), room of this process's own that
// nothing has written yet, ready to be written, on every core: for an
// array that one pass on one core then fills, whose first touch of each
// page would cost that pass more than the writing. Only a hint: the memory
// and its contents stay as they are.
void prefaultLarge(void* p, size_t bytes);

// v.reserve(n), the room asked for in large pages before anything is
// written to it: for the arrays that a large input fills at once (units,
// line ends, tables), whose small pages each cost a fault of their own.
template <typename T>
void reserveLarge(std::vector<T>& v, size_t n) {
  v.reserve(n);
  preferLargePages(v.data(), v.capacity() * sizeof(T));
}

// n copies of `value` in room from reserveLarge.
template <typename T>
std::vector<T> filledLarge(size_t n, const T& value) {
  std::vector<T> v;
  reserveLarge(v, n);
  v.assign(n, value);
  return v;
}

// Makes `bytes` the whole of f's input (owned by f) and indexes its lines.
void setText(File& f, std::string bytes);

// "OP NAME: reason" for the system error `errnum`, the reason in lower
// case as every skein message has it.
Error sysError(std::string_view op, std::string_view name, int errnum);

inline int64_t lineCount(const File& f) { return std::ssize(f.lineEnds); }

// Line n (1-based, within the file) as split: without its line feed and
// without one carriage return right before that line feed. A lone
// carriage return, also one ending the input, stays. Views f.src.
std::string_view lineText(const File& f, int64_t n);

// Line n as every listing prints it: lineText without one more trailing
// carriage return; "" outside the file.
std::string_view lineOf(const File& f, int64_t n);

// Line n exactly as the file holds it, without its line feed (a carriage
// return before the line feed stays), as the normal, unified and context
// listings print it so that a patch tool finds the line it names; "" outside
// the file. Views f.src.
std::string_view rawLine(const File& f, int64_t n);

// Whether line n is the file's last line and no line feed ends it.
bool lacksLineFeed(const File& f, int64_t n);

// The 1-based line holding byte `off` of f.src (a line feed belongs to the
// line it ends). Costs a binary search over the lines.
int64_t lineAt(const File& f, int64_t off);

// The byte offset where line n (1-based, 1 <= n <= lineCount + 1) starts.
int64_t lineStart(const File& f, int64_t n);

}  // namespace skein
