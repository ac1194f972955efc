#include "words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skein {
namespace {

// `s` with each span in brackets, so that a case reads as the line it marks.
std::string bracketed(std::string_view s, const std::vector<WordSpan>& spans) {
  std::string out;
  int64_t at = 0;
  for (const WordSpan& w : spans) {
    EXPECT_LE(at, w.first);
    EXPECT_LT(w.first, w.end);
    EXPECT_LE(w.end, std::ssize(s));
    out += s.substr(at, w.first - at);
    out += '[';
    out += s.substr(w.first, w.end - w.first);
    out += ']';
    at = w.end;
  }
  out += s.substr(at);
  return out;
}

std::string words(std::string_view prefix, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) {
    out += (k == 0 ? "" : " ") + std::string(prefix) + std::to_string(k);
  }
  return out;
}

// Each pair of lines and the words marked in each: a name or a number is
// one word, white space is never marked, changed words with only white
// space between them are one span.
TEST(Words, ChangedSpans) {
  struct Case {
    std::string name;
    std::string a;
    std::string b;
    std::string wantA;
    std::string wantB;
  };
  const std::string big(size_t{1} << 20, 'x');
  // 302 words each side around a common "k": past maxWordCells the words
  // between the common prefix and suffix are all marked, "k" too.
  const std::string wideA =
      "p " + words("a", 300) + " k " + words("a", 1) + " s";
  const std::string wideB =
      "p " + words("b", 300) + " k " + words("b", 1) + " s";
  const Case cases[] = {
      {"one name", "  FIFO u_fifo_17 (.CK(clk), .D(n17));",
       "  FIFO u_fifo_18 (.CK(clk), .D(n17));",
       "  FIFO [u_fifo_17] (.CK(clk), .D(n17));",
       "  FIFO [u_fifo_18] (.CK(clk), .D(n17));"},
      {"same", "a = b;", "a = b;", "a = b;", "a = b;"},
      {"white space only", "a  =\tb;", "a = b;", "a  =\tb;", "a = b;"},
      {"nothing in common", "foo", "bar", "foo", "bar"},
      {"inserted words joined", "assign y = a;", "assign y = a & b;",
       "assign y = a;", "assign y = a [& b];"},
      {"two changes apart", "x = a + b;", "x = c + d;", "x = [a] + [b];",
       "x = [c] + [d];"},
      {"a number", "8'hff;", "8'h0f;", "8'[hff];", "8'[h0f];"},
      {"escaped name", "\\bus[0] x;", "\\bus[1] x;", "[\\bus[0]] x;",
       "[\\bus[1]] x;"},
      {"system name", "$display(a);", "$write(a);", "[$display](a);",
       "[$write](a);"},
      {"swapped", "a b", "b a", "[a] b", "b [a]"},
      {"utf-8", "a \u00E9 b", "a \u00E8 b", "a [\u00E9] b", "a [\u00E8] b"},
      {"invalid bytes", "a \xFF\xFE b", "a \xFF b", "a \xFF[\xFE] b",
       "a \xFF b"},
      {"no-break space is white space", "a\u00A0b c", "a b d", "a\u00A0b [c]",
       "a b [d]"},
      {"carriage return", "x = 1;\r", "x = 2;\r", "x = [1];\r", "x = [2];\r"},
      {"tab", "a\tb", "a\tc", "a\t[b]", "a\t[c]"},
      {"empty", "", "x", "", "x"},
      {"common word kept", "p a0 a1 k a2 a3 s", "p b0 k b1 s",
       "p [a0 a1] k [a2 a3] s", "p [b0] k [b1] s"},
      {"past the bound", wideA, wideB,
       "p [" + wideA.substr(2, wideA.size() - 4) + "] s",
       "p [" + wideB.substr(2, wideB.size() - 4) + "] s"},
      {"a line too long", big + " a", big + " b", big + " a", big + " b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WordDiff d = changedWords(c.a, c.b);
    EXPECT_EQ(bracketed(c.a, d.a), c.wantA);
    EXPECT_EQ(bracketed(c.b, d.b), c.wantB);
  }
}

}  // namespace
}  // namespace skein
