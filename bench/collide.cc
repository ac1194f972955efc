// skein_collide: finds two identifier names A and B for which the statement
// `assign y = A;` and `assign y = B;` get the same 64-bit unit key, or, with
// --mode line, for which the two lines get the same plain-text line key. The
// fixtures in tests/data that show skein still tells such statements apart
// were made with it.
//
//   skein_collide [--mode statement|line] [--threads N] [--bits D] [--seed S]
//
// The search is a parallel collision search with distinguished points (van
// Oorschot and Wiener). The step maps a 64-bit value x to a name, 'w' and 11
// symbols of 6 bits of x each, and the name to the key its statement or line
// gets; the FNV state after the fixed text before the name is computed once.
// Each thread walks several chains at once (one multiply chain alone waits
// on the multiplier's latency), and a chain ends at a distinguished point,
// a value whose low D bits are zero (default 22). Two chains that end at one
// point from different starts have merged: walked again side by side from
// the same distance, they meet, and the two values before the meeting are
// different names with one key. About 2^32 steps are expected whatever D;
// D trades the table of points for the walk after the merge. The found pair
// is checked with skein's own scan (or line keys) before it is printed.

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "file.h"
#include "lexer.h"
#include "text.h"
#include "verilog.h"

namespace {

using skein::fnvBasis;
using skein::fnvPrime;

enum class Mode { Statement, Line };

struct Options {
  Mode mode = Mode::Statement;
  int threads = 2;
  int bits = 22;
  uint64_t seed = 1;
};

// The names' symbols: letters, digits, '_' and '$' may all follow the first
// character of an identifier, and 64 of them give 6 bits a symbol.
constexpr std::string_view symbols =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$";
constexpr int nameSymbols = 11;  // 66 bits: every 64-bit value has its name

std::string nameOf(uint64_t x) {
  std::string s = "w";
  for (int i = 0; i < nameSymbols; ++i) {
    s += symbols[(x >> (6 * i)) & 63];
  }
  return s;
}

// The FNV state before the name and the bytes after it.
struct Step {
  uint64_t prefix = 0;
  std::string suffix{};
};

Step stepFor(Mode mode) {
  if (mode == Mode::Statement) {
    // Tokens assign, y, =, NAME, ; each followed by 0xFF.
    uint64_t h = fnvBasis;
    for (std::string_view t : {"assign", "y", "="}) h = skein::fnvText(h, t);
    return {h, "\xFF;\xFF"};
  }
  // The line's bytes and one 0xFF.
  uint64_t h = fnvBasis;
  for (char c : std::string_view("assign y = ")) {
    h = (h ^ static_cast<unsigned char>(c)) * fnvPrime;
  }
  return {h, ";\xFF"};
}

uint64_t stepOne(const Step& s, uint64_t x) {
  uint64_t h = (s.prefix ^ 'w') * fnvPrime;
  for (int i = 0; i < nameSymbols; ++i) {
    h = (h ^ static_cast<unsigned char>(symbols[(x >> (6 * i)) & 63])) *
        fnvPrime;
  }
  for (char c : s.suffix) h = (h ^ static_cast<unsigned char>(c)) * fnvPrime;
  return h;
}

// Chains walked together by one thread.
constexpr int lanes = 8;

void stepLanes(const Step& s, std::array<uint64_t, lanes>& x) {
  std::array<uint64_t, lanes> h{};
  for (int k = 0; k < lanes; ++k) h[k] = (s.prefix ^ 'w') * fnvPrime;
  for (int i = 0; i < nameSymbols; ++i) {
    for (int k = 0; k < lanes; ++k) {
      h[k] =
          (h[k] ^ static_cast<unsigned char>(symbols[(x[k] >> (6 * i)) & 63])) *
          fnvPrime;
    }
  }
  for (char c : s.suffix) {
    for (int k = 0; k < lanes; ++k) {
      h[k] = (h[k] ^ static_cast<unsigned char>(c)) * fnvPrime;
    }
  }
  x = h;
}

constexpr uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

struct Chain {
  uint64_t start = 0;
  uint64_t length = 0;
};

struct Pair {
  uint64_t x = 0;
  uint64_t y = 0;
};

// Two chains that end at one point: the two values that step to the same
// one, or nothing when one start lies on the other's chain.
std::optional<Pair> meet(const Step& s, Chain p, Chain q) {
  if (p.length < q.length) std::swap(p, q);
  uint64_t x = p.start;
  uint64_t y = q.start;
  for (uint64_t k = q.length; k < p.length; ++k) x = stepOne(s, x);
  if (x == y) return std::nullopt;
  for (;;) {
    const uint64_t nx = stepOne(s, x);
    const uint64_t ny = stepOne(s, y);
    if (nx == ny) return Pair{x, y};
    x = nx;
    y = ny;
  }
}

// What the threads share: the points found so far and the result.
struct Shared {
  std::mutex lock{};
  std::unordered_map<uint64_t, Chain> points{};
  std::optional<Pair> found{};
  std::atomic<bool> done{false};
  std::atomic<uint64_t> steps{0};
};

void walk(const Options& o, const Step& s, Shared& sh, int thread) {
  const uint64_t mask = (uint64_t{1} << o.bits) - 1;
  const uint64_t giveUp = uint64_t{20} << o.bits;  // a chain caught in a cycle
  uint64_t fresh = mix(o.seed * 1000003 + static_cast<uint64_t>(thread));
  std::array<uint64_t, lanes> x{};
  std::array<Chain, lanes> chain{};
  for (int k = 0; k < lanes; ++k) {
    fresh = mix(fresh);
    chain[k] = {fresh, 0};
    x[k] = fresh;
  }
  uint64_t local = 0;
  while (!sh.done.load(std::memory_order_relaxed)) {
    stepLanes(s, x);
    ++local;
    for (int k = 0; k < lanes; ++k) {
      ++chain[k].length;
      if ((x[k] & mask) != 0 && chain[k].length < giveUp) continue;
      if ((x[k] & mask) == 0) {
        std::optional<Chain> other;
        {
          std::lock_guard<std::mutex> g(sh.lock);
          auto [it, added] = sh.points.try_emplace(x[k], chain[k]);
          if (!added) other = it->second;
        }
        if (other && other->start != chain[k].start) {
          if (std::optional<Pair> p = meet(s, *other, chain[k])) {
            std::lock_guard<std::mutex> g(sh.lock);
            if (!sh.found) sh.found = p;
            sh.done = true;
          }
        }
      }
      fresh = mix(fresh);
      chain[k] = {fresh, 0};
      x[k] = fresh;
    }
    if ((local & 0xFFFFF) == 0) {
      sh.steps.fetch_add(0x100000 * lanes, std::memory_order_relaxed);
    }
  }
}

// The key skein gives the text around `name`, read the way skein reads it.
uint64_t skeinKey(Mode mode, const std::string& name) {
  const std::string text = "assign y = " + name + ";";
  if (mode == Mode::Line) return skein::hashLine(text);
  skein::File f;
  skein::setText(f, text + "\n");
  skein::Result<skein::Scan> r = skein::scanFile(f, {}, true, false);
  if (r.err || r.value.units.size() != 1) return 0;
  return r.value.units[0].key;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view v = argv[++i];
    uint64_t n = 0;
    const bool isNumber =
        std::from_chars(v.data(), v.data() + v.size(), n).ec == std::errc{};
    if (a == "--mode" && (v == "statement" || v == "line")) {
      o.mode = v == "line" ? Mode::Line : Mode::Statement;
    } else if (a == "--threads" && isNumber && n >= 1 && n <= 256) {
      o.threads = static_cast<int>(n);
    } else if (a == "--bits" && isNumber && n >= 1 && n <= 40) {
      o.bits = static_cast<int>(n);
    } else if (a == "--seed" && isNumber) {
      o.seed = n;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> o = parse(argc, argv);
  if (!o) {
    std::fputs(
        "usage: skein_collide [--mode statement|line] [--threads N] "
        "[--bits D] [--seed S]\n",
        stderr);
    return 2;
  }
  const Step s = stepFor(o->mode);
  Shared sh;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < o->threads; ++t) {
    pool.emplace_back([&, t] { walk(*o, s, sh, t); });
  }
  for (std::thread& t : pool) t.join();
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
          .count();
  const std::string a = nameOf(sh.found->x);
  const std::string b = nameOf(sh.found->y);
  const uint64_t ka = skeinKey(o->mode, a);
  const uint64_t kb = skeinKey(o->mode, b);
  std::printf("%s\n%s\nkey %016llx %016llx\n", a.c_str(), b.c_str(),
              static_cast<unsigned long long>(ka),
              static_cast<unsigned long long>(kb));
  std::fprintf(stderr,
               "%.1f s, about %.3g steps, %zu distinguished points, "
               "%d threads\n",
               secs, static_cast<double>(sh.steps.load()), sh.points.size(),
               o->threads);
  return ka == kb && a != b ? 0 : 1;
}
