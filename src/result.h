// Errors travel as values: a function that can fail returns Result<T>, one
// that fills a caller's record returns [[nodiscard]] std::optional<Error>.
// Only the driver prints an Error and picks the exit status.
#pragma once

#include <optional>
#include <string>

namespace skein {

// A failure: the finished text for the user, without the "skein: " prefix
// or a line end, which only the driver adds. `stop` is set only by the
// help/version path, so the driver recognises that stop by this field and
// never by the text.
struct Error {
  std::string msg{};
  bool stop = false;
};

// A value, or the reason there is none (then `value` means nothing).
template <typename T>
struct [[nodiscard]] Result {
  T value{};
  std::optional<Error> err{};
};

}  // namespace skein
