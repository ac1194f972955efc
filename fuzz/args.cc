// The command-line parser on arbitrary argument vectors: the input split at
// NUL bytes, one argument per piece.

#include "args.h"

#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "unicode.h"

namespace skein::fuzz {
namespace {

// Stops the run when `ok` is false. libFuzzer takes the abort for a crash
// and keeps the input; `what` names the property in its log.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken property: %s\n", what);
  std::abort();
}

// A quoted text is valid UTF-8 between double quotes and holds no control
// byte, whatever it quotes.
void checkQuoted(std::string_view q) {
  require(q.size() >= 2 && q.front() == '"' && q.back() == '"',
          "quote() adds the quotes");
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(q.data());
  auto left = static_cast<utf8proc_ssize_t>(q.size());
  while (left > 0) {
    utf8proc_int32_t cp = -1;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    require(n > 0, "quote() writes valid UTF-8");
    require(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0),
            "quote() escapes control characters");
    p += n;
    left -= n;
  }
}

}  // namespace
}  // namespace skein::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skein;
  using namespace skein::fuzz;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  size_t pos = 0;
  while (pos <= in.size() && !in.empty()) {
    size_t nul = in.find('\0', pos);
    if (nul == std::string_view::npos) nul = in.size();
    args.emplace_back(in.substr(pos, nul - pos));
    pos = nul + 1;
  }

  std::string out;
  const Result<Config> r = parseArgs(args, out);
  if (r.err) {
    require(!r.err->msg.empty(), "an error says something");
    if (r.err->stop) {
      require(out == usage() || out == "skein " + std::string(version) + "\n",
              "a stop hands back the help or the version");
    } else {
      require(out.empty(), "a failure hands back no text");
    }
  } else {
    const Config& c = r.value;
    require(out.empty(), "a comparison hands back no text");
    require(c.format.mode == OutputMode::Normal ||
                c.format.mode == OutputMode::Unified ||
                c.format.mode == OutputMode::Context ||
                c.format.mode == OutputMode::Side,
            "one of the four modes");
    require(c.format.context >= 0 && c.format.width >= 1, "sizes in range");
    require(c.labels.size() <= args.size(), "labels come from arguments");
    require(c.pragmas.size() <= args.size(), "pragmas come from arguments");
    for (const std::string& p : c.pragmas) {
      require(!p.empty() && p.find_first_of(" \t\n\r\f\v") == std::string::npos,
              "a pragma prefix is a word");
    }
  }
  for (const std::string& a : args) checkQuoted(quote(a));
  return 0;
}
