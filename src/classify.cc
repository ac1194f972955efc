/*
 * Tells files apart by the ending of their name or by a NUL near their start, with no state kept
 * between calls.
 */
#include "classify.h"

#include <cstring>

namespace skein {
namespace {

char lowerByte(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `name` ends in "." + `ending`, ASCII case ignored.
bool endsIn(std::string_view name, std::string_view ending) {
  // Leaves room for the dot: with equal sizes the index below would wrap past zero.
  if (name.size() <= ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  // "top.sv" fails "v" here, as 's' precedes it, and passes "sv".
  if (name[name.size() - ending.size() - 1] != '.') return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    if (lowerByte(tail[i]) != lowerByte(ending[i])) return false;
  }
  return true;
}

}  // namespace

bool isVerilogName(std::string_view name,
                   const std::vector<std::string>& extra) {
  for (std::string_view e : verilogEndings) {
    if (endsIn(name, e)) return true;
  }
  for (const std::string& e : extra) {
    if (endsIn(name, e)) return true;
  }
  return false;
}

bool looksBinary(std::string_view bytes) {
  const size_t n = bytes.size() < binaryProbe ? bytes.size() : binaryProbe;
  // Empty input counts as text, and memchr never gets its possibly null pointer.
  return n > 0 && std::memchr(bytes.data(), '\0', n) != nullptr;
}

}  // namespace skein
