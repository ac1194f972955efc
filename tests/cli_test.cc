// End-to-end: runs the built skein binary and compares its standard output,
// standard error and exit status exactly with the files under
// data/expected/<case>.out and <case>.err. Every case runs with data/ as its
// working directory, so paths in messages read as the operands were typed.
// SKEIN_UPDATE=1 rewrites the expected files from the current binary (for
// review before committing, never in CI).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct outcome {
  std::string out{};
  std::string err{};
  int status = -1;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

fs::path scratch() {
  fs::path dir =
      fs::temp_directory_path() / ("skein_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs `prog` with `args` in `cwd`; standard input is `input` when given,
// else /dev/null (CI has no terminal to read from).
outcome runProg(const std::string& prog, const std::vector<std::string>& args,
                const fs::path& cwd,
                const std::optional<std::string>& input = std::nullopt) {
  fs::path dir = scratch();
  fs::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
  spit(in, input.value_or(""));
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    int i = ::open(input ? in.c_str() : "/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i < 0 || o < 0 || e < 0) ::_exit(127);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(prog.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(prog.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {.out = slurp(out),
          .err = slurp(err),
          .status = WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

outcome runSkein(const std::vector<std::string>& args,
                 const std::optional<std::string>& input = std::nullopt) {
  return runProg(SKEIN_BIN, args, SKEIN_DATA, input);
}

struct cliCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::optional<std::string> input = std::nullopt;
};

// Each case's expected output lives in data/expected/<name>.out and .err.
const std::vector<cliCase> cases = {
    // Command line.
    {"no_args", {}, 2},
    {"help", {"-h", "-x"}, 0},
    {"version", {"--version"}, 0},
    {"unknown_option", {"-x", "-h"}, 2},
    {"not_a_number", {"-U", "x", "alu_a.v", "alu_c.v"}, 2},
    {"three_operands", {"alu_a.v", "alu_b.v", "-"}, 2},
    {"empty_first_operand", {"", "alu_a.v"}, 2},
    // Loading.
    {"empty_second_operand", {"alu_a.v", ""}, 2},
    {"missing_first", {"missing.v", "also_missing.v"}, 2},
    {"missing_second", {"alu_a.v", "missing.v"}, 2},
    {"directory", {"alu_a.v", "expected"}, 2},
    {"unterminated_string", {"alu_a.v", "bad_string.v"}, 2},
    {"unterminated_string_text", {"-a", "bad_string.v", "alu_a.v"}, 2},
    {"unterminated_comment", {"bad_comment.v", "alu_a.v"}, 2},
    {"stdin_second", {"alu_a.v"}, 1, "module alu; endmodule\n"},
    {"stdin_both", {"-", "-"}, 1, "module m; wire a; endmodule\n"},
    // Statement comparison and the normal format.
    {"same_layout_differs", {"alu_a.v", "alu_b.v"}, 0},
    {"same_report", {"-s", "alu_a.v", "alu_b.v"}, 0},
    {"same_brief", {"-q", "alu_a.v", "alu_b.v"}, 0},
    {"differ_brief", {"-q", "alu_a.v", "alu_c.v"}, 1},
    {"differ_brief_labels",
     {"-q", "-L", "old", "--label=new", "-Lx", "alu_a.v", "alu_c.v"},
     1},
    {"same_label_first_empty",
     {"-s", "-L", "", "-L", "new", "alu_a.v", "alu_b.v"},
     0},
    {"normal", {"alu_b.v", "alu_c.v"}, 1},
    {"text_mode", {"-a", "alu_a.v", "alu_b.v"}, 1},
    {"case_differs", {"upper.v", "lower.v"}, 1},
    {"ignore_case", {"-i", "upper.v", "lower.v"}, 0},
    {"show_comments", {"--show-comments", "alu_a.v", "alu_b.v"}, 1},
    {"crlf_text_equal", {"-a", "-s", "crlf.v", "lf.v"}, 0},
    {"no_final_newline", {"crlf.v", "lf_noeol.v"}, 1},
    {"nul_byte", {"--no-check", "nul.v", "lf.v"}, 1},
    {"example", {"../../examples/fifo_old.v", "../../examples/fifo_new.v"}, 1},
    // Structural checks.
    {"check_sound", {"--check", "alu_a.v", "alu_b.v"}, 0},
    {"check_broken", {"--check", "broken_a.v", "nested_a.v"}, 1},
    {"check_wins_over_strict",
     {"--strict", "--check", "alu_a.v", "broken_a.v"},
     1},
    {"check_off", {"--check", "--no-check", "broken_a.v", "broken_b.v"}, 0},
    {"strict", {"--strict", "broken_a.v", "alu_a.v"}, 2},
    {"fallback", {"broken_a.v", "broken_b.v"}, 1},
    {"fallback_same", {"broken_a.v", "broken_a.v"}, 0},
    {"fallback_with_text", {"-a", "alu_a.v", "chars.v"}, 1},
    {"no_fallback", {"--no-fallback", "broken_a.v", "broken_b.v"}, 1},
    {"no_check", {"--no-check", "broken_a.v", "broken_b.v"}, 1},
    {"chars", {"--check", "chars.v", "nul.v"}, 1},
    // Line refinement: one changed port of a multi-line instance.
    {"refined_instance", {"top_a.v", "top_b.v"}, 1},
    {"refined_instance_unified", {"-u", "top_a.v", "top_b.v"}, 1},
    // Layouts.
    {"unified", {"-u", "alu_b.v", "alu_c.v"}, 1},
    {"unified_labels",
     {"-U", "1", "-L", "old", "-L", "new", "alu_a.v", "alu_c.v"},
     1},
    {"unified_text", {"-a", "-u0", "alu_a.v", "alu_c.v"}, 1},
    {"context", {"-c", "alu_b.v", "alu_c.v"}, 1},
    {"context_zero", {"-C", "0", "top_a.v", "top_b.v"}, 1},
    {"side", {"-y", "alu_a.v", "alu_c.v"}, 1},
    {"side_narrow", {"-y", "-W", "40", "alu_b.v", "alu_c.v"}, 1},
    {"side_suppress",
     {"-y", "--suppress-common-lines", "--width=1", "alu_a.v", "alu_c.v"},
     1},
};

void checkCase(const cliCase& c) {
  SCOPED_TRACE(c.name);
  outcome got = runSkein(c.args, c.input);
  fs::path exp = fs::path(SKEIN_DATA) / "expected";
  if (std::getenv("SKEIN_UPDATE") != nullptr) {
    spit(exp / (c.name + ".out"), got.out);
    spit(exp / (c.name + ".err"), got.err);
  }
  ASSERT_TRUE(fs::exists(exp / (c.name + ".out"))) << "missing fixture";
  ASSERT_TRUE(fs::exists(exp / (c.name + ".err"))) << "missing fixture";
  EXPECT_EQ(got.out, slurp(exp / (c.name + ".out")));
  EXPECT_EQ(got.err, slurp(exp / (c.name + ".err")));
  EXPECT_EQ(got.status, c.status);
}

TEST(Cli, Cases) {
  for (const auto& c : cases) checkCase(c);
}

// A random edit of `base`: lines replaced, deleted and inserted at `edits`
// random places, some of them repeated lines so the alignment has choices.
std::vector<std::string> mutate(const std::vector<std::string>& base, int edits,
                                std::mt19937& rng) {
  std::vector<std::string> out = base;
  for (int k = 0; k < edits; ++k) {
    size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
    switch (rng() % 3) {
      case 0:
        if (at < out.size()) out[at] = "  changed " + std::to_string(rng());
        break;
      case 1:
        if (at < out.size()) out.erase(out.begin() + static_cast<long>(at));
        break;
      default:
        out.insert(out.begin() + static_cast<long>(at),
                   rng() % 2 ? "  end" : "  added " + std::to_string(rng()));
    }
  }
  return out;
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    lines.push_back(i % 7 == 0 ? "  end"
                               : "  wire w" + std::to_string(i) + ";");
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// In plain-text mode the normal listing, and the unified and context
// listings with at least one line of context, are ordinary patches: applying
// them to the first file must give back the second exactly.
TEST(Cli, PlainTextListingsArePatches) {
  std::mt19937 rng(20261216);
  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>
      pairs;
  auto base = numbered(40);
  auto withHead = base;
  withHead.insert(withHead.begin(), {"  added a", "  added b"});
  auto withTail = base;
  withTail.insert(withTail.end(), {"  added y", "  added z"});
  auto trimmed = std::vector<std::string>(base.begin() + 3, base.end() - 2);
  auto adjacent = base;
  adjacent[10] = "  changed 10";
  adjacent.erase(adjacent.begin() + 11);
  adjacent.insert(adjacent.begin() + 12, "  added 12");
  auto distant = base;
  distant[1] = "  changed 1";
  distant[38] = "  changed 38";
  pairs.push_back({"insert at start", {base, withHead}});
  pairs.push_back({"insert at end", {base, withTail}});
  pairs.push_back({"delete at both ends", {base, trimmed}});
  pairs.push_back({"adjacent changes", {base, adjacent}});
  pairs.push_back({"distant changes", {base, distant}});
  pairs.push_back({"one line to many", {{"  x"}, base}});
  for (int i = 0; i < 4; ++i) {
    auto big = numbered(300 + 200 * i);
    pairs.push_back(
        {"random " + std::to_string(i), {big, mutate(big, 5 + 10 * i, rng)}});
  }
  const std::vector<std::vector<std::string>> layouts = {
      {},     {"-u"},      {"-U", "1"},     {"-U", "8"},
      {"-c"}, {"-C", "1"}, {"--context=12"}};

  fs::path dir = scratch();
  for (const auto& [name, files] : pairs) {
    spit(dir / "old.v", joined(files[0]));
    spit(dir / "new.v", joined(files[1]));
    for (const auto& layout : layouts) {
      std::vector<std::string> args = {"-a", "--no-check"};
      args.insert(args.end(), layout.begin(), layout.end());
      args.insert(args.end(), {"old.v", "new.v"});
      std::string trace = name;
      for (const auto& a : args) trace += " " + a;
      SCOPED_TRACE(trace);
      outcome listing = runProg(SKEIN_BIN, args, dir);
      ASSERT_EQ(listing.status, 1);
      ASSERT_EQ(listing.err, "");
      spit(dir / "listing", listing.out);
      outcome patched = runProg(
          "patch", {"-s", "-t", "-o", "patched.v", "old.v", "listing"}, dir);
      ASSERT_EQ(patched.status, 0) << patched.out << patched.err;
      EXPECT_EQ(slurp(dir / "patched.v"), joined(files[1]));
    }
  }
}

}  // namespace
