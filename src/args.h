// The command line: turns the arguments into one Config, the only
// configuration skein has (no files, no environment). Also owns the help
// text, the version line and the %q quoting of its error messages. Nothing
// here prints: help and version texts are handed back for the driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace skein {

inline constexpr std::string_view version = "1.0.0";

// A plain value record, copied freely. Mode is exactly one of "normal",
// "unified", "context" and "side".
struct Config {
  std::string Mode = "normal";
  int64_t Context = 3;
  int64_t Width = 130;
  bool IgnoreCase = false;
  bool ShowComments = false;
  bool Brief = false;
  bool ReportSame = false;
  std::vector<std::string> Labels{};
  bool SuppressCommon = false;
  bool CheckOnly = false;
  bool Strict = false;
  bool NoCheck = false;
  bool Text = false;
  bool NoFallback = false;
  std::string Left{};
  std::string Right{};
};

// The one stop error: help or version was produced, end with status 0.
// Its message "exit" is never shown; callers test `Stop`, not the text.
Error errExit0();

// Parses `args` (without the program name). On success the Config has Left
// and Right set. On failure the error holds one of the command-line messages
// (e.g. `unknown option "-x"`, "need two files to compare"), without prefix.
// For -h/--help and -v/--version the help text or the version line is
// appended to `out` (the driver writes it to standard output) and the error
// is errExit0(). `out` is untouched otherwise.
Result<Config> parseArgs(const std::vector<std::string>& args,
                         std::string& out);

// The full help text, every line ending in a line feed.
std::string usage();

// `s` in double quotes with Go-style escapes: \" and \\, \a \b \f \n \r \t
// \v, \xNN for other control bytes and for bytes that are not valid UTF-8,
// \uNNNN or \UNNNNNNNN for other non-printable characters (per utf8proc's
// categories), all else unchanged.
std::string quote(std::string_view s);

// Whether a code point is shown as itself in quoted texts: Unicode letters,
// marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintable(int32_t cp);

}  // namespace skein
