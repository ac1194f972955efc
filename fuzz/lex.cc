// One input through the Verilog-aware stages: lexing with and without
// comments, the unit split and the structural checks.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "load.h"

namespace skein::fuzz {
namespace {

bool isComment(std::string_view text) {
  return text.starts_with("//") || text.starts_with("/*");
}

// Tokens lie in order inside the input, each on the line where it ends, and
// view either their own bytes (a line comment without its trailing white
// space) or the constant text of one high byte.
void checkTokens(const File& f) {
  const std::string_view src = f.Src;
  int64_t prevEnd = 0;
  int64_t line = 1;
  for (const tok& t : f.Tokens) {
    require(prevEnd <= t.off && t.off < t.end && t.end <= std::ssize(src),
            "token spans increase inside the input");
    for (int64_t i = prevEnd; i < t.end; ++i) {
      if (src[i] == '\n') ++line;
    }
    require(t.line == line, "token line is the line its last byte is on");
    require(t.line <= std::ssize(f.Lines), "token line inside the file");
    const std::string_view own = src.substr(t.off, t.end - t.off);
    if (t.text.data() >= src.data() &&
        t.text.data() < src.data() + src.size()) {
      require(own.starts_with(t.text) && !t.text.empty(),
              "token text is a prefix of its span");
      require(t.text == own || isComment(own),
              "only a comment's text is cut short");
    } else {
      require(t.end - t.off == 1 &&
                  static_cast<unsigned char>(own[0]) >= 0x80 &&
                  t.text.size() == 2,
              "a text outside the input stands for one high byte");
    }
    prevEnd = t.end;
  }
}

// Units cover the tokens in order without gaps, statements stop at their
// cap, and keys and lines come from their own tokens.
void checkUnits(const File& f) {
  int64_t next = 0;
  for (const Unit& u : f.Units) {
    require(u.TokStart == next && u.TokEnd > u.TokStart &&
                u.Tokens == u.TokEnd - u.TokStart,
            "units cover the tokens in order");
    const std::span<const tok> run(f.Tokens.data() + u.TokStart,
                                   static_cast<size_t>(u.Tokens));
    require(run.front().text.starts_with('`') || u.Tokens <= 401,
            "a statement holds at most 401 tokens");
    require(u.key == hashTokens(run), "unit key hashes its tokens");
    require(u.StartLine == run.front().line && u.EndLine == run.back().line,
            "unit lines are its first and last token's");
    next = u.TokEnd;
  }
  require(next == std::ssize(f.Tokens), "units cover every token");
}

void checkIssues(const File& f) {
  for (const issue& i : checkStructure(f)) {
    require(i.Line >= 1 && i.Line <= std::ssize(f.Lines),
            "a finding names a line of the file");
    require(!i.Msg.empty(), "a finding says something");
  }
}

}  // namespace
}  // namespace skein::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skein;
  using namespace skein::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  Config plain;
  File f;
  const bool lexed = fill(f, bytes, plain, "in.v");

  Config kept;
  kept.ShowComments = true;
  kept.IgnoreCase = true;
  File g;
  require(fill(g, bytes, kept, "in.v") == lexed,
          "keeping comments does not change whether lexing fails");
  if (!lexed) return 0;

  checkTokens(f);
  checkUnits(f);
  checkIssues(f);
  checkUnits(g);
  checkIssues(g);

  // Comments kept add tokens and change no other.
  Result<std::vector<tok>> withComments = tokenize(f.Src, true);
  std::vector<tok> others;
  for (const tok& t : withComments.value) {
    if (!isComment(std::string_view(f.Src).substr(t.off, t.end - t.off))) {
      others.push_back(t);
    }
  }
  require(others.size() == f.Tokens.size(), "comments only add tokens");
  for (size_t k = 0; k < others.size(); ++k) {
    require(others[k].off == f.Tokens[k].off &&
                others[k].end == f.Tokens[k].end &&
                others[k].text == f.Tokens[k].text,
            "comments leave the other tokens as they are");
  }
  return 0;
}
