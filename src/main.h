// The driver: parses the command line, loads both inputs, runs the checks,
// chooses statement or plain-text comparison, renders, and picks the exit
// status (0 same, 1 different, 2 trouble). The only code that writes to
// standard output or standard error or reads standard input.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "check.h"
#include "file.h"
#include "result.h"

namespace skein {

// The findings of one input, under its path (never its label).
struct namedIssues {
  std::string file{};
  std::vector<issue> issues{};
};

// Runs skein once on `args` (without the program name) and returns the exit
// status. Everything written is flushed before it returns.
int run(const std::vector<std::string>& args);

// Reads the open descriptor `fd` to its end; `name` names it in the error
// ("read NAME: reason"). Reserves `sizeHint` bytes up front when known.
Result<std::string> readAll(int fd, std::string_view name, size_t sizeHint);

// Splits `src` at line feeds, dropping one carriage return before each line
// feed and the empty piece after a final line feed. Views `src`.
std::vector<std::string_view> splitLines(std::string_view src);

// Reads `path` ("-" is standard input) into `f`, splits its lines, lexes it,
// lower-cases token texts under cfg.IgnoreCase and splits it into units.
// Errors: "open PATH: reason" / "read PATH: reason" (reason in lower case,
// standard input named /dev/stdin) and "PATH: line N: ..." from the lexer.
[[nodiscard]] std::optional<Error> loadFile(const std::string& path,
                                            const Config& cfg, File& f);

// Replaces each token text of f by its simple Unicode lower-case mapping,
// invalid UTF-8 bytes in texts with high bytes becoming U+FFFD. Changed
// texts move into f.Rewritten.
void lowerTokens(File& f);

// The checks' findings for a and b (empty under cfg.NoCheck), a's first,
// an entry only for an input with findings.
std::vector<namedIssues> structuralIssues(const Config& cfg, const File& a,
                                          const File& b);

// Writes one "skein: warning: PATH: line N: MSG\n" per finding to `w`, in
// order, in blocks of bounded size: a broken file can hold millions of
// findings.
void reportIssues(std::FILE* w, const std::vector<namedIssues>& all);

// labels[i] when present and not empty, else `path`.
std::string label(const std::string& path,
                  const std::vector<std::string>& labels, size_t i);

}  // namespace skein
