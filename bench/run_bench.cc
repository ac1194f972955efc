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

#include "compare.h"
#include "file.h"
#include "format.h"
#include "verilog.h"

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
    auto net = [&](int64_t k) { return 'n' + std::to_string(k % (n + 17)); };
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
  if (auto err = skein::loadFile(p.string(), f)) {
    std::fprintf(stderr, "%s\n", err->msg.c_str());
    std::abort();
  }
}

skein::Scan scan(const skein::File& f, bool checks) {
  skein::Result<skein::Scan> r =
      skein::scanFile(f, skein::ScanOptions{}, true, checks);
  if (r.err) {
    std::fprintf(stderr, "%s\n", r.err->msg.c_str());
    std::abort();
  }
  return std::move(r.value);
}

// Reading, the line index and the scan with its checks: all a file costs
// before the comparison.
void RunLoad(benchmark::State& state) {
  fs::path dir = pairDir();
  int64_t bytes = 0;
  for (auto _ : state) {
    skein::File a;
    load(a, dir / "a.v");
    skein::Scan s = scan(a, true);
    bytes += static_cast<int64_t>(a.src.size());
    benchmark::DoNotOptimize(s.units.data());
  }
  state.SetBytesProcessed(bytes);
  state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(RunLoad)->Unit(benchmark::kMillisecond);

// What the structural checks add to the scan.
void RunCheck(benchmark::State& state) {
  skein::File a;
  load(a, pairDir() / "a.v");
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan(a, true).issues.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(a.src.size()));
}
BENCHMARK(RunCheck)->Unit(benchmark::kMillisecond);

void RunDiffAndRender(benchmark::State& state) {
  skein::File a;
  skein::File b;
  load(a, pairDir() / "a.v");
  load(b, pairDir() / "b.v");
  const std::vector<skein::Unit> ua = scan(a, false).units;
  const std::vector<skein::Unit> ub = scan(b, false).units;
  size_t listing = 0;
  for (auto _ : state) {
    auto ops = skein::compareUnits(a, ua, b, ub, false, skein::ScanOptions{});
    listing =
        skein::render(skein::FormatOptions{}, a, b, ops, {}, "a.v", "b.v", {})
            .size();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(a.src.size() + b.src.size()));
  state.counters["listing_bytes"] = static_cast<double>(listing);
  state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(RunDiffAndRender)->Unit(benchmark::kMillisecond);

}  // namespace
