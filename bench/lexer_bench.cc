// Lexer and scan throughput on a generated gate-level netlist.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "file.h"
#include "lexer.h"
#include "verilog.h"

namespace skein {
namespace {

constexpr size_t netlistBytes = 32u << 20;

// A flat netlist in the shape synthesis tools write: one long module of cell
// instances with named port connections, numbered nets, bus bits behind
// escaped identifiers, and now and then a comment.
std::string makeNetlist(size_t bytes) {
  const char* const cells[] = {"NAND2X1", "NOR2X1", "INVX1",    "AOI21X1",
                               "DFFRX1",  "BUFX2",  "OAI22XL",  "XOR2X1",
                               "MUX2X1",  "TIEHI",  "SDFFRHQX1"};
  const char* const pins[] = {"A", "B", "C", "D", "S0", "CK", "RN"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(0, std::size(cells) - 1);
  std::uniform_int_distribution<int> pinCount(1, 4);
  std::uniform_int_distribution<int> net(0, 999999);
  std::uniform_int_distribution<int> roll(0, 99);

  std::string s;
  s.reserve(bytes + 4096);
  s += "// Generated netlist\n`timescale 1ns / 1ps\n\n";
  s += "module top ( clk, rst_n, \\data_in[0] , \\data_out[0] );\n";
  s += "  input clk, rst_n;\n  wire n1, n2, n3;\n\n";
  for (int inst = 0; s.size() < bytes; ++inst) {
    if (roll(rng) < 3) s += "  /* hierarchy: u_core/u_alu */\n";
    s += "  ";
    s += cells[cell(rng)];
    if (roll(rng) < 5) {
      s += " \\u_core/alu_reg[" + std::to_string(inst) + "] ";
    } else {
      s += " U" + std::to_string(inst);
    }
    s += " (";
    int n = pinCount(rng);
    for (int p = 0; p < n; ++p) {
      s += " .";
      s += pins[p];
      s += "(n";
      s += std::to_string(net(rng));
      s += "),";
    }
    s += " .Y(n";
    s += std::to_string(net(rng));
    s += ") );";
    s += roll(rng) < 2 ? "  // keep\n" : "\n";
  }
  s += "endmodule\n";
  return s;
}

const std::string& netlist() {
  static const std::string text = makeNetlist(netlistBytes);
  return text;
}

void BM_Lex(benchmark::State& state) {
  const std::string& src = netlist();
  const bool keep = state.range(0) != 0;
  int64_t count = 0;
  for (auto _ : state) {
    Lexer lx{.src = src, .keepComments = keep};
    Token t;
    count = 0;
    while (nextToken(lx, t)) {
      ++count;
    }
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(src.size()));
  state.counters["tokens"] = static_cast<double>(count);
}
BENCHMARK(BM_Lex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole scan of a file: units with their keys, with and without the
// structural checks that ride along.
void BM_Scan(benchmark::State& state) {
  File f;
  setText(f, netlist());
  const bool checks = state.range(0) != 0;
  size_t count = 0;
  for (auto _ : state) {
    Result<Scan> r = scanFile(f, ScanOptions{}, true, checks);
    count = r.value.units.size();
    benchmark::DoNotOptimize(r.value.units.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(f.src.size()));
  state.counters["units"] = static_cast<double>(count);
}
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Two such files at once, as a comparison scans them: cut into pieces that
// every core takes as it comes free (scanFiles). Wall time, since the work
// is spread over threads.
void BM_ScanPair(benchmark::State& state) {
  File a;
  File b;
  setText(a, netlist());
  setText(b, netlist());
  const File* files[] = {&a, &b};
  for (auto _ : state) {
    std::vector<FileScan> r = scanFiles(files, ScanOptions{}, true, true);
    benchmark::DoNotOptimize(r[0].scan.value.units.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(a.src.size() + b.src.size()));
}
BENCHMARK(BM_ScanPair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace skein
