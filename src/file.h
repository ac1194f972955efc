// One loaded input, read by every module after the driver fills it.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "lexer.h"

namespace skein {

// Filled in place by the driver; Lines and token texts view the bytes it
// holds, so it can be neither copied nor moved (moving a short std::string
// moves its bytes and would break every view into it).
struct File {
  std::string Path{};                     // the operand; "-" is standard input
  std::string Src{};                      // the input exactly as read
  std::vector<std::string_view> Lines{};  // views into Src, no line feeds
  std::vector<tok> Tokens{};              // emptied by useTextMode
  std::vector<Unit> Units{};
  std::deque<std::string> Rewritten{};  // token texts that -i changed
  File() = default;
  File(const File&) = delete;  // also rules out moves
  File& operator=(const File&) = delete;
};

}  // namespace skein
