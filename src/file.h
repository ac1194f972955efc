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

// Line views point into `src`, so a File can be neither copied nor moved
// (moving a short std::string moves its bytes and would break every view
// into it).
struct File {
  std::string path{};  // the operand; "-" is standard input
  std::string src{};   // the input exactly as read
  // Offset of the line feed that ends each line, or src.size() for a last
  // line without one. Line n (1-based) is
  // [n == 1 ? 0 : lineEnds[n - 2] + 1, lineEnds[n - 1]).
  std::vector<int64_t> lineEnds{};
  File() = default;
  File(const File&) = delete;  // also rules out moves
  File& operator=(const File&) = delete;
};

// Reads `path` ("-" is standard input) into `f` and indexes its lines.
// Errors: "open PATH: reason" and "read PATH: reason", the reason in lower
// case, standard input named /dev/stdin. One read of the whole input and
// one pass over it.
[[nodiscard]] std::optional<Error> loadFile(const std::string& path, File& f);

// "OP NAME: reason" for the system error `errnum`, the reason in lower
// case as every skein message has it.
Error sysError(std::string_view op, std::string_view name, int errnum);

// Fills f.lineEnds from f.src: a line per line feed, and one more for text
// after the last line feed. An empty input has no lines.
void indexLines(File& f);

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
