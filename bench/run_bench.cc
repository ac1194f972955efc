// A whole comparison of two generated gate-level netlists, stage by stage:
// loading (read, lines, tokens, units), the structural checks, the change
// list and the normal listing. Throughput is in input bytes per second;
// `peak_rss_mb` is the process's high-water mark after the stage ran.
//
//   ./build/skein_bench --benchmark_filter=Run

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "check.h"
#include "diff.h"
#include "format.h"
#include "main.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t netlistInstances = 400000;  // about 40 MB a file

// A flat netlist of `n` cell instances; with `edits`, every few thousandth
// instance gets another net on one pin, as an ECO would.
std::string netlist(int64_t n, bool edits) {
  std::string s = "// generated netlist\nmodule top (clk, rst_n, din, dout);\n";
  s += "  input clk, rst_n;\n  input [63:0] din;\n  output [63:0] dout;\n";
  std::mt19937 rng(7);
  constexpr const char* cells[] = {"NAND2X1", "NOR2X1", "AOI21X2", "DFFRX1"};
  for (int64_t i = 0; i < n; ++i) {
    auto net = [&](int64_t k) { return "n" + std::to_string(k % (n + 17)); };
    std::string out = net(i + 1000);
    if (edits && i % 4099 == 17) out = "eco_" + std::to_string(i);
    s += "  ";
    s += cells[rng() % 4];
    s += " U" + std::to_string(i) + " ( .A(" + net(i) + "), .B(" +
         net(i * 7 + 3) + "),\n      .Y(" + out + ") );\n";
  }
  s += "endmodule\n";
  return s;
}

fs::path pairDir() {
  fs::path dir = fs::temp_directory_path() / "skein_bench_pair";
  if (!fs::exists(dir / "b.v")) {
    fs::create_directories(dir);
    std::ofstream(dir / "a.v", std::ios::binary)
        << netlist(netlistInstances, false);
    std::ofstream(dir / "b.v", std::ios::binary)
        << netlist(netlistInstances, true);
  }
  return dir;
}

double peakRssMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void load(skein::File& f, const fs::path& p) {
  if (auto err = skein::loadFile(p.string(), skein::Config{}, f)) {
    std::fprintf(stderr, "%s\n", err->msg.c_str());
    std::abort();
  }
}

void RunLoad(benchmark::State& state) {
  fs::path dir = pairDir();
  int64_t bytes = 0;
  for (auto _ : state) {
    skein::File a;
    load(a, dir / "a.v");
    bytes += static_cast<int64_t>(a.Src.size());
    benchmark::DoNotOptimize(a.Units.data());
  }
  state.SetBytesProcessed(bytes);
  state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(RunLoad)->Unit(benchmark::kMillisecond);

void RunCheck(benchmark::State& state) {
  skein::File a;
  load(a, pairDir() / "a.v");
  for (auto _ : state) {
    benchmark::DoNotOptimize(skein::checkStructure(a));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(a.Src.size()));
}
BENCHMARK(RunCheck)->Unit(benchmark::kMillisecond);

void RunDiffAndRender(benchmark::State& state) {
  skein::File a;
  skein::File b;
  load(a, pairDir() / "a.v");
  load(b, pairDir() / "b.v");
  size_t listing = 0;
  for (auto _ : state) {
    auto ops = skein::diffFiles(a, b);
    listing = skein::render(skein::Config{}, a, b, ops, "a.v", "b.v").size();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(a.Src.size() + b.Src.size()));
  state.counters["listing_bytes"] = static_cast<double>(listing);
  state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(RunDiffAndRender)->Unit(benchmark::kMillisecond);

}  // namespace
