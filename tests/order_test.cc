#include "order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "file.h"
#include "items.h"
#include "lexer.h"

namespace skein {
namespace {

// An item's tokens joined by spaces: what it is, whatever its layout.
std::string tokensOf(const File& f, const Item& it) {
  Lexer lx = lexerFor(f.src, {});
  lx.pos = it.off;
  Token t;
  std::string out;
  while (nextToken(lx, t) && t.off < it.end) {
    if (!out.empty()) out += ' ';
    out += t.text;
  }
  return out;
}

struct Listing {
  std::vector<Op> ops;
  Items a;
  Items b;
};

// Items of fa and fb told apart by their tokens.
SameItem sameIn(const File& fa, const File& fb) {
  return [&fa, &fb](bool xInB, const Item& x, bool yInB, const Item& y) {
    return sameItem(xInB ? fb : fa, x, yInB ? fb : fa, y, {});
  };
}

Listing compare(const File& fa, const File& fb) {
  Listing l;
  l.a = cutItems(fa, {}).value;
  l.b = cutItems(fb, {}).value;
  l.ops = compareItems(l.a, l.b, sameIn(fa, fb), {});
  return l;
}

// Every field of each op, to compare two listings whole.
std::string opsText(const std::vector<Op>& ops) {
  std::string out;
  for (const Op& op : ops) {
    for (const int64_t n : {op.a1, op.ac, op.b1, op.bc, op.unitsA.first,
                            op.unitsA.end, op.unitsB.first, op.unitsB.end}) {
      out += std::to_string(n) + ' ';
    }
    out += static_cast<char>(op.kind);
    out += '\n';
  }
  return out;
}

// Random modules from a pool of items, some alike, some multi-line; the
// second file holds the same modules in another order, with items
// shuffled, dropped, repeated, added and edited, and laid out anew.
std::string module(const std::string& name,
                   const std::vector<std::string>& items, std::mt19937& rng) {
  std::string out = "module " + name + ";\n";
  for (const std::string& it : items) {
    out += rng() % 4 == 0 ? it + "\n\n" : it + "\n";
  }
  return out + "endmodule\n";
}

TEST(Order, ListsExactlyTheSurplusOfEachItem) {
  const std::vector<std::string> pool = {
      "  wire a, b;",
      "  assign y = a & b;",
      "  assign y = a & b;",
      "  INV u1 (.A(a), .ZN(n1));",
      "  INV u2 (.A(b),\n    .ZN(n2));",
      "  always @(posedge clk)\n    if (r) q <= 0;\n    else q <= d;",
      "  always @(posedge clk) begin\n    p <= q;\n  end",
      "  reg [3:0] cnt;",
      "  `ifdef SIM",
      "  `endif",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string sa;
    std::string sb;
    std::vector<std::string> names = {"m0", "m1", "m2"};
    std::vector<std::vector<std::string>> bodies;
    for (size_t m = 0; m < names.size(); ++m) {
      std::vector<std::string> body;
      const size_t n = 1 + rng() % 8;
      for (size_t k = 0; k < n; ++k) body.push_back(pool[rng() % pool.size()]);
      bodies.push_back(body);
      sa += module(names[m], body, rng);
    }
    std::vector<size_t> order = {0, 1, 2};
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t m : order) {
      std::vector<std::string> body = bodies[m];
      std::shuffle(body.begin(), body.end(), rng);
      switch (rng() % 5) {
        case 0:
          if (!body.empty()) body.erase(body.begin() + rng() % body.size());
          break;
        case 1:
          body.push_back(pool[rng() % pool.size()]);
          break;
        case 2:
          body.push_back("  INV u1 (.A(c), .ZN(n1));");  // u1 changed
          std::erase(body, "  INV u1 (.A(a), .ZN(n1));");
          break;
        case 3:
          body.push_back("  assign z" + std::to_string(rng() % 3) + " = 1;");
          break;
        default:
          break;
      }
      sb += module(names[m], body, rng);
    }
    SCOPED_TRACE(sa + "----\n" + sb);
    File fa;
    File fb;
    setText(fa, sa);
    setText(fb, sb);
    const Listing l = compare(fa, fb);
    // Keys only say where to look: with nearly all of them alike, the
    // texts tell the items apart and the listing stays the same.
    Items fewA = l.a;
    Items fewB = l.b;
    for (Item& it : fewA.items) it.key %= 2;
    for (Item& it : fewB.items) it.key %= 2;
    EXPECT_EQ(opsText(compareItems(fewA, fewB, sameIn(fa, fb), {})),
              opsText(l.ops));
    // Per module and item text: how often each file holds it, and which
    // copies of it the listing names.
    using Count = std::map<std::pair<std::string, std::string>,
                           std::vector<std::pair<int64_t, bool>>>;
    const auto copies = [&](const File& f, const Items& is) {
      Count c;
      for (size_t k = 0; k < is.items.size(); ++k) {
        const Item& it = is.items[k];
        c[{std::string(is.scopes[it.scope].name), tokensOf(f, it)}].push_back(
            {static_cast<int64_t>(k), false});
      }
      return c;
    };
    Count ca = copies(fa, l.a);
    Count cb = copies(fb, l.b);
    std::vector<bool> listedA(l.a.items.size());
    std::vector<bool> listedB(l.b.items.size());
    for (const Op& op : l.ops) {
      for (int64_t k = op.unitsA.first; k < op.unitsA.end; ++k)
        listedA[k] = true;
      for (int64_t k = op.unitsB.first; k < op.unitsB.end; ++k)
        listedB[k] = true;
      if (op.kind == OpKind::Change) {
        const Item& x = l.a.items[op.unitsA.first];
        const Item& y = l.b.items[op.unitsB.first];
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.name, y.name);
        EXPECT_FALSE(x.name.empty());
      }
    }
    const auto check = [](Count& mine, Count& other,
                          const std::vector<bool>& listed) {
      for (auto& [key, list] : mine) {
        const auto others = static_cast<int64_t>(other[key].size());
        const int64_t surplus = std::max<int64_t>(0, std::ssize(list) - others);
        // The surplus is listed: the last copies, and only they.
        for (int64_t k = 0; k < std::ssize(list); ++k) {
          EXPECT_EQ(listed[list[k].first], k >= std::ssize(list) - surplus)
              << key.first << ": " << key.second << " copy " << k;
        }
      }
    };
    check(ca, cb, listedA);
    check(cb, ca, listedB);
    // Each file's changes come in its line order.
    int64_t lastA = 0;
    int64_t lastB = 0;
    for (const Op& op : l.ops) {
      if (op.ac > 0) {
        EXPECT_GT(op.a1, lastA);
        lastA = op.a1 + op.ac - 1;
      }
      if (op.kind == OpKind::Add) {
        EXPECT_GT(op.b1, lastB);
        lastB = op.b1 + op.bc - 1;
      }
    }
  }
}

// A hash collision never makes two different items one: keys are only
// where the search starts.
TEST(Order, CollidingKeysAreToldApartByText) {
  File fa;
  File fb;
  setText(fa, "module m;\n  assign a = 1;\n  assign b = 2;\nendmodule\n");
  setText(fb, "module m;\n  assign b = 2;\n  assign c = 3;\nendmodule\n");
  Items ia = cutItems(fa, {}).value;
  Items ib = cutItems(fb, {}).value;
  for (Item& it : ia.items) it.key = 1;
  for (Item& it : ib.items) it.key = 1;
  const SameItem same = [&](bool xInB, const Item& x, bool yInB,
                            const Item& y) {
    return sameItem(xInB ? fb : fa, x, yInB ? fb : fa, y, {});
  };
  const std::vector<Op> ops = compareItems(ia, ib, same, {});
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].kind, OpKind::Delete);
  EXPECT_EQ(ops[0].a1, 2);
  EXPECT_EQ(ops[1].kind, OpKind::Add);
  EXPECT_EQ(ops[1].b1, 3);
}

}  // namespace
}  // namespace skein
