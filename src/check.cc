#include "check.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <span>

#include "args.h"

namespace skein {

namespace {

// Keywords that close a construct of their own and so may stand directly
// before an end keyword without a ';'. "endmodule" is deliberately absent:
// two in a row mean one of them is stray.
constexpr std::array<std::string_view, 21> blockEnd = {
    "end",        "endcase",    "endgenerate", "endtask",     "endfunction",
    "join",       "join_any",   "join_none",   "endspecify",  "endprimitive",
    "endtable",   "endconfig",  "endchecker",  "endprogram",  "endinterface",
    "endclass",   "endpackage", "endsequence", "endproperty", "endgroup",
    "endclocking"};

bool isBlockEnd(std::string_view text) {
  return std::find(blockEnd.begin(), blockEnd.end(), text) != blockEnd.end();
}

// The opener a one-byte closing bracket wants, or '\0' when `text` is not
// one.
char openerOf(std::string_view text) {
  if (text == ")") return '(';
  if (text == "]") return '[';
  if (text == "}") return '{';
  return '\0';
}

bool isOpener(std::string_view text) {
  return text == "(" || text == "[" || text == "{";
}

struct open {
  char ch = '\0';
  int64_t line = 0;
};

// The three kinds of block, indexed alike in both tables.
constexpr std::array<std::string_view, 3> blockKind = {"module", "primitive",
                                                       "specify"};
constexpr std::array<std::string_view, 3> blockClose = {
    "endmodule", "endprimitive", "endspecify"};

struct frame {
  int64_t kind = 0;  // index into blockKind
  int64_t line = 0;
};

// The kind a token opens, or -1. "macromodule" is closed by "endmodule" and
// is named 'module' in messages.
int64_t opensBlock(std::string_view text) {
  if (text == "module" || text == "macromodule") return 0;
  if (text == "primitive") return 1;
  if (text == "specify") return 2;
  return -1;
}

// The kind an end keyword closes, or -1.
int64_t closesBlock(std::string_view text) {
  for (int64_t k = 0; k < std::ssize(blockClose); ++k) {
    if (text == blockClose[k]) return k;
  }
  return -1;
}

std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '\'';
  out += s;
  out += '\'';
  return out;
}

// The only code points outside strings, comments and escaped identifiers
// that Verilog source has any use for.
bool acceptedChar(utf8proc_int32_t c) {
  constexpr std::string_view punct = ";,.()[]{}:?@#=+-*/%&|^~!<>'$";
  if (c >= 0x80) return false;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
      (c >= 'a' && c <= 'z') || c == '_' || c == '\\') {
    return true;
  }
  return punct.find(static_cast<char>(c)) != std::string_view::npos;
}

// `text` is the UTF-8 encoding of `c`, so a printable character is shown by
// its own bytes. Beyond U+FFFF four hex digits cannot name the code point,
// so those take \U and eight digits.
std::string charLiteral(std::string_view text, utf8proc_int32_t c) {
  if (isPrintable(c)) return quoted(text);
  if (c == 0x07) return "'\\a'";
  if (c == 0x08) return "'\\b'";
  char buf[16];
  if (c < 0x20 || c == 0x7F) {
    std::snprintf(buf, sizeof buf, "'\\x%02x'", static_cast<unsigned>(c));
  } else if (c <= 0xFFFF) {
    std::snprintf(buf, sizeof buf, "'\\u%04x'", static_cast<unsigned>(c));
  } else {
    std::snprintf(buf, sizeof buf, "'\\U%08x'", static_cast<unsigned>(c));
  }
  return buf;
}

// The code point `text` encodes when it is exactly one well-formed UTF-8
// character, else -1.
utf8proc_int32_t singleChar(std::string_view text) {
  // No UTF-8 character takes more than four bytes; identifiers and the
  // like are settled without decoding.
  if (text.empty() || text.size() > 4) return -1;
  utf8proc_int32_t c = -1;
  utf8proc_ssize_t n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                       static_cast<utf8proc_ssize_t>(text.size()), &c);
  if (n != static_cast<utf8proc_ssize_t>(text.size())) return -1;
  return c;
}

// The tokens of `u`, or none when its range does not lie within `toks`
// (a text unit has the empty range 0..0).
std::span<const tok> unitTokens(const std::vector<tok>& toks, const Unit& u) {
  if (u.TokStart < 0 || u.TokEnd < u.TokStart || u.TokEnd > std::ssize(toks)) {
    return {};
  }
  return std::span<const tok>(toks).subspan(
      static_cast<size_t>(u.TokStart),
      static_cast<size_t>(u.TokEnd - u.TokStart));
}

void endWithoutSemicolon(const File& f, std::vector<issue>& out) {
  const std::vector<tok>& t = f.Tokens;
  for (int64_t i = 1; i < std::ssize(t); ++i) {
    std::string_view text = t[i].text;
    if (closesBlock(text) < 0) continue;
    std::string_view prev = t[i - 1].text;
    if (prev == ";" || isBlockEnd(prev)) continue;
    out.push_back({t[i].line, "';' expected before " + quoted(text)});
  }
}

void unterminatedLast(const File& f, std::vector<issue>& out) {
  if (f.Tokens.empty() || f.Units.empty()) return;
  std::string_view last = f.Tokens.back().text;
  if (last == ";" || closesBlock(last) >= 0) return;
  std::span<const tok> run = unitTokens(f.Tokens, f.Units.back());
  if (!run.empty() && run.front().text.starts_with('`')) return;
  out.push_back({f.Units.back().StartLine,
                 "statement is not terminated by ';' at end of file"});
}

// Catches «inv u1 (a, b) inv u2 (c, d);»: a second "word word (" at depth 0
// after the first instance's ports. Depth has no floor here, so a stray
// closer keeps the rest of the unit from matching.
void twoInstances(const File& f, std::vector<issue>& out) {
  for (const Unit& u : f.Units) {
    std::span<const tok> t = unitTokens(f.Tokens, u);
    const int64_t n = std::ssize(t);
    if (n < 6 || !isWord(t[0].text) || !isWord(t[1].text) || t[2].text != "(") {
      continue;
    }
    int64_t depth = 0;
    for (int64_t k = 2; k + 3 < n; ++k) {
      if (isOpener(t[k].text)) {
        ++depth;
      } else if (openerOf(t[k].text) != '\0') {
        --depth;
      }
      if (depth == 0 && isWord(t[k + 1].text) && isWord(t[k + 2].text) &&
          t[k + 3].text == "(") {
        out.push_back({t[k + 1].line, "possible missing ';' before " +
                                          quoted(t[k + 1].text) +
                                          " (two instances in one statement)"});
        break;
      }
    }
  }
}

}  // namespace

std::string toString(const issue& i) {
  return "line " + std::to_string(i.Line) + ": " + i.Msg;
}

bool isWord(std::string_view text) {
  if (text.empty()) return false;
  unsigned char c = static_cast<unsigned char>(text[0]);
  return c == '_' || c == '$' || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::vector<issue> checkBrackets(const File& f) {
  std::vector<issue> out;
  std::vector<open> stack;
  for (const tok& t : f.Tokens) {
    if (isOpener(t.text)) {
      stack.push_back({t.text[0], t.line});
      continue;
    }
    char want = openerOf(t.text);
    if (want == '\0') continue;
    if (stack.empty()) {
      out.push_back({t.line, quoted(t.text) + " without a matching " +
                                 quoted(std::string_view(&want, 1))});
      continue;
    }
    open top = stack.back();
    stack.pop_back();  // a mismatched opener is used up as well
    if (top.ch != want) {
      out.push_back({t.line, quoted(t.text) + " closes " +
                                 quoted(std::string_view(&top.ch, 1)) +
                                 " opened on line " +
                                 std::to_string(top.line)});
    }
  }
  for (const open& o : stack) {
    out.push_back(
        {o.line, quoted(std::string_view(&o.ch, 1)) + " is never closed"});
  }
  return out;
}

std::vector<issue> checkChars(const File& f) {
  std::vector<issue> out;
  for (const tok& t : f.Tokens) {
    utf8proc_int32_t c = singleChar(t.text);
    if (c < 0 || acceptedChar(c)) continue;
    out.push_back({t.line, "unexpected character " + charLiteral(t.text, c)});
  }
  return out;
}

std::vector<issue> checkModules(const File& f) {
  std::vector<issue> out;
  std::vector<frame> stack;
  for (const tok& t : f.Tokens) {
    if (int64_t k = opensBlock(t.text); k >= 0) {
      stack.push_back({k, t.line});
      continue;
    }
    int64_t want = closesBlock(t.text);
    if (want < 0) continue;
    if (stack.empty()) {
      out.push_back({t.line, quoted(t.text) + " without a preceding " +
                                 quoted(blockKind[want])});
      continue;
    }
    frame top = stack.back();
    stack.pop_back();  // popped whether it fits or not
    if (top.kind != want) {
      out.push_back(
          {t.line, quoted(t.text) + " closes " + quoted(blockKind[top.kind]) +
                       " opened on line " + std::to_string(top.line)});
    }
  }
  for (const frame& fr : stack) {
    out.push_back({fr.line, quoted(blockKind[fr.kind]) +
                                " opened here is never closed (missing " +
                                quoted(blockClose[fr.kind]) + ")"});
  }
  return out;
}

std::vector<issue> checkStatements(const File& f) {
  std::vector<issue> out;
  endWithoutSemicolon(f, out);
  unterminatedLast(f, out);
  twoInstances(f, out);
  return out;
}

std::vector<issue> checkStructure(const File& f) {
  std::vector<issue> out = checkBrackets(f);
  for (auto check : {checkChars, checkModules, checkStatements}) {
    std::vector<issue> more = check(f);
    out.insert(out.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  }
  return out;
}

}  // namespace skein
