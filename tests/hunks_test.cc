#include "hunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "compare.h"
#include "file.h"
#include "text.h"
#include "verilog.h"

namespace skein {
namespace {

struct Span {
  int64_t a1, ac, b1, bc;
  bool operator==(const Span&) const = default;
};

void PrintTo(const Span& s, std::ostream* os) {
  *os << "-" << s.a1 << "," << s.ac << " +" << s.b1 << "," << s.bc;
}

// Both files loaded from texts and compared as the driver compares them,
// then planned with `ctx` lines of context.
struct Planned {
  File a;
  File b;
  std::vector<Hunk> hunks;
};

std::unique_ptr<Planned> plan(const std::string& a, const std::string& b,
                              int64_t ctx, bool textMode) {
  auto p = std::make_unique<Planned>();
  setText(p->a, a);
  setText(p->b, b);
  const Result<Comparison> c = compareFiles(p->a, p->b,
                                            {.text = textMode,
                                             .checks = false,
                                             .mode = OutputMode::Unified,
                                             .context = ctx});
  EXPECT_FALSE(c.err);
  p->hunks = c.value.hunks;
  return p;
}

std::vector<Span> spans(const std::vector<Hunk>& hs) {
  std::vector<Span> out;
  for (const Hunk& h : hs) out.push_back({h.a1, h.ac, h.b1, h.bc});
  return out;
}

std::string numbered(int n, int changedAt1 = 0, int changedAt2 = 0) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    s += (i == changedAt1 || i == changedAt2 ? 'x' : 'l') + std::to_string(i) +
         ";\n";
  }
  return s;
}

// Where the files agree line for line, hunks are the classic ones: changes
// at most 2 * ctx unchanged lines apart share one, and spans widen by ctx
// within the files.
TEST(Hunks, ClassicGrouping) {
  struct Case {
    std::string name;
    std::string a, b;
    int64_t ctx;
    std::vector<Span> want;
  };
  const Case cases[] = {
      {"2 between at ctx 1 join",
       numbered(8),
       numbered(8, 2, 5),
       1,
       {{1, 6, 1, 6}}},
      {"3 between at ctx 1 split",
       numbered(8),
       numbered(8, 2, 6),
       1,
       {{1, 3, 1, 3}, {5, 3, 5, 3}}},
      {"adjacent at ctx 0", numbered(8), numbered(8, 2, 3), 0, {{2, 2, 2, 2}}},
      {"1 between at ctx 0 split",
       numbered(8),
       numbered(8, 2, 4),
       0,
       {{2, 1, 2, 1}, {4, 1, 4, 1}}},
      {"empty first file", "", "a;\nb;\n", 3, {{1, 0, 1, 2}}},
      {"insert after the last line",
       numbered(3),
       numbered(3) + "new;\n",
       0,
       {{4, 0, 4, 1}}},
      {"delete the last line", numbered(5), numbered(4), 0, {{5, 1, 5, 0}}},
      {"largest context",
       numbered(1000),
       numbered(1000, 2, 900),
       std::numeric_limits<int64_t>::max(),
       {{1, 1000, 1, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool text : {true, false}) {
      SCOPED_TRACE(text ? "plain text" : "statements");
      EXPECT_EQ(spans(plan(c.a, c.b, c.ctx, text)->hunks), c.want);
    }
  }
}

// Every hunk's body accounts for exactly its two spans.
void expectCounts(const std::vector<Hunk>& hs) {
  for (const Hunk& h : hs) {
    int64_t ac = 0;
    int64_t bc = 0;
    for (const Segment& s : h.body) {
      if (s.context) {
        EXPECT_EQ(s.ac, s.bc);
      }
      ac += s.ac;
      bc += s.bc;
    }
    EXPECT_EQ(ac, h.ac);
    EXPECT_EQ(bc, h.bc);
  }
}

// The first file's lines of each hunk, marked as a unified listing marks
// them, for comparing whole bodies.
std::vector<std::string> body(const Planned& p) {
  std::vector<std::string> out;
  for (const Hunk& h : p.hunks) {
    int64_t ai = h.a1;
    int64_t bi = h.b1;
    for (const Segment& s : h.body) {
      for (int64_t i = 0; i < s.ac; ++i) {
        out.push_back((s.context ? ' ' : '-') +
                      std::string(lineOf(p.a, ai + i)));
      }
      if (!s.context) {
        for (int64_t i = 0; i < s.bc; ++i) {
          out.push_back('+' + std::string(lineOf(p.b, bi + i)));
        }
      }
      ai += s.ac;
      bi += s.bc;
    }
  }
  return out;
}

// Equal statements may span different lines in the two files. A hunk then
// shows context only where the patched text still compares equal, and a
// stretch laid out differently as removed and added lines.
TEST(Hunks, LayoutDiffersAroundChanges) {
  struct Case {
    std::string name;
    std::string a, b;
    int64_t ctx;
    std::vector<Span> want;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"directive added after comments",
       "// c1\n// c2\n\nmodule m;\nendmodule\n",
       "// c1\n// c2\n`define X 1\n\nmodule m;\nendmodule\n",
       3,
       {{1, 5, 1, 6}},
       {" // c1", " // c2", "+`define X 1", " ", " module m;", " endmodule"}},
      {"statements sharing a line re-wrapped next to a change",
       "module m;\n  wire a; wire b;\n  wire c;\nendmodule\n",
       "module m;\n  wire a;\n  wire b;\n  wire x;\nendmodule\n",
       3,
       {{1, 4, 1, 5}},
       {" module m;", "-  wire a; wire b;", "+  wire a;", "+  wire b;",
        "-  wire c;", "+  wire x;", " endmodule"}},
      // A context line must be the same in both files, or a patch tool
      // applying the hunk in reverse would not find it.
      {"same statement in other layout is not context",
       "module m;\n  assign a =  b;\n  wire c;\nendmodule\n",
       "module m;\n  assign a = b;\n  wire x;\nendmodule\n",
       1,
       {{2, 3, 2, 3}},
       {"-  assign a =  b;", "+  assign a = b;", "-  wire c;", "+  wire x;",
        " endmodule"}},
      {"blank line added before the change",
       "module m(a);\n  wire b;\nendmodule\n",
       "module m(a);\n\n  wire c;\nendmodule\n",
       3,
       {{1, 3, 1, 4}},
       {" module m(a);", "+", "-  wire b;", "+  wire c;", " endmodule"}},
      {"comment line between changes",
       "module m;\n  wire a;\n  wire b;\n  wire c;\nendmodule\n",
       "module m;\n  wire x;\n  // note\n  wire b;\n  wire y;\nendmodule\n",
       3,
       {{1, 5, 1, 6}},
       {" module m;", "-  wire a;", "+  wire x;", "+  // note", "   wire b;",
        "-  wire c;", "+  wire y;", " endmodule"}},
      // Ending the hunk on the changed line would leave the new comment
      // open in the patched file, swallowing the rest of it.
      {"comment opened on the changed line runs on",
       "module m;\n  wire a;\n  wire b;\nendmodule\n",
       "module m;\n  wire x; /* note\n  wire b;\n  */\n  wire b;\nendmodule\n",
       0,
       {{2, 1, 2, 3}},
       {"-  wire a;", "+  wire x; /* note", "+  wire b;", "+  */"}},
      {"comment running on in both files alike",
       "module m;\n  wire a; /* note\n  */\n  wire b;\nendmodule\n",
       "module m;\n  wire x; /* note\n  */\n  wire b;\nendmodule\n",
       0,
       {{2, 1, 2, 1}},
       {"-  wire a; /* note", "+  wire x; /* note"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = plan(c.a, c.b, c.ctx, false);
    EXPECT_EQ(spans(p->hunks), c.want);
    EXPECT_EQ(body(*p), c.lines);
    expectCounts(p->hunks);
  }
}

// Patch readers take less context after the last change than before the
// first as a hunk that must end the file; away from the end the surplus is
// left out, or shown as removed and added when it differs.
TEST(Hunks, LeadingContextNeverExceedsTrailing) {
  const std::string a =
      "module m;\n  wire a;\n  wire b;\n  wire c;\n  wire d;\n"
      "  assign x =\n    y;\n  wire e;\n  wire f;\n  wire g;\n  wire h;\n"
      "  wire i;\nendmodule\n";
  const std::string b =
      "module m;\n  wire a;\n  wire b;\n  wire c;\n  wire D;\n"
      "  assign x = y;\n  wire e;\n  wire f;\n  wire g;\n  wire h;\n"
      "  wire i;\nendmodule\n";
  const auto p = plan(a, b, 3, false);
  expectCounts(p->hunks);
  ASSERT_EQ(p->hunks.size(), 1u);
  const std::vector<Segment>& s = p->hunks[0].body;
  const int64_t lead = s.front().context ? s.front().ac : 0;
  const int64_t trail = s.back().context ? s.back().ac : 0;
  EXPECT_LE(lead, trail);
}

// A hunk with no line of the first file is placed by its start alone, which
// patch tools read as the line before the insertion; with context asked
// for, every hunk of a non-empty first file keeps at least one such line.
TEST(Hunks, AlwaysHoldsFirstFileLines) {
  const std::string a =
      "module m;\n  assign o =\n    x;\n\n  wire q;\nendmodule\n";
  const std::string b =
      "module m;\n  assign o =\n    x;\n\n  wire n;\n\n  wire q;\nendmodule\n";
  for (int64_t ctx : {1, 2, 3}) {
    SCOPED_TRACE(ctx);
    const auto p = plan(a, b, ctx, false);
    expectCounts(p->hunks);
    ASSERT_FALSE(p->hunks.empty());
    for (const Hunk& h : p->hunks) EXPECT_GT(h.ac, 0);
  }
}

// A hunk as its place and its segments, its lines counted from `a0` and
// `b0` of the two files.
std::string shape(const Hunk& h, int64_t a0, int64_t b0) {
  std::string out = std::to_string(h.a1 - a0) + "," + std::to_string(h.ac) +
                    " " + std::to_string(h.b1 - b0) + "," +
                    std::to_string(h.bc) + ":";
  for (const Segment& s : h.body) {
    out += (s.context ? " =" : " ") + std::to_string(s.ac) + "/" +
           std::to_string(s.bc);
  }
  return out;
}

// The hunks of a listing of many changes are judged, searched and shown in
// shares, on every core there is: each block of the two files must come out
// planned as it is when it stands alone between the same kind of lines.
TEST(Hunks, ManyHunksPlanAsEachAlone) {
  // A classic hunk, hunks cut in step (layout differing around the change),
  // and one whose end a comment runs across.
  const std::pair<std::string, std::string> blocks[] = {
      {"  wire a;\n  wire b;\n", "  wire a;\n  wire x;\n"},
      {"  wire a; wire b;\n  wire c;\n", "  wire a;\n  wire b;\n  wire x;\n"},
      {"  wire b;\n", "\n  wire c;\n"},
      {"  wire a;\n  wire b;\n",
       "  wire x; /* note\n  wire b;\n  */\n  wire b;\n"},
  };
  constexpr int copies = 1500;
  constexpr int sepLines = 10;
  const auto sep = [](int k) {
    std::string s;
    for (int j = 0; j < sepLines; ++j) {
      s += "  wire s" + std::to_string(k) + "_" + std::to_string(j) + ";\n";
    }
    return s;
  };
  const auto lines = [](const std::string& s) {
    return static_cast<int64_t>(std::count(s.begin(), s.end(), '\n'));
  };
  constexpr int64_t ctx = 3;
  std::vector<std::string> want;
  std::string a = "module m;\n";
  std::string b = a;
  for (int k = 0; k < copies; ++k) {
    const auto& [x, y] = blocks[k % std::size(blocks)];
    const auto alone =
        plan("module m;\n" + sep(0) + x + sep(1) + "endmodule\n",
             "module m;\n" + sep(0) + y + sep(1) + "endmodule\n", ctx, false);
    // The block's lines in `alone` lie lines(a) - 1 lines further on here.
    const int64_t a0 = lines(a) - 1;
    const int64_t b0 = lines(b) - 1;
    a += sep(2 * k) + x;
    b += sep(2 * k) + y;
    for (const Hunk& h : alone->hunks) want.push_back(shape(h, -a0, -b0));
  }
  a += sep(2 * copies) + "endmodule\n";
  b += sep(2 * copies) + "endmodule\n";
  const auto all = plan(a, b, ctx, false);
  ASSERT_EQ(all->hunks.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(shape(all->hunks[k], 0, 0), want[k]);
  }
  expectCounts(all->hunks);
}

}  // namespace
}  // namespace skein
