// End-to-end: runs the built skein binary and compares its standard output,
// standard error and exit status exactly with the files under
// data/expected/<case>.out and <case>.err. Every case runs with data/ as its
// working directory, so paths in messages read as the operands were typed.
// SKEIN_UPDATE=1 rewrites the expected files from the current binary (for
// review before committing, never in CI).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "terminal.h"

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

// Removes this process's scratch folder once every test has run.
struct scratchCleanup : testing::Environment {
  void TearDown() override { fs::remove_all(scratch()); }
};
const testing::Environment* const cleanup =
    testing::AddGlobalTestEnvironment(new scratchCleanup);

// Runs `prog` with `args` in `cwd`; standard input is `input` when given,
// else /dev/null (CI has no terminal to read from). Standard output goes to
// `sink` when given (then `out` is not captured).
outcome runProg(const std::string& prog, const std::vector<std::string>& args,
                const fs::path& cwd,
                const std::optional<std::string>& input = std::nullopt,
                const std::optional<fs::path>& sink = std::nullopt,
                bool mergeErr = false) {
  fs::path dir = scratch();
  fs::path in = dir / "stdin", out = sink.value_or(dir / "stdout"),
           err = dir / "stderr";
  spit(in, input.value_or(""));
  // Spawned rather than forked: forking this process, sanitized, copies its
  // page tables and costs several times what a short child run does.
  posix_spawn_file_actions_t fa;
  ::posix_spawn_file_actions_init(&fa);
  ::posix_spawn_file_actions_addopen(&fa, 0, input ? in.c_str() : "/dev/null",
                                     O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&fa, 1, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (mergeErr) {
    // One file for both streams, as a terminal or `2>&1` has it: the
    // order in which the two are written shows.
    ::posix_spawn_file_actions_adddup2(&fa, 1, 2);
  } else {
    ::posix_spawn_file_actions_addopen(&fa, 2, err.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  ::posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(prog.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed =
      ::posix_spawnp(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&fa);
  if (failed != 0) {
    return {.err = "cannot run " + prog + "\n", .status = 127};
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {.out = sink ? "" : slurp(out),
          .err = mergeErr ? "" : slurp(err),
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
    {"help", {"-h", "-k"}, 0},
    {"version", {"--version"}, 0},
    {"unknown_option", {"-k", "-h"}, 2},
    {"not_a_number", {"-U", "x", "alu_a.v", "alu_c.v"}, 2},
    // Bundled short options: the same listing as the options apart; a
    // bundle that does not read is named whole.
    {"bundle_side_narrow", {"-yW40", "alu_b.v", "alu_c.v"}, 1},
    {"bundle_bad_width", {"-yW0", "alu_b.v", "alu_c.v"}, 2},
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
    // --plain lexes nothing, so an unlexable file lists as lines, and a NUL
    // byte makes a file binary even with a Verilog name; its labels name it.
    {"plain_unterminated", {"--plain", "-u", "alu_a.v", "bad_string.v"}, 1},
    {"plain_binary", {"--plain", "-L", "a/x", "-L", "b/x", "nul.v", "lf.v"}, 1},
    {"plain_binary_same", {"--plain", "-s", "nul.v", "nul.v"}, 0},
    {"plain_binary_text", {"--plain", "-a", "nul.v", "lf.v"}, 1},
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
    {"text_ignores_case", {"-a", "-i", "--no-check", "upper.v", "lower.v"}, 1},
    {"no_final_newline", {"crlf.v", "lf_noeol.v"}, 1},
    // Listed lines keep their carriage returns and say when the file's last
    // line has no line feed, so that patch finds every line it names.
    {"crlf_unified", {"-u", "crlf.v", "crlf_b.v"}, 1},
    {"crlf_context", {"-c", "crlf.v", "crlf_b.v"}, 1},
    {"no_eol_normal", {"noeol_a.v", "noeol_b.v"}, 1},
    {"no_eol_unified", {"-u", "noeol_a.v", "noeol_b.v"}, 1},
    {"no_eol_context", {"-C", "1", "noeol_a.v", "noeol_b.v"}, 1},
    {"no_eol_added", {"-a", "-u", "lf_noeol.v", "noeol_c.v"}, 1},
    {"no_eol_side", {"-y", "-W", "40", "noeol_a.v", "noeol_b.v"}, 1},
    // Without context an empty range is named by the line before it.
    {"insert_zero_context", {"-U", "0", "insert_a.v", "insert_b.v"}, 1},
    {"insert_zero_context_attached", {"-U0", "insert_a.v", "insert_b.v"}, 1},
    {"delete_zero_context", {"-U", "0", "insert_b.v", "insert_a.v"}, 1},
    {"insert_zero_context_text",
     {"-a", "-U", "0", "insert_a.v", "insert_b.v"},
     1},
    {"insert_zero_context_context", {"-C", "0", "insert_a.v", "insert_b.v"}, 1},
    // A hunk starts where the first difference starts and never drops lines
    // both files hold (the licence above an inserted directive).
    {"licence_unified", {"-u", "licence_a.v", "licence_b.v"}, 1},
    {"licence_context", {"-c", "licence_a.v", "licence_b.v"}, 1},
    // Hunks that are patches as the classic grouping gives them stay so.
    {"renamed_zero_context", {"-U", "0", "rename_a.v", "rename_b.v"}, 1},
    {"renamed_one_context", {"-U", "1", "rename_a.v", "rename_b.v"}, 1},
    // A statement that opens with a comment over several lines is listed
    // from the comment's first line.
    {"comment_opens_statement",
     {"--show-comments", "comment_a.v", "comment_b.v"},
     1},
    // Side by side shows every line of each file once, in order, also where
    // an unchanged stretch holds more lines in one file.
    {"example_side",
     {"-y", "../../examples/fifo_old.v", "../../examples/fifo_new.v"},
     1},
    {"example_side_swapped",
     {"-y", "../../examples/fifo_new.v", "../../examples/fifo_old.v"},
     1},
    {"nul_byte", {"--no-check", "nul.v", "lf.v"}, 1},
    {"example", {"../../examples/fifo_old.v", "../../examples/fifo_new.v"}, 1},
    // Statements, and in plain text lines, that differ in one name while
    // their keys are the same (names found by bench/collide.cc; an escaped
    // name holding 0xFF keys as two names) are still told apart.
    {"collide", {"collide_a.v", "collide_b.v"}, 1},
    {"collide_report_same", {"-s", "collide_a.v", "collide_b.v"}, 1},
    {"collide_brief", {"-q", "collide_a.v", "collide_b.v"}, 1},
    {"collide_unified", {"-u", "collide_a.v", "collide_b.v"}, 1},
    {"collide_text", {"-a", "collide_text_a.v", "collide_text_b.v"}, 1},
    {"collide_text_report_same",
     {"-a", "-s", "collide_text_a.v", "collide_text_b.v"},
     1},
    {"collide_escaped_ff", {"-s", "collide_ff_a.v", "collide_ff_b.v"}, 1},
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
    // Warnings name the paths; the fallback's headers carry no module line.
    {"labels_not_in_warnings",
     {"-u", "-L", "x", "-L", "y", "broken_a.v", "broken_b.v"},
     1},
    {"chars", {"--check", "chars.v", "nul.v"}, 1},
    // Line refinement: one changed port of a multi-line instance.
    {"refined_instance", {"top_a.v", "top_b.v"}, 1},
    {"refined_instance_unified", {"-u", "top_a.v", "top_b.v"}, 1},
    // A parameter deleted near the top of a long header and a comment line
    // added further down: the header keeps its line count, yet only those
    // two lines are listed, not every line shifted between them.
    {"shifted_header", {"shift_a.v", "shift_c.v"}, 1},
    {"shifted_header_unified", {"-u", "shift_a.v", "shift_c.v"}, 1},
    // The same with a line added inside a block comment. Comment lines
    // have no key, so the alignment names the block's last line as the
    // added one; the unified listing rewrites the lines in between, whose
    // first-file text ends the block a line early and so is no context.
    {"shifted_block", {"shift_a.v", "shift_b.v"}, 1},
    {"shifted_block_unified", {"-u", "shift_a.v", "shift_b.v"}, 1},
    // Two statements on one line, both changed: the line is listed once.
    {"shared_line", {"shared_a.v", "shared_b.v"}, 1},
    {"shared_line_side", {"-y", "-W", "70", "shared_a.v", "shared_b.v"}, 1},
    // Equal statements laid out differently next to a change: the hunks
    // are still patches whose headers count their bodies.
    {"layout_unified", {"-u", "layout_a.v", "layout_b.v"}, 1},
    {"layout_context", {"-c", "layout_a.v", "layout_b.v"}, 1},
    {"rewrap_unified", {"-u", "rewrap_a.v", "rewrap_b.v"}, 1},
    {"rewrap_context", {"-C", "1", "rewrap_a.v", "rewrap_b.v"}, 1},
    // Layouts.
    {"unified", {"-u", "alu_b.v", "alu_c.v"}, 1},
    {"unified_labels",
     {"-U", "1", "-L", "old", "-L", "new", "alu_a.v", "alu_c.v"},
     1},
    {"unified_text", {"-a", "-u0", "alu_a.v", "alu_c.v"}, 1},
    {"context", {"-c", "alu_b.v", "alu_c.v"}, 1},
    {"context_zero", {"-C", "0", "top_a.v", "top_b.v"}, 1},
    {"empty_file_unified", {"-u", "empty.v", "lf.v"}, 1},
    {"empty_file_context", {"-c", "lf.v", "empty.v"}, 1},
    {"side", {"-y", "alu_a.v", "alu_c.v"}, 1},
    {"side_narrow", {"-y", "-W", "40", "alu_b.v", "alu_c.v"}, 1},
    {"side_suppress",
     {"-y", "--suppress-common-lines", "--width=1", "alu_a.v", "alu_c.v"},
     1},
    // Tabs expanded, a column cut inside a character, an invalid byte kept
    // in a line without tabs and replaced in one with a tab.
    {"side_tabs", {"-y", "-W", "49", "tabs_a.v", "tabs_b.v"}, 1},
    // Colour: SGR sequences only when asked for; auto sees no terminal here.
    {"color_normal", {"--color=always", "alu_b.v", "alu_c.v"}, 1},
    {"color_unified", {"--color=always", "-u", "alu_b.v", "alu_c.v"}, 1},
    {"color_context", {"--color=always", "-c", "alu_b.v", "alu_c.v"}, 1},
    {"color_side",
     {"--color=always", "-a", "-y", "-W", "50", "--suppress-common-lines",
      "alu_a.v", "alu_b.v"},
     1},
    {"color_never", {"--color=never", "-u", "alu_b.v", "alu_c.v"}, 1},
    {"color_auto", {"--color", "-u", "alu_b.v", "alu_c.v"}, 1},
    {"color_invalid", {"--color=yes", "alu_b.v", "alu_c.v"}, 2},
    // Changed words: one instance renamed in a long line, the one name marked
    // in each listing; side by side the left cell is cut after it. Without
    // --mark-words the colours alone, as without colour nothing at all.
    {"words_color_normal",
     {"--color=always", "--mark-words", "words_a.v", "words_b.v"},
     1},
    {"words_color_unmarked",
     {"--color=always", "-u", "words_a.v", "words_b.v"},
     1},
    {"words_plain", {"--mark-words", "-u", "words_a.v", "words_b.v"}, 1},
    {"words_color_unified",
     {"--color=always", "--mark-words", "-u", "words_a.v", "words_b.v"},
     1},
    {"words_color_context",
     {"--color=always", "--mark-words", "-c", "words_a.v", "words_b.v"},
     1},
    {"words_color_side",
     {"--color=always", "--mark-words", "-y", "-W", "100",
      "--suppress-common-lines", "words_a.v", "words_b.v"},
     1},
    // Directories: tree_a and tree_b hold a changed file (in sub/), a file
    // that differs only in layout, a file and a directory only on one side.
    {"directories_without_r", {"tree_a", "tree_b"}, 2},
    {"recursive", {"-r", "tree_a", "tree_b"}, 1},
    {"recursive_unified", {"--recursive", "-u", "tree_a/", "tree_b"}, 1},
    {"recursive_brief", {"-r", "-q", "-s", "tree_a", "tree_b"}, 1},
    // The line before each pair repeats a bundle as it was typed.
    {"recursive_bundled", {"-ruL", "old", "tree_a", "tree_b"}, 1},
    {"recursive_dir_and_file", {"-r", "-s", "tree_a", "tree_b/same.v"}, 0},
    // Trees as checkouts hold them: walk_a and walk_b hold, beside Verilog
    // (core.sv changed, broken.v the same and flagged), files that are not
    // Verilog (compared as with -a and never lexed: the README holds an
    // unterminated string, the Makefile a comment opener), binary files
    // (logo.png changed, same.bin not, wide.v a Verilog name with a NUL),
    // tb.vt re-spaced, build output (gen/, build.log) and a file or a
    // directory on one side only.
    {"walk", {"-r", "walk_a", "walk_b"}, 1},
    {"walk_brief", {"-r", "-q", "-s", "walk_a", "walk_b"}, 1},
    {"walk_check", {"-r", "--check", "walk_a", "walk_b"}, 1},
    // -a reads every file as text, as the classic diff's -a does; files
    // with a Verilog name then go through the checks as two files do.
    {"walk_text", {"-r", "-a", "-x", "*.png", "walk_a", "walk_b"}, 1},
    // --plain reads the Verilog files as the others: no findings.
    {"walk_plain", {"-r", "--plain", "-u", "walk_a", "walk_b"}, 1},
    {"walk_new_file", {"-r", "-N", "-u", "walk_a", "walk_b"}, 1},
    {"walk_bundled", {"-rNuxgen", "walk_a", "walk_b"}, 1},
    {"walk_exclude",
     {"-r", "-x", "gen", "--exclude=*.log", "-j", "1", "walk_a", "walk_b"},
     1},
    {"walk_exclude_from",
     {"-r", "--exclude-from", "walk_exclude.txt", "-Xwalk_exclude.txt",
      "walk_a", "walk_b"},
     1},
    {"walk_exclude_from_missing",
     {"-r", "-X", "missing.txt", "walk_a", "walk_b"},
     2},
    {"walk_verilog_ext",
     {"-r", "--verilog-ext", ".vt", "-X", "walk_exclude.txt", "-s", "walk_a",
      "walk_b"},
     1},
    {"walk_jobs_invalid", {"-r", "--jobs=0", "walk_a", "walk_b"}, 2},
    // -N on two files: a missing operand is an empty file, but not both.
    {"new_file_missing_second", {"-N", "-u", "alu_a.v", "missing.v"}, 1},
    {"new_file_missing_first", {"-N", "missing.v", "alu_a.v"}, 1},
    {"new_file_missing_both", {"-N", "missing.v", "also_missing.v"}, 2},
    // Without -r the walk's options change nothing: the listing is that of
    // the case "unified".
    {"walk_options_on_files",
     {"-x", "*.v", "-j", "3", "--verilog-ext", "vt", "-u", "alu_b.v",
      "alu_c.v"},
     1},
    // Hand-written RTL. Valid code that the plain checks flag falls back to
    // a line comparison; --rtl compares it by statements.
    {"rtl_fallback_plain",
     {"rtl/end_if_system_task.v", "end_if_rewrapped.v"},
     1},
    {"rtl_no_fallback",
     {"--rtl", "-s", "rtl/end_if_system_task.v", "end_if_rewrapped.v"},
     0},
    {"rtl_check_broken", {"--rtl", "--check", "broken_a.v", "nested_a.v"}, 1},
    // Pragma comments count only under --rtl; ordinary comments never.
    {"pragma_plain", {"-s", "pragma_a.v", "pragma_b.v"}, 0},
    {"rtl_pragma", {"--rtl", "-u", "pragma_a.v", "pragma_b.v"}, 1},
    // A pragma prefix matches in any case (prose after a capital stays a
    // comment); --pragma adds prefixes, and means nothing without --rtl.
    {"rtl_pragma_case", {"--rtl", "pragma_case_a.v", "pragma_case_b.v"}, 1},
    {"rtl_pragma_extra",
     {"--rtl", "--pragma", "acme", "pragma_case_a.v", "pragma_case_b.v"},
     1},
    {"pragma_extra_plain",
     {"-s", "--pragma=acme", "pragma_case_a.v", "pragma_case_b.v"},
     0},
    {"pragma_needs_word", {"pragma_case_a.v", "--pragma"}, 2},
    // Under --rtl a unified hunk names the innermost block around its first
    // change, found by tokens: a class, a package after the class ended, a
    // module whose keyword a tab follows, an interface, nothing outside.
    {"rtl_unified_heading",
     {"--rtl", "--unified=1", "heading_a.sv", "heading_b.sv"},
     1},
    // Based literals compare by value case only under --rtl.
    {"literal_plain", {"literal_a.v", "literal_b.v"}, 1},
    {"rtl_literal", {"--rtl", "-s", "literal_a.v", "literal_b.v"}, 0},
    // One of 80 parameters deleted: cut every 401 tokens, the first unit
    // ends a line further down, and its last line and the next unit's first
    // line show as changed too; cut by content, the one line.
    {"params_plain", {"-u", "params_a.v", "params_b.v"}, 1},
    {"content_cuts", {"--content-cuts", "-u", "params_a.v", "params_b.v"}, 1},
    {"rtl_params", {"--rtl", "params_a.v", "params_b.v"}, 1},
    // Cut by content, one changed value moves a cut, so the two sides of
    // the change hold different numbers of units: still the one line.
    {"content_cuts_value", {"--content-cuts", "header_a.v", "header_b.v"}, 1},
    {"rtl_value", {"--rtl", "header_a.v", "header_b.v"}, 1},
    // Two pragma lines added among the ports, ordinary comments around:
    // the two lines.
    {"rtl_port_pragmas", {"--rtl", "portpragma_a.v", "portpragma_b.v"}, 1},
    // The last two connections of an instance changed: those two lines.
    {"rtl_instance", {"--rtl", "instance_a.v", "instance_b.v"}, 1},
    // Hunks cut in step for the first and last changes with one left as
    // it stands between them: the listing keeps them in order (choosing
    // them once ran forever).
    {"hunks_in_order", {"-u", "order_a.v", "order_b.v"}, 1},
    {"unordered", {"--ignore-order", "unordered_a.v", "unordered_b.v"}, 1},
    {"unordered_unified",
     {"--ignore-order", "-u", "unordered_a.v", "unordered_b.v"},
     1},
    {"unordered_context",
     {"--ignore-order", "-C1", "unordered_a.v", "unordered_b.v"},
     1},
    {"unordered_side",
     {"--ignore-order", "-yW100", "unordered_a.v", "unordered_b.v"},
     1},
    {"unordered_same",
     {"--ignore-order", "-s", "unordered_a.v", "unordered_c.v"},
     0},
    {"unordered_lines",
     {"--ignore-order", "-a", "unordered_a.v", "unordered_c.v"},
     1},
    // --moves: the three assigns and the instance moved are named on
    // their hunks' header lines after the module heading, in the order
    // the hunk lists them (with -U0 each end in a hunk of its own), side by
    // side in the empty cell beside them, and with colour in magenta in
    // every listing; "assign ok = 1;" is too small to name. The lines
    // themselves are listed as without --moves.
    {"moves", {"--moves", "moves_a.v", "moves_b.v"}, 1},
    {"moves_unified", {"--moves", "-u", "moves_a.v", "moves_b.v"}, 1},
    {"moves_unified_apart", {"--moves", "-U0", "moves_a.v", "moves_b.v"}, 1},
    {"moves_context", {"--moves", "-c", "moves_a.v", "moves_b.v"}, 1},
    {"moves_side", {"--moves", "-yW90", "moves_a.v", "moves_b.v"}, 1},
    {"moves_color_normal",
     {"--moves", "--color=always", "moves_a.v", "moves_b.v"},
     1},
    {"moves_color_unified",
     {"--moves", "--color=always", "-U0", "moves_a.v", "moves_b.v"},
     1},
    {"moves_color_context",
     {"--moves", "--color=always", "-C0", "moves_a.v", "moves_b.v"},
     1},
    {"moves_color_side",
     {"--moves", "--color=always", "-yW90", "--suppress-common-lines",
      "moves_a.v", "moves_b.v"},
     1},
    // Whole always blocks move under --rtl, where an end keyword ends its
    // statement; in plain text the lines move.
    {"moves_rtl",
     {"--moves", "--rtl", "-u", "moves_rtl_a.v", "moves_rtl_b.v"},
     1},
    {"moves_text",
     {"--moves", "-a", "-U1", "moves_rtl_a.v", "moves_rtl_b.v"},
     1},
    // --json: the stream in place of the listing (its records checked
    // against the schema and the listing in json_test.py); findings still
    // on standard error as well; a walk's pairs, one-sided entries and
    // binary files in walk order; trouble as an error record; another
    // layout is a usage error.
    {"json_moves", {"--json", "--moves", "moves_a.v", "moves_b.v"}, 1},
    {"json_text_findings", {"--json-text", "broken_a.v", "nested_a.v"}, 1},
    {"json_recursive", {"--json", "-r", "walk_a", "walk_b"}, 1},
    {"json_missing", {"--json", "missing.v", "alu_a.v"}, 2},
    {"json_layout", {"--json", "-U0", "alu_a.v", "alu_b.v"}, 2},
    // A report has no places to move between: as without --moves.
    {"moves_ignore_order",
     {"--moves", "--ignore-order", "-u", "unordered_a.v", "unordered_b.v"},
     1},
    // Under --rtl units follow the code inside a statement: a pragma put
    // before a run of macro calls, one a line, is the one line added, and a
    // cross that gains a block of bins leaves the coverpoints before it.
    {"rtl_pragma_macros", {"--rtl", "macros_a.sv", "macros_b.sv"}, 1},
    {"rtl_covergroup", {"--rtl", "covergroup_a.sv", "covergroup_b.sv"}, 1},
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

// A listing that cannot be written is trouble, not a result.
// Each fixture in data/rtl is valid code of a kind the plain checks flag:
// --rtl --check finds nothing in it.
TEST(Cli, RtlFixturesPassTheChecks) {
  int seen = 0;
  for (const auto& e : fs::directory_iterator(fs::path(SKEIN_DATA) / "rtl")) {
    const std::string f = "rtl/" + e.path().filename().string();
    SCOPED_TRACE(f);
    ++seen;
    const outcome plain = runSkein({"--check", f, f});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err, "");
    const outcome rtl = runSkein({"--rtl", "--check", f, f});
    EXPECT_EQ(rtl.status, 0);
    EXPECT_EQ(rtl.out, "");
    EXPECT_EQ(rtl.err, "");
  }
  EXPECT_GE(seen, 21);
}

TEST(Cli, FailedWriteIsAnError) {
  const std::vector<std::vector<std::string>> runs = {
      {"alu_a.v", "alu_c.v"}, {"-s", "alu_a.v", "alu_b.v"}, {"--version"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args.front());
    outcome got = runProg(SKEIN_BIN, args, SKEIN_DATA, std::nullopt,
                          fs::path("/dev/full"));
    EXPECT_EQ(got.err, "skein: write /dev/stdout: no space left on device\n");
    EXPECT_EQ(got.status, 2);
  }
}

// A reader that goes away (`skein a b | head -1`) ends the run quietly:
// no message, no death by signal, trouble as the status. A walk on several
// cores meets the closed pipe on whichever thread writes first, and the
// stream is looked at last on another one: run often, the walk once told of
// a failed write with that thread's unrelated errno.
TEST(Cli, ClosedPipeEndsQuietly) {
  const std::vector<std::vector<std::string>> runs = {
      {"-y", "alu_a.v", "alu_c.v"},
      {"-r", "tree_a", "tree_b"},
      {"-r", "-j", "1", "tree_a", "tree_b"},
      {"--json", "-r", "tree_a", "tree_b"},
  };
  const fs::path err = scratch() / "pipe.err";
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front() + " " + args[1]);
    std::vector<char*> argv = {const_cast<char*>(SKEIN_BIN)};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (int k = 0; k < 20; ++k) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      ::close(fds[0]);
      const pid_t pid = ::fork();
      if (pid == 0) {
        if (::chdir(SKEIN_DATA) != 0) ::_exit(127);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fds[1], 1);
        ::dup2(e, 2);
        ::execv(SKEIN_BIN, argv.data());
        ::_exit(127);
      }
      ::close(fds[1]);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 2);
      const std::string said = slurp(err);
      if (args.front() == "-y") {
        EXPECT_EQ(said, "");
      } else {
        EXPECT_EQ(said.find("write"), std::string::npos) << said;
      }
    }
  }
}

// Side-by-side widths have an upper bound far above any terminal: larger
// ones are taken as the bound instead of exhausting memory.
TEST(Cli, WidthIsBounded) {
  const outcome bound = runSkein({"-y", "-W", "10000", "alu_a.v", "alu_c.v"});
  const outcome huge =
      runSkein({"-y", "-W", "1000000000000", "alu_a.v", "alu_c.v"});
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.err, "");
  EXPECT_EQ(huge.out, bound.out);
  EXPECT_NE(bound.out,
            runSkein({"-y", "-W", "9997", "alu_a.v", "alu_c.v"}).out);
}

// A pair that cannot be compared is reported and the walk goes on with the
// next pair; the status is then 2.
TEST(Cli, RecursiveGoesOnAfterTrouble) {
  const fs::path dir = scratch() / "trees";
  fs::create_directories(dir / "ta");
  fs::create_directories(dir / "tb");
  spit(dir / "ta" / "a.v", "module a;\nendmodule\n");
  spit(dir / "tb" / "a.v", "module a;\n/* never closed\n");
  spit(dir / "ta" / "b.v", "module b;\n  wire x;\nendmodule\n");
  spit(dir / "tb" / "b.v", "module b;\n  wire y;\nendmodule\n");
  outcome got = runProg(SKEIN_BIN, {"-r", "-q", "ta", "tb"}, dir);
  EXPECT_EQ(got.out, "Files ta/b.v and tb/b.v differ\n");
  EXPECT_EQ(got.err, "skein: tb/a.v: line 2: unterminated block comment\n");
  EXPECT_EQ(got.status, 2);
  fs::remove_all(dir);
}

// Pairs compared on several cores are written as one after the other
// writes them: the same bytes on each stream, and, on one file for both,
// the same interleaving of warnings, errors and listings, in walk order.
// The trees hold pairs with findings (warnings and the fallback notice),
// lexer errors, dangling links, a directory facing a file, pairs on one
// side only, binary and plain-text pairs, identical pairs, and a few
// large pairs that take long beside many quick ones.
TEST(Cli, ParallelWalkWritesAsOneAtATime) {
  const fs::path dir = scratch() / "parallel";
  fs::remove_all(dir);
  for (const char* side : {"pa", "pb"}) fs::create_directories(dir / side);
  const auto both = [&](const std::string& rel, const std::string& a,
                        const std::string& b) {
    for (const auto& [side, text] : {std::pair{"pa", a}, std::pair{"pb", b}}) {
      fs::create_directories((dir / side / rel).parent_path());
      spit(dir / side / rel, text);
    }
  };
  std::string big;
  for (int i = 0; i < 6000; ++i) {
    big += "  assign w" + std::to_string(i) + " = a & b;\n";
  }
  for (int k = 0; k < 120; ++k) {
    const std::string n = std::to_string(k);
    const std::string sub = 'd' + std::to_string(k % 7) + "/";
    switch (k % 10) {
      case 0:  // findings on both sides, and a difference
        both(sub + "broken" + n + ".v", "module m" + n + " (a;\nendmodule\n",
             "module m" + n + " (b;\nendmodule\n");
        break;
      case 1:  // the same findings, no difference
        both(sub + "same" + n + ".v", "module s (;\n", "module s (;\n");
        break;
      case 2:  // a comment that never ends: trouble
        both(sub + "open" + n + ".v", "module o;\nendmodule\n",
             "module o;\n/* open\n");
        break;
      case 3:
        fs::create_directories(dir / "pa" / sub);
        fs::create_symlink("nowhere", dir / "pa" / (sub + "link" + n + ".v"));
        spit(dir / "pb" / (sub + "link" + n + ".v"), "module l;\nendmodule\n");
        break;
      case 4:
        both(sub + "notes" + n + ".txt", "a\nb\n", "a\nc\n");
        both(sub + "blob" + n + ".bin", std::string("x\0y", 3),
             std::string("x\0z", 3));
        break;
      case 5:  // a large change beside the quick pairs
        both(sub + "big" + n + ".v", "module big;\n" + big + "endmodule\n",
             "module big;\n" + big.substr(big.size() / 3) + "endmodule\n");
        break;
      case 6:
        spit(dir / "pa" / ("only" + n + ".v"), "module x;\nendmodule\n");
        fs::create_directories(dir / "pb" / ("dir" + n));
        spit(dir / "pa" / ("dir" + n), "not a directory\n");
        break;
      default:
        both(sub + "ok" + n + ".v", "module ok;\n  assign y = a;\nendmodule\n",
             "module ok;\n  assign y = " + n + ";\nendmodule\n");
    }
  }
  const std::vector<std::vector<std::string>> modes = {
      {}, {"-u"}, {"-q", "-s"}, {"-N", "-c"}};
  for (const auto& mode : modes) {
    std::vector<std::string> args = {"-r"};
    args.insert(args.end(), mode.begin(), mode.end());
    args.insert(args.end(), {"pa", "pb"});
    std::vector<std::string> one = args;
    one.insert(one.begin(), {"-j", "1"});
    const outcome apart = runProg(SKEIN_BIN, one, dir);
    const outcome merged =
        runProg(SKEIN_BIN, one, dir, std::nullopt, dir / "merged", true);
    const std::string together = slurp(dir / "merged");
    ASSERT_EQ(apart.status, 2);  // the trouble is there
    ASSERT_NE(apart.err.find("skein: warning: "), std::string::npos);
    for (const char* jobs : {"", "2", "3", "16"}) {
      std::vector<std::string> many = args;
      if (*jobs != '\0') many.insert(many.begin(), {"--jobs", jobs});
      std::string trace;
      for (const std::string& a : many) trace += " " + a;
      SCOPED_TRACE(trace);
      // Twice, as the pairs finish in another order each time.
      for (int round = 0; round < 2; ++round) {
        const outcome got = runProg(SKEIN_BIN, many, dir);
        EXPECT_EQ(got.status, apart.status);
        EXPECT_TRUE(got.out == apart.out) << "standard output differs";
        EXPECT_TRUE(got.err == apart.err) << "standard error differs";
        const outcome both =
            runProg(SKEIN_BIN, many, dir, std::nullopt, dir / "merged", true);
        EXPECT_EQ(both.status, merged.status);
        EXPECT_TRUE(slurp(dir / "merged") == together)
            << "the streams interleave otherwise";
      }
    }
  }
  fs::remove_all(dir);
}

// --color alone colours on a terminal unless NO_COLOR holds a value.
TEST(Cli, ColorAutoOnATerminal) {
  struct Case {
    const char* noColor;  // null: unset
    std::string want;     // the expected listing
  };
  const fs::path exp = fs::path(SKEIN_DATA) / "expected";
  const Case cases[] = {
      {nullptr, slurp(exp / "color_unified.out")},
      {"", slurp(exp / "color_unified.out")},
      {"1", slurp(exp / "unified.out")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noColor ? c.noColor : "(unset)");
    const std::optional<skein::TerminalRun> run = skein::runOnTerminal(
        {SKEIN_BIN, "--color", "-u", "alu_b.v", "alu_c.v"}, SKEIN_DATA, -1,
        {{"NO_COLOR",
          c.noColor ? std::optional<std::string>(c.noColor) : std::nullopt}});
    if (!run) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(run->out, c.want);
    EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 1);
  }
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

std::vector<std::string> splitText(const std::string& s) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < s.size();) {
    size_t nl = s.find('\n', at);
    if (nl == std::string::npos) nl = s.size();
    lines.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// One side of a hunk: its first line and its number of lines.
struct range {
  int64_t start = 0;
  int64_t count = 0;
};

// A range of the system diff's unified hunk header: "s,c", or "s" alone for
// one line. It names an empty range by the line before it, skein by the
// line after it, as the hunk span is computed.
range peerRange(const std::string& r) {
  const size_t comma = r.find(',');
  range g{.start = std::stoll(r.substr(0, comma)), .count = 1};
  if (comma != std::string::npos) g.count = std::stoll(r.substr(comma + 1));
  if (g.count == 0) ++g.start;
  return g;
}

// A unified header's start as skein prints it for `r` (a range from
// peerRange): an empty range by the line before it, as the system diff does,
// except in an empty file with context, where skein prints 1.
int64_t unifiedStart(range r, int64_t ctx) {
  return r.count > 0 ? r.start : (ctx > 0 ? 1 : r.start - 1);
}

// The system diff's unified listing without its dated file header, each
// hunk header in skein's notation (both numbers always) for context `ctx`;
// `spans` receives the two ranges of every hunk.
std::string peerUnified(const std::string& out, int64_t ctx,
                        std::vector<std::pair<range, range>>& spans) {
  std::string s;
  const std::vector<std::string> ls = splitText(out);
  for (size_t i = 2; i < ls.size(); ++i) {
    const std::string& l = ls[i];
    if (!l.starts_with("@@ -")) {
      s += l + "\n";
      continue;
    }
    const size_t plus = l.find(" +");
    const size_t close = l.find(" @@", plus);
    const range a = peerRange(l.substr(4, plus - 4));
    const range b = peerRange(l.substr(plus + 2, close - plus - 2));
    spans.push_back({a, b});
    s += "@@ -" + std::to_string(unifiedStart(a, ctx)) + "," +
         std::to_string(a.count) + " +" + std::to_string(unifiedStart(b, ctx)) +
         "," + std::to_string(b.count) + " @@\n";
  }
  return s;
}

// The lines of `r` as unmarked context lines.
std::string contextLines(const std::vector<std::string>& file, range r) {
  std::string s;
  for (int64_t n = r.start; n < r.start + r.count; ++n) {
    s += "  " + file[static_cast<size_t>(n - 1)] + "\n";
  }
  return s;
}

// The system diff's context listing without its dated file header, in
// skein's layout: each range as "first,last" (from `spans`, the unified
// hunks of the same files and context), and a half that it leaves out
// because none of its lines is marked written out as context lines.
std::string peerContext(const std::string& out,
                        const std::vector<std::pair<range, range>>& spans,
                        const std::vector<std::string>& a,
                        const std::vector<std::string>& b) {
  const std::vector<std::string> ls = splitText(out);
  std::string s;
  size_t i = 2;
  auto half = [&](auto ends) {
    std::string h;
    while (i < ls.size() && !ends(ls[i])) h += ls[i++] + "\n";
    return h;
  };
  auto last = [](range r) { return std::to_string(r.start + r.count - 1); };
  for (const auto& [ra, rb] : spans) {
    if (i + 1 >= ls.size()) break;
    s += ls[i] + "\n";  // the separator line
    i += 2;
    s += "*** " + std::to_string(ra.start) + "," + last(ra) + " ****\n";
    std::string h = half([](const std::string& l) {
      return l.starts_with("--- ") && l.ends_with(" ----");
    });
    s += h.empty() ? contextLines(a, ra) : h;
    ++i;
    s += "--- " + std::to_string(rb.start) + "," + last(rb) + " ----\n";
    h = half([](const std::string& l) { return l == "***************"; });
    s += h.empty() ? contextLines(b, rb) : h;
  }
  for (; i < ls.size(); ++i) s += ls[i] + "\n";  // hunks beyond `spans`
  return s;
}

// A side-by-side row: the left text without its padding, the mark, the
// right text. The two programs place mark and right text differently.
struct sideRow {
  std::string left{};
  char mark = ' ';
  std::string right{};
  bool operator==(const sideRow&) const = default;
};

std::vector<sideRow> sideRows(const std::string& out, size_t markAt,
                              size_t rightAt) {
  std::vector<sideRow> rows;
  for (const std::string& l : splitText(out)) {
    sideRow r{.left = l.substr(0, markAt),
              .mark = l.size() > markAt ? l[markAt] : ' ',
              .right = l.size() > rightAt ? l.substr(rightAt) : ""};
    r.left.erase(r.left.find_last_not_of(' ') + 1);
    rows.push_back(r);
  }
  return rows;
}

void PrintTo(const sideRow& r, std::ostream* os) {
  *os << "[" << r.left << "] " << r.mark << " [" << r.right << "]";
}

// The system's line diff as a peer. Every line of these file pairs is
// distinct, and the second file is the first with lines deleted and new
// lines inserted, never moved: the kept lines are then the only longest
// common subsequence, so both programs must pair the same lines and their
// listings agree up to the notations that the helpers above translate.
// Side by side they place the columns differently, so rows are compared by
// their texts and marks; for equal files skein writes no rows at all.
TEST(Cli, PlainTextListingsMatchTheSystemLineDiff) {
  std::mt19937 rng(1207);
  int next = 0;
  auto file = [&](int64_t n) {
    std::vector<std::string> f;
    for (; n > 0; --n) f.push_back("  wire w" + std::to_string(next++) + ";");
    return f;
  };
  // Roughly one line in `rate` deleted and one insertion point in `rate`.
  auto edited = [&](const std::vector<std::string>& base, unsigned rate) {
    std::vector<std::string> out;
    for (const std::string& l : base) {
      if (rng() % rate == 0) {
        for (const std::string& n : file(1 + rng() % 3)) out.push_back(n);
      }
      if (rng() % rate != 0) out.push_back(l);
    }
    if (rng() % rate == 0) out.push_back(file(1)[0]);
    return out;
  };
  using lines = std::vector<std::string>;
  const lines some = file(5);
  std::vector<std::pair<lines, lines>> pairs = {
      {{}, {}}, {some, some}, {{}, some}, {some, {}}, {file(1), file(1)}};
  for (unsigned i = 0; i < 24; ++i) {
    lines base = file(rng() % 80);
    pairs.push_back({base, edited(base, 2 + i % 12)});
  }

  const fs::path dir = scratch();
  auto skein = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-a", "--no-check"});
    args.insert(args.end(), {"old.v", "new.v"});
    return runProg(SKEIN_BIN, args, dir);
  };
  auto peer = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--minimal");
    args.insert(args.end(), {"old.v", "new.v"});
    return runProg("diff", args, dir);
  };
  for (size_t p = 0; p < pairs.size(); ++p) {
    const auto& [a, b] = pairs[p];
    spit(dir / "old.v", joined(a));
    spit(dir / "new.v", joined(b));
    SCOPED_TRACE("pair " + std::to_string(p) + ", " + std::to_string(a.size()) +
                 " and " + std::to_string(b.size()) + " lines");

    const outcome normal = skein({});
    const outcome peerNormal = peer({});
    ASSERT_LE(peerNormal.status, 1) << peerNormal.err;
    ASSERT_EQ(normal.status, peerNormal.status) << normal.err;
    EXPECT_EQ(normal.out, peerNormal.out);
    const bool same = normal.status == 0;

    for (std::string ctx : {"0", "1", "3"}) {
      SCOPED_TRACE("context " + ctx);
      const outcome unified = skein({"-U", ctx});
      const outcome context = skein({"-C", ctx});
      std::vector<std::pair<range, range>> spans;
      const std::string peerU =
          peerUnified(peer({"-U", ctx}).out, std::stoll(ctx), spans);
      const std::string peerC = peerContext(peer({"-C", ctx}).out, spans, a, b);
      EXPECT_EQ(unified.out, same ? "" : "--- old.v\n+++ new.v\n" + peerU);
      EXPECT_EQ(context.out, same ? "" : "*** old.v\n--- new.v\n" + peerC);
    }

    for (bool suppress : {false, true}) {
      std::vector<std::string> args = {"-y", "-W", "80"};
      if (suppress) args.push_back("--suppress-common-lines");
      const outcome side = skein(args);
      args.push_back("-t");  // spaces, not tabs, between the columns
      const outcome peerSide = peer(args);
      SCOPED_TRACE(suppress ? "side, common lines suppressed" : "side");
      EXPECT_EQ(side.status, peerSide.status);
      if (same) {
        EXPECT_EQ(side.out, "");
      } else {
        EXPECT_EQ(sideRows(side.out, 39, 41), sideRows(peerSide.out, 39, 42));
      }
    }
  }
}

// Statement-mode listings are patches too. Equal statements may be laid out
// differently in the two files (re-wrapped, comments added or dropped,
// blank lines), yet every unified and context listing with context of 1 or
// more must have hunk headers that count their bodies, must be accepted by
// patch, and applied to the first file must give a file that compares
// identical to the second.
std::string statement(std::mt19937& rng) {
  const int n = static_cast<int>(rng() % 50);
  switch (rng() % 8) {
    case 0:
      return "`define W" + std::to_string(n % 9) + " " + std::to_string(n);
    case 1:
      return "assign n" + std::to_string(n) + " = a" + std::to_string(n % 7) +
             " & b;";
    case 2:
      return "wire [" + std::to_string(n % 31 + 1) + ":0] w" +
             std::to_string(n) + ", v" + std::to_string(n) + ";";
    case 3:
      return "NAND2X1 U" + std::to_string(n) + " ( .A(n" +
             std::to_string(n % 9) + "), .B(n" + std::to_string(n % 5) +
             "), .Y(y" + std::to_string(n) + ") );";
    case 4:
      return "always @(posedge clk) begin q" + std::to_string(n % 9) +
             " <= d; end";
    case 5:
      return n % 2 ? "`ifdef SYN" : "`endif";
    case 6:
      return "reg r" + std::to_string(n % 9) + "; // r" + std::to_string(n);
    default:
      return "initial $display(\"x" + std::to_string(n % 9) + "\");";
  }
}

// Appends `s` to `out` indented and wrapped at some of its blanks, at
// random; a directive stays on one line, and so does a trailing line
// comment, which a wrap would turn into code. No line ends in a blank.
void wrapInto(std::vector<std::string>& out, const std::string& s,
              std::mt19937& rng) {
  std::string line = "  ";
  const bool directive = s.starts_with('`');
  bool comment = false;
  for (size_t at = 0; at < s.size();) {
    size_t sp = s.find(' ', at);
    if (sp == std::string::npos) sp = s.size();
    line += s.substr(at, sp - at);
    comment = comment || s.compare(at, 2, "//") == 0;
    at = sp + 1;
    if (!directive && at < s.size() && rng() % 5 == 0 && !comment) {
      out.push_back(line);
      line = "    ";
    } else if (at < s.size()) {
      line += ' ';
    }
  }
  out.push_back(line);
}

// One statement laid out at random: wrapped at some blanks, sometimes with
// a comment line or a blank line around it.
std::vector<std::string> laidOut(const std::string& s, std::mt19937& rng) {
  std::vector<std::string> out;
  if (rng() % 10 == 0) out.push_back("  // note " + std::to_string(rng() % 9));
  if (rng() % 20 == 0) out.insert(out.end(), {"  /* block", "     note */"});
  wrapInto(out, s, rng);
  if (rng() % 12 == 0) out.push_back("");
  return out;
}

std::string laidOutFile(const std::vector<std::string>& stmts,
                        std::mt19937& rng) {
  std::vector<std::string> lines = {"// header", "module top (clk);"};
  for (const std::string& s : stmts) {
    for (std::string& l : laidOut(s, rng)) lines.push_back(std::move(l));
  }
  lines.push_back("endmodule");
  return joined(lines);
}

// The counts a unified hunk header promises against what its body gives,
// for every hunk of `listing`; "" when they all agree.
std::string unifiedCountFaults(const std::string& listing) {
  const std::vector<std::string> ls = splitText(listing);
  std::string faults;
  for (size_t i = 2; i < ls.size();) {
    const std::string& h = ls[i];
    const size_t plus = h.find(" +");
    const size_t close = h.find(" @@", plus);
    if (!h.starts_with("@@ -") || plus == std::string::npos) {
      return "not a hunk header: " + h;
    }
    const std::string a = h.substr(4, plus - 4);
    const std::string b = h.substr(plus + 2, close - plus - 2);
    const int64_t ac = std::stoll(a.substr(a.find(',') + 1));
    const int64_t bc = std::stoll(b.substr(b.find(',') + 1));
    int64_t gotA = 0;
    int64_t gotB = 0;
    for (++i; i < ls.size() && !ls[i].starts_with("@@ "); ++i) {
      const char m = ls[i].empty() ? '?' : ls[i][0];
      gotA += m == ' ' || m == '-';
      gotB += m == ' ' || m == '+';
    }
    if (gotA != ac || gotB != bc) faults += h + "\n";
  }
  return faults;
}

// Every unified listing among the cases above is well formed: each hunk's
// header counts what its body gives.
TEST(Cli, UnifiedCasesCountTheirBodies) {
  int checked = 0;
  for (const cliCase& c : cases) {
    const std::string out =
        slurp(fs::path(SKEIN_DATA) / "expected" / (c.name + ".out"));
    if (!out.starts_with("--- ") || out.find("\n+++ ") == std::string::npos) {
      continue;
    }
    // A listing that ignores order is a report: its context is of one file,
    // and each header gives each file's own range.
    if (std::find(c.args.begin(), c.args.end(), "--ignore-order") !=
        c.args.end()) {
      continue;
    }
    SCOPED_TRACE(c.name);
    ++checked;
    EXPECT_EQ(unifiedCountFaults(out), "");
  }
  EXPECT_GE(checked, 6);
}

// Lists old.v against new.v in `dir` with the options `cmp` and each of
// `layouts`: every unified listing counts its bodies, every listing applies
// with patch, and the patched file compares identical to new.v under the
// same `cmp`. Returns how many listings there were.
int patchedListings(const fs::path& dir, const std::vector<std::string>& cmp,
                    const std::vector<std::vector<std::string>>& layouts,
                    int round) {
  int listings = 0;
  for (const auto& layout : layouts) {
    std::vector<std::string> args = {"--no-fallback"};
    args.insert(args.end(), cmp.begin(), cmp.end());
    args.insert(args.end(), layout.begin(), layout.end());
    args.insert(args.end(), {"old.v", "new.v"});
    std::string trace = "round " + std::to_string(round);
    for (const auto& a : args) trace += " " + a;
    SCOPED_TRACE(trace);
    const outcome listing = runProg(SKEIN_BIN, args, dir);
    EXPECT_LE(listing.status, 1) << listing.err;
    if (listing.status != 1) continue;
    ++listings;
    if (!layout.empty() && (layout[0] == "-u" || layout[0] == "-U")) {
      EXPECT_EQ(unifiedCountFaults(listing.out), "") << listing.out;
    }
    spit(dir / "listing", listing.out);
    const outcome patched = runProg(
        "patch", {"-s", "-t", "-o", "patched.v", "old.v", "listing"}, dir);
    EXPECT_EQ(patched.status, 0) << patched.out << patched.err << listing.out;
    if (patched.status != 0) continue;
    std::vector<std::string> same = {"-q", "--no-fallback"};
    same.insert(same.end(), cmp.begin(), cmp.end());
    same.insert(same.end(), {"patched.v", "new.v"});
    EXPECT_EQ(runProg(SKEIN_BIN, same, dir).status, 0) << listing.out;
  }
  return listings;
}

// The block comments of `src` in order, an unclosed one to the end.
std::vector<std::string> blockComments(const std::string& src) {
  std::vector<std::string> out;
  for (size_t at = src.find("/*"); at != std::string::npos;
       at = src.find("/*", at)) {
    const size_t end = src.find("*/", at + 2);
    out.push_back(
        src.substr(at, end == std::string::npos ? end : end + 2 - at));
    at = end == std::string::npos ? src.size() : end + 2;
  }
  return out;
}

// A header whose lines shift between a deleted parameter and an added
// comment line: patch applies the listing to the first file and gives a
// file that compares identical to the second, with every block comment as
// the second file has it. Compared by offset, the shifted code lines would
// move across the comment lines and cut the comments apart.
TEST(Cli, ShiftedHeaderListingsArePatches) {
  struct Case {
    std::vector<std::string> args;
    std::string second;
  };
  const Case cases[] = {
      {{}, "shift_c.v"},
      {{"-u"}, "shift_c.v"},
      {{"-u"}, "shift_b.v"},
  };
  const fs::path dir = scratch();
  const fs::path data = SKEIN_DATA;
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"shift_a.v", c.second});
    SCOPED_TRACE((c.args.empty() ? "normal" : c.args[0]) + " " + c.second);
    const outcome listing = runSkein(args);
    ASSERT_EQ(listing.status, 1) << listing.err;
    spit(dir / "listing", listing.out);
    const outcome patched = runProg("patch",
                                    {"-s", "-t", "-o", "patched.v",
                                     (data / "shift_a.v").string(), "listing"},
                                    dir);
    ASSERT_EQ(patched.status, 0) << patched.out << patched.err;
    const fs::path result = dir / "patched.v";
    EXPECT_EQ(runSkein({"-q", result.string(), c.second}).status, 0)
        << listing.out;
    const std::vector<std::string> want = blockComments(slurp(data / c.second));
    EXPECT_GE(want.size(), 7u);
    EXPECT_EQ(blockComments(slurp(result)), want) << listing.out;
  }
}

TEST(Cli, StatementListingsArePatches) {
  std::mt19937 rng(20261217);
  const fs::path dir = scratch();
  const std::vector<std::vector<std::string>> layouts = {
      {"-u"}, {"-U", "1"}, {"-U", "8"}, {"-c"}, {"-C", "1"}};
  // Comparison options that change what counts as equal: the patched file
  // must compare identical under the same ones.
  const std::vector<std::vector<std::string>> compare = {
      {}, {"-i"}, {"--show-comments"}};
  int listings = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> stmts;
    for (int k = static_cast<int>(rng() % 30) + 1; k > 0; --k) {
      stmts.push_back(statement(rng));
    }
    std::vector<std::string> edited = stmts;
    for (int k = static_cast<int>(rng() % 4) + 1; k > 0; --k) {
      const size_t at = rng() % (edited.size() + 1);
      switch (rng() % 3) {
        case 0:
          if (at < edited.size()) edited[at] = statement(rng);
          break;
        case 1:
          edited.insert(edited.begin() + static_cast<long>(at), statement(rng));
          break;
        default:
          if (at < edited.size()) {
            edited.erase(edited.begin() + static_cast<long>(at));
          }
      }
    }
    spit(dir / "old.v", laidOutFile(stmts, rng));
    spit(dir / "new.v", laidOutFile(edited, rng));
    listings +=
        patchedListings(dir, compare[round % compare.size()], layouts, round);
  }
  // The rounds must really have produced listings to check.
  EXPECT_GT(listings, 200);
}

// Long lists cut by content, and the rtl forms of units (end keywords with
// labels, pragma comments, based literals in either case): the listings
// are patches as well. Lists are edited item by item, laid out anew.
std::string listItem(std::mt19937& rng, int kind) {
  const std::string n = std::to_string(rng() % 400);
  switch (kind) {
    case 0:
      return "n" + n;
    case 1:
      return "parameter P" + n + " = " + (rng() % 2 ? "8'hA" : "8'ha") + n;
    case 2:
      return ".p" + n + "(x[" + n + "])";
    default:
      return "a" + n + "[3:0]";
  }
}

std::string listOf(int kind, const std::vector<std::string>& items) {
  static const std::pair<std::string, std::string> ends[] = {
      {"wire ", ";"},
      {"localparam int L = f(", ");"},
      {"sub u (", ");"},
      {"assign y = {", "};"}};
  std::string s = ends[kind].first;
  for (size_t k = 0; k < items.size(); ++k) {
    s += (k == 0 ? "" : ", ") + items[k];
  }
  return s + ends[kind].second;
}

std::string rtlStatement(std::mt19937& rng) {
  const std::string n = std::to_string(rng() % 9);
  switch (rng() % 4) {
    case 0:
      return "always @(posedge clk) begin : b" + n + " q" + n +
             " <= 'hF; end : b" + n;
    case 1:
      return "if (a" + n + ") begin x = 1; end else begin x = 2; end";
    case 2:
      return "assign w" + n + " = 4'B101" + n + ";";
    default:
      return statement(rng);
  }
}

TEST(Cli, ContentCutListingsArePatches) {
  std::mt19937 rng(4242);
  const fs::path dir = scratch();
  const std::vector<std::vector<std::string>> layouts = {
      {"-u"}, {"-U", "1"}, {"-c"}, {"-C", "2"}};
  const std::vector<std::vector<std::string>> compare = {
      {"--content-cuts"}, {"--rtl"}, {"--rtl", "-i"}};
  const std::vector<std::string> pragmas = {
      "// synthesis translate_off", "// synthesis translate_on",
      "// pragma coverage off", "// Verilator lint_off WIDTH",
      "// VCS coverage on"};
  int listings = 0;
  for (int round = 0; round < 30; ++round) {
    // A few statements, one of them a long list, and an edited copy.
    const int kind = static_cast<int>(rng() % 4);
    std::vector<std::string> items;
    for (int k = 40 + static_cast<int>(rng() % 200); k > 0; --k) {
      items.push_back(listItem(rng, kind));
    }
    std::vector<std::string> edited = items;
    for (int k = static_cast<int>(rng() % 3) + 1; k > 0; --k) {
      const size_t at = rng() % edited.size();
      switch (rng() % 3) {
        case 0:
          edited[at] = listItem(rng, kind);
          break;
        case 1:
          edited.insert(edited.begin() + static_cast<long>(at),
                        listItem(rng, kind));
          break;
        default:
          if (edited.size() > 1) {
            edited.erase(edited.begin() + static_cast<long>(at));
          }
      }
    }
    std::vector<std::string> before;
    std::vector<std::string> after;
    for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
      before.push_back(rtlStatement(rng));
    }
    std::vector<std::string> tail = {rtlStatement(rng), rtlStatement(rng)};
    auto file = [&](const std::vector<std::string>& list,
                    const std::vector<std::string>& extra) {
      std::vector<std::string> stmts = before;
      if (rng() % 2) stmts.push_back(pragmas[rng() % pragmas.size()]);
      stmts.push_back(listOf(kind, list));
      stmts.insert(stmts.end(), extra.begin(), extra.end());
      std::vector<std::string> lines = {"// header", "module top (clk);"};
      for (const std::string& st : stmts) {
        if (st.starts_with("//")) {
          lines.push_back(st);  // a pragma is a line of its own
          continue;
        }
        for (std::string& l : laidOut(st, rng)) lines.push_back(std::move(l));
      }
      lines.push_back("endmodule : top");
      return joined(lines);
    };
    if (rng() % 3 == 0) tail[1] = rtlStatement(rng);
    spit(dir / "old.v", file(items, {tail[0], rtlStatement(rng)}));
    spit(dir / "new.v", file(edited, tail));
    listings +=
        patchedListings(dir, compare[round % compare.size()], layouts, round);
  }
  EXPECT_GT(listings, 80);
}

// The `<` and `>` lines of a normal listing.
int listedLines(const std::string& listing) {
  int n = 0;
  for (const std::string& l : splitText(listing)) {
    n += l.starts_with('<') || l.starts_with('>');
  }
  return n;
}

// A long list cut by content, one item per line, and one item changed,
// added or deleted anywhere: the listing holds the lines a whitespace-blind
// line diff holds, however the edit moved the cuts. When the second file
// also joins two item lines into one (elsewhere or at the edit), no more
// lines than that diff lists: only lines whose layout changed join the
// edit. Every listing is a patch as well.
TEST(Cli, NarrowedListingsHoldTheChangedLines) {
  std::mt19937 rng(1717);
  const fs::path dir = scratch();
  // Head, item with K for its number and V for its value, tail.
  struct Shape {
    std::string head;
    std::string item;
    std::string tail;
  };
  const Shape shapes[] = {
      {"module m #(", "    parameter PK = V", ") ();"},
      {"module m (", "    input wire [W-1:0] dK, eV", ");"},
      {"sub #(.N(4)) u (", "    .pK(x[V])", ");"},
      {"localparam int L = f(", "    8'hV + K", ");"},
  };
  const std::vector<std::vector<std::string>> compare = {{"--content-cuts"},
                                                         {"--rtl"}};
  auto itemLine = [&](const Shape& sh, int k, int v) {
    std::string l = sh.item;
    l.replace(l.find('K'), 1, std::to_string(k));
    l.replace(l.find('V'), 1, std::to_string(v));
    return l;
  };
  for (int round = 0; round < 48; ++round) {
    const Shape& sh = shapes[round % 4];
    const int n = 20 + static_cast<int>(rng() % 180);
    std::vector<std::string> items;
    for (int k = 0; k < n; ++k) {
      items.push_back(itemLine(sh, k, k));
    }
    std::vector<std::string> edited = items;
    const size_t at = rng() % items.size();
    switch (rng() % 3) {
      case 0:
        edited[at] = itemLine(sh, static_cast<int>(at), 1000 + round);
        break;
      case 1:
        edited.insert(edited.begin() + static_cast<long>(at),
                      itemLine(sh, 1000 + round, 7));
        break;
      default:
        edited.erase(edited.begin() + static_cast<long>(at));
    }
    const bool rewrap = round % 3 == 2;
    auto file = [&](std::vector<std::string> list, bool join) {
      for (size_t k = 0; k + 1 < list.size(); ++k) list[k] += ",";
      if (join && list.size() > 2) {
        const size_t j = rng() % 2 ? std::min(at, list.size() - 2)
                                   : rng() % (list.size() - 1);
        list[j] += " " + list[j + 1].substr(4);
        list.erase(list.begin() + static_cast<long>(j) + 1);
      }
      std::vector<std::string> lines = {"module top;", "wire a;", sh.head};
      lines.insert(lines.end(), list.begin(), list.end());
      lines.insert(lines.end(), {sh.tail, "wire b;", "endmodule"});
      if (sh.head.starts_with("module")) {
        lines.erase(lines.begin(), lines.begin() + 2);
      }
      return joined(lines);
    };
    spit(dir / "old.v", file(items, false));
    spit(dir / "new.v", file(edited, rewrap));
    const outcome peer = runProg("diff", {"-w", "old.v", "new.v"}, dir);
    const std::vector<std::string>& cmp = compare[round % 2];
    std::vector<std::string> args = cmp;
    args.insert(args.end(), {"old.v", "new.v"});
    const outcome got = runProg(SKEIN_BIN, args, dir);
    SCOPED_TRACE("round " + std::to_string(round) + " " + cmp[0]);
    EXPECT_EQ(got.status, 1) << got.err;
    if (rewrap) {
      EXPECT_LE(listedLines(got.out), listedLines(peer.out))
          << got.out << "--- diff -w:\n"
          << peer.out;
    } else {
      EXPECT_EQ(listedLines(got.out), listedLines(peer.out))
          << got.out << "--- diff -w:\n"
          << peer.out;
    }
    patchedListings(dir, cmp, {{}, {"-u"}}, round);
  }
}

// Listings of pairs laid out differently tell the truth about both files.
// Each pair holds mostly the same statements, each file wrapping them its
// own way, with blank lines, comment lines of one file only and comment
// lines that both files hold unchanged above a statement, sometimes a
// licence block on top, now and again a directive that only the second
// file holds above the module (below the licence comments), line ends LF
// or CR LF (either file or both), and a final line feed or none. The
// listings are judged here from the files alone; skein is asked only
// whether a patched file compares identical to the second file.

// A line of a generated file without its line end; `comment` when it holds
// nothing but (part of) a comment.
struct GenLine {
  std::string text{};
  bool comment = false;
};

struct GenFile {
  std::vector<GenLine> lines{};
  bool crlf = false;
  bool finalNewline = true;
};

std::string bytesOf(const GenFile& f) {
  std::string s;
  for (size_t i = 0; i < f.lines.size(); ++i) {
    s += f.lines[i].text;
    if (i + 1 < f.lines.size() || f.finalNewline) s += f.crlf ? "\r\n" : "\n";
  }
  return s;
}

std::vector<std::string> textsOf(const GenFile& f) {
  std::vector<std::string> t;
  for (const GenLine& l : f.lines) t.push_back(l.text);
  return t;
}

// A statement and the comment lines that every file holding it sets above
// it: a changed statement keeps them, a deleted one takes them along.
struct NotedStatement {
  std::string text{};
  std::vector<std::string> note{};
};

struct GenPair {
  GenFile a{};
  GenFile b{};
};

GenPair laidOutPair(std::mt19937& rng) {
  int serial = 0;  // every comment text is unique unless both files hold it
  auto noted = [&] {
    NotedStatement s{.text = statement(rng)};
    const std::string n = std::to_string(serial++);
    switch (rng() % 8) {
      case 0:
        s.note = {"  // keep " + n};
        break;
      case 1:
        s.note = {"  /* keep " + n, "     and " + n + " */"};
        break;
      default:
        break;
    }
    return s;
  };
  std::vector<NotedStatement> stmts;
  for (int k = static_cast<int>(rng() % 16) + 1; k > 0; --k) {
    stmts.push_back(noted());
  }
  std::vector<NotedStatement> edited = stmts;
  for (int k = static_cast<int>(rng() % 3) + 1; k > 0; --k) {
    const size_t at = rng() % (edited.size() + 1);
    switch (rng() % 3) {
      case 0:
        if (at < edited.size()) edited[at].text = statement(rng);
        break;
      case 1:
        edited.insert(edited.begin() + static_cast<long>(at), noted());
        break;
      default:
        if (at < edited.size()) {
          edited.erase(edited.begin() + static_cast<long>(at));
        }
    }
  }
  // A note stays only above a statement found once in its file: of two
  // equal statements, which one stays unchanged is the aligner's free
  // choice, and a note above the other would then be changed after all.
  std::map<std::string, int> inA;
  std::map<std::string, int> inB;
  for (const NotedStatement& s : stmts) ++inA[s.text];
  for (const NotedStatement& s : edited) ++inB[s.text];
  std::set<std::string> unsure;
  for (const NotedStatement& s : stmts) {
    if (inA[s.text] > 1 && !s.note.empty()) unsure.insert(s.note.front());
  }
  for (const NotedStatement& s : edited) {
    if (inB[s.text] > 1 && !s.note.empty()) unsure.insert(s.note.front());
  }
  const bool licence = rng() % 2 == 0;
  const bool timescale = rng() % 2 == 0;
  const bool directive = rng() % 3 == 0;  // the second file gains one on top
  const unsigned ends = rng() % 4;        // LF, CR LF, or one of each
  auto file = [&](const std::vector<NotedStatement>& ss, bool second) {
    GenFile f{.crlf = ends == 1 || ends == (second ? 3u : 2u),
              .finalNewline = rng() % 3 != 0};
    auto add = [&](std::string text, bool comment) {
      f.lines.push_back({.text = std::move(text), .comment = comment});
    };
    if (licence) {
      for (const char* l : {"/*", " * Copyright (c) 2026 The Authors", " *",
                            " * Licensed under the terms in LICENSE.", " */"}) {
        add(l, true);
      }
      for (int k = static_cast<int>(rng() % 3); k > 0; --k) add("", false);
      add("// Language: Verilog 2001", true);
    }
    if (second && directive) add("`resetall", false);
    if (timescale) add("`timescale 1ns / 1ps", false);
    add("module top (clk);", false);
    for (const NotedStatement& s : ss) {
      if (rng() % 8 == 0) add("  // only " + std::to_string(serial++), true);
      if (!s.note.empty() && !unsure.contains(s.note.front())) {
        for (const std::string& l : s.note) add(l, true);
      }
      std::vector<std::string> wrapped;
      wrapInto(wrapped, s.text, rng);
      for (std::string& l : wrapped) add(std::move(l), false);
      if (rng() % 8 == 0) add("", false);
    }
    add("endmodule", false);
    return f;
  };
  GenPair p;
  p.a = file(stmts, false);
  p.b = file(edited, true);
  return p;
}

// `s` one line to a row after "  |", a CR shown as \r and a missing final
// line feed named: enough to write the file again.
std::string shown(const std::string& s) {
  std::string out;
  for (size_t at = 0; at < s.size();) {
    size_t nl = s.find('\n', at);
    const bool last = nl == std::string::npos;
    if (last) nl = s.size();
    out += "  |";
    for (size_t i = at; i < nl; ++i) {
      out += s[i] == '\r' ? "\\r" : s.substr(i, 1);
    }
    out += last ? "   (no final line feed)\n" : "\n";
    at = nl + 1;
  }
  return out;
}

// Where the side-by-side rows `out`, columns `col` bytes wide, fail to show
// `a` in the left column and `b` in the right, each line once and in order;
// "" when they do. The mark says which cells hold a line: '<' the left one
// only, '>' the right one only, '|' both. In an unchanged stretch (a run of
// ' ' rows) the file with fewer lines there is padded with empty cells after
// its lines, so one side at most holds padding. An empty line and a padding
// cell look alike, so every reading that fits is followed; one that ends
// with both files shown whole passes. Cells hold lines without their CR.
std::string sideFaults(const std::string& out, size_t col,
                       const std::vector<std::string>& a,
                       const std::vector<std::string>& b) {
  std::vector<sideRow> rows;
  for (const std::string& l : splitText(out)) {
    if (l.size() < col + 3 || l[col] != ' ' || l[col + 2] != ' ') {
      return "not a row: [" + l + "]";
    }
    sideRow r{.left = l.substr(0, col),
              .mark = l[col + 1],
              .right = l.substr(col + 3)};
    r.left.erase(r.left.find_last_not_of(' ') + 1);
    rows.push_back(r);
  }
  // The lines of `a` and of `b` shown so far, by each reading still open.
  std::set<std::pair<size_t, size_t>> shownSoFar = {{0, 0}};
  // How many lines of `f` from `from` on the cells [i, j) of a run show, the
  // rest being padding, for every count that fits.
  auto fits = [&](const std::vector<std::string>& f, size_t from, size_t i,
                  size_t j, std::string sideRow::*cell) {
    size_t match = 0;
    while (i + match < j && from + match < f.size() &&
           rows[i + match].*cell == f[from + match]) {
      ++match;
    }
    size_t pad = j;
    while (pad > i && (rows[pad - 1].*cell).empty()) --pad;
    std::vector<size_t> counts;
    for (size_t k = pad - i; k <= match; ++k) counts.push_back(k);
    return counts;
  };
  for (size_t i = 0; i < rows.size();) {
    std::set<std::pair<size_t, size_t>> next;
    size_t j = i + 1;
    if (rows[i].mark == ' ') {
      while (j < rows.size() && rows[j].mark == ' ') ++j;
      const size_t n = j - i;
      for (const auto& [x, y] : shownSoFar) {
        for (size_t la : fits(a, x, i, j, &sideRow::left)) {
          for (size_t lb : fits(b, y, i, j, &sideRow::right)) {
            if (la == n || lb == n) next.insert({x + la, y + lb});
          }
        }
      }
    } else if (std::string("<>|").find(rows[i].mark) != std::string::npos) {
      const bool left = rows[i].mark != '>';
      const bool right = rows[i].mark != '<';
      for (const auto& [x, y] : shownSoFar) {
        const bool leftFits =
            left ? x < a.size() && rows[i].left == a[x] : rows[i].left.empty();
        const bool rightFits = right ? y < b.size() && rows[i].right == b[y]
                                     : rows[i].right.empty();
        if (leftFits && rightFits) next.insert({x + left, y + right});
      }
    }
    if (next.empty()) {
      const auto [x, y] = *shownSoFar.begin();
      auto line = [](const std::vector<std::string>& f, size_t n) {
        return n < f.size() ? "[" + f[n] + "]" : std::string("its end");
      };
      return "row " + std::to_string(i + 1) + " [" + rows[i].left + "] " +
             rows[i].mark + " [" + rows[i].right +
             "] does not follow the rows before it, which showed " +
             std::to_string(x) + " lines of the first file and " +
             std::to_string(y) + " of the second; next come " + line(a, x) +
             " and " + line(b, y);
    }
    shownSoFar = std::move(next);
    i = j;
  }
  if (shownSoFar.count({a.size(), b.size()}) == 0) {
    const auto [x, y] = *shownSoFar.rbegin();
    return "the rows end having shown " + std::to_string(x) + " of " +
           std::to_string(a.size()) + " lines of the first file and " +
           std::to_string(y) + " of " + std::to_string(b.size()) +
           " of the second";
  }
  return "";
}

// The comment lines both files hold, each with the fewer of its counts.
std::map<std::string, int64_t> sharedComments(const GenPair& p) {
  std::map<std::string, int64_t> inA;
  std::map<std::string, int64_t> both;
  for (const GenLine& l : p.a.lines) inA[l.text] += l.comment;
  for (const GenLine& l : p.b.lines) {
    if (l.comment && inA[l.text] > both[l.text]) ++both[l.text];
  }
  return both;
}

// The lines of `shared` that `text` holds fewer times than counted there
// (a CR before a line feed aside), one to a line; "" when none.
std::string lostComments(const std::string& text,
                         const std::map<std::string, int64_t>& shared) {
  std::map<std::string, int64_t> kept;
  for (std::string l : splitText(text)) {
    if (l.ends_with('\r')) l.pop_back();
    ++kept[l];
  }
  std::string lost;
  for (const auto& [line, n] : shared) {
    if (kept[line] < n) {
      lost += "the patched file lost the comment line [" + line + "] (" +
              std::to_string(n) + " in both files, " +
              std::to_string(kept[line]) + " in it)\n";
    }
  }
  return lost;
}

// Applies `listing` to old.v in `dir` at fuzz 0, writing patched.v; patch's
// complaint, or "" when it applied every hunk where its header says. A hunk
// that patch had to move shows as an offset: its line numbers were wrong.
std::string patchComplaint(const fs::path& dir, const std::string& listing) {
  spit(dir / "listing", listing);
  const outcome p = runProg(
      "patch", {"-F0", "-t", "-o", "patched.v", "old.v", "listing"}, dir);
  if (p.status != 0) {
    return "patch -F0 fails (status " + std::to_string(p.status) + "):\n" +
           p.out + p.err;
  }
  if (p.out.find("(offset ") != std::string::npos) {
    return "patch -F0 moves hunks:\n" + p.out + p.err;
  }
  return "";
}

// Every pair is listed side by side (-W 400: no generated line is cut) and
// in the normal, unified and context formats (context 0, 1, 3 and 8),
// under no comparison option and one other in turn. Each listing must be
// accepted by patch at fuzz 0, and the patched file must keep the comment
// lines both files hold and compare identical to the second file under
// the same options. A failure shows both files, the command, the listing
// and what went wrong.
TEST(Cli, LaidOutListingsTellTheTruth) {
  std::mt19937 rng(20261218);
  const fs::path dir = scratch() / "laid_out";
  const std::vector<std::vector<std::string>> compare = {
      {}, {"-i"}, {"--show-comments"}, {"-a"}, {"--rtl"}};
  const std::vector<std::vector<std::string>> layouts = {
      {},          {"-U", "0"}, {"-U", "1"}, {"-u"},     {"-U", "8"},
      {"-C", "0"}, {"-C", "1"}, {"-c"},      {"-C", "8"}};
  constexpr size_t width = 400;
  for (size_t k = 0; k < compare.size(); ++k) {
    fs::create_directories(dir / std::to_string(k) / "got");
    fs::create_directories(dir / std::to_string(k) / "want");
  }
  // A pair under one comparison, and what was found wrong with it.
  struct Trial {
    int round = 0;
    size_t cmp = 0;
    std::string a{};
    std::string b{};
    std::string faults{};
  };
  // A patched file, kept as got/`name` beside new.v as want/`name` in the
  // folder of its comparison.
  struct Patched {
    size_t trial = 0;
    std::string name{};
    std::string command{};
    std::string listing{};
    std::string text{};
  };
  std::vector<Trial> trials;
  std::vector<Patched> patched;
  int listings = 0;
  for (int round = 0; round < 40; ++round) {
    const GenPair p = laidOutPair(rng);
    const std::string a = bytesOf(p.a);
    const std::string b = bytesOf(p.b);
    spit(dir / "old.v", a);
    spit(dir / "new.v", b);
    const std::map<std::string, int64_t> shared = sharedComments(p);
    for (const size_t k : {size_t{0}, 1 + static_cast<size_t>(round) % 4}) {
      trials.push_back({.round = round, .cmp = k, .a = a, .b = b});
      std::string& faults = trials.back().faults;
      // The command for `layout` and its listing; empty when the files
      // compare identical.
      auto list = [&](const std::vector<std::string>& layout) {
        std::vector<std::string> args = {"--no-fallback"};
        args.insert(args.end(), compare[k].begin(), compare[k].end());
        args.insert(args.end(), layout.begin(), layout.end());
        args.insert(args.end(), {"old.v", "new.v"});
        std::string command = "skein";
        for (const std::string& x : args) command += " " + x;
        const outcome got = runProg(SKEIN_BIN, args, dir);
        if (got.status > 1 || (got.status == 0) != got.out.empty()) {
          faults += command + ": status " + std::to_string(got.status) + "\n" +
                    got.err + shown(got.out);
          return std::pair{command, std::string()};
        }
        return std::pair{command, got.out};
      };

      const auto [sideCommand, side] =
          list({"-y", "-W", std::to_string(width)});
      const std::string sideFault =
          side.empty()
              ? ""
              : sideFaults(side, (width - 3) / 2, textsOf(p.a), textsOf(p.b));
      if (!sideFault.empty()) {
        faults += sideCommand + ": " + sideFault + "\n" + shown(side);
      }

      for (size_t l = 0; l < layouts.size(); ++l) {
        const auto [command, listing] = list(layouts[l]);
        if (listing.empty()) continue;
        ++listings;
        std::string f;
        if (!layouts[l].empty() &&
            (layouts[l][0] == "-u" || layouts[l][0] == "-U")) {
          const std::string counts = unifiedCountFaults(listing);
          if (!counts.empty()) f += "hunk headers miscount:\n" + counts;
        }
        const std::string complaint = patchComplaint(dir, listing);
        f += complaint;
        if (complaint.empty()) {
          const std::string text = slurp(dir / "patched.v");
          f += lostComments(text, shared);
          const std::string name =
              std::to_string(round) + "-" + std::to_string(l) + ".v";
          spit(dir / std::to_string(k) / "got" / name, text);
          spit(dir / std::to_string(k) / "want" / name, b);
          patched.push_back({.trial = trials.size() - 1,
                             .name = name,
                             .command = command,
                             .listing = listing,
                             .text = text});
        }
        if (!f.empty()) {
          faults += command + ": " + f + "the listing:\n" + shown(listing);
        }
      }
    }
  }

  // One recursive comparison per option set compares each patched file
  // with its new.v (the process count dominates the run time). It names
  // each pair it found identical; any other pair differs or could not be
  // compared.
  std::vector<outcome> verdicts;
  for (size_t k = 0; k < compare.size(); ++k) {
    std::vector<std::string> args = {"-r", "-q", "-s", "--no-fallback"};
    args.insert(args.end(), compare[k].begin(), compare[k].end());
    args.insert(args.end(), {"got", "want"});
    verdicts.push_back(runProg(SKEIN_BIN, args, dir / std::to_string(k)));
    EXPECT_GE(verdicts.back().status, 0) << verdicts.back().err;
    EXPECT_LE(verdicts.back().status, 2) << verdicts.back().err;
  }
  for (const Patched& x : patched) {
    Trial& t = trials[x.trial];
    const std::string same =
        "Files got/" + x.name + " and want/" + x.name + " are identical\n";
    if (verdicts[t.cmp].out.find(same) == std::string::npos) {
      t.faults += x.command +
                  ": the patched file does not compare identical to new.v:\n" +
                  shown(x.text) + "the listing:\n" + shown(x.listing);
    }
  }

  for (const Trial& t : trials) {
    if (t.faults.empty()) continue;
    std::string opts;
    for (const std::string& x : compare[t.cmp]) opts += " " + x;
    ADD_FAILURE() << "round " << t.round << ", options" << opts << "\nold.v:\n"
                  << shown(t.a) << "new.v:\n"
                  << shown(t.b) << t.faults;
  }
  // The rounds must really have produced listings to check.
  EXPECT_GT(listings, 400);
}

// ------------------------------------------------------------ --moves

// ASCII letters and digits in `s`.
int64_t lettersIn(const std::string& s) {
  return std::count_if(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
  });
}

// A run of statements moved: `len` statements from index `from` of the
// first file, put before the staying statement number `to` (counted in the
// first file without the moved runs).
struct MovedRun {
  size_t from = 0;
  size_t len = 0;
  size_t to = 0;
};

// The notes of one hunk header line (after its "@@ ... @@" or its stars),
// each "[moved to +..]" or "[moved from -..]", in order.
std::vector<std::string> notesOf(const std::string& header) {
  std::vector<std::string> out;
  for (size_t at = header.find(" [moved "); at != std::string::npos;
       at = header.find(" [moved ", at + 1)) {
    out.push_back(header.substr(at + 1, header.find(']', at) - at));
  }
  return out;
}

// Where a listing names a note: the note and its hunk's ranges, each as
// first line and count, in the first and the second file.
struct Named {
  std::string note{};
  range a{};
  range b{};
};

// The notes of a unified (`unified`) or context listing with their hunks'
// ranges.
std::vector<Named> namedIn(const std::string& listing, bool unified) {
  std::vector<Named> out;
  const std::vector<std::string> ls = splitText(listing);
  for (size_t i = 0; i < ls.size(); ++i) {
    range a;
    range b;
    if (unified && ls[i].starts_with("@@ -")) {
      long long s1 = 0, c1 = 0, s2 = 0, c2 = 0;
      std::sscanf(ls[i].c_str(), "@@ -%lld,%lld +%lld,%lld", &s1, &c1, &s2,
                  &c2);
      a = {.start = s1, .count = c1};
      b = {.start = s2, .count = c2};
    } else if (!unified && ls[i].starts_with("***************") &&
               i + 1 < ls.size()) {
      long long s1 = 0, e1 = 0;
      std::sscanf(ls[i + 1].c_str(), "*** %lld,%lld", &s1, &e1);
      a = {.start = s1, .count = e1 - s1 + 1};
      for (size_t k = i + 2; k < ls.size(); ++k) {
        long long s2 = 0, e2 = 0;
        if (std::sscanf(ls[k].c_str(), "--- %lld,%lld ----", &s2, &e2) == 2) {
          b = {.start = s2, .count = e2 - s2 + 1};
          break;
        }
      }
    } else {
      continue;
    }
    for (const std::string& n : notesOf(ls[i])) {
      out.push_back({.note = n, .a = a, .b = b});
    }
  }
  return out;
}

bool holds(range r, int64_t line) {
  return r.start <= line && line < r.start + r.count;
}

// Files of unique statements, one a line, with runs of them moved at
// least a dozen statements away (some too small to name, under 20
// letters and digits) and a few other statements changed. Every moved run
// of 20 letters and digits or more must be named exactly once at each end,
// in the hunk that holds that end, with the other end's lines, in the
// unified listing at context 0 to 3 and in the context listing; nothing
// else may be named. Both listings must still apply with patch, and the
// unified one with git apply.
TEST(Cli, MovedBlocksAreNamedAndListingsApply) {
  std::mt19937 rng(20261219);
  const fs::path dir = scratch() / "moves";
  fs::create_directories(dir / "git");
  int named = 0;
  int light = 0;
  for (int round = 0; round < 40; ++round) {
    int next = 0;
    const auto fresh = [&] {
      const std::string n = std::to_string(next++);
      return rng() % 4 == 0
                 ? "  assign q" + n + " = 1;"
                 : "  assign net_" + n + " = a_" + n + " & b_" + n + ";";
    };
    std::vector<std::string> a(40 + rng() % 80);
    for (std::string& st : a) st = fresh();
    // Runs apart in the first file, two staying statements at least
    // between them, each sent at least a dozen staying statements away.
    std::vector<MovedRun> runs;
    for (size_t at = 2 + rng() % 6; runs.size() < 3;) {
      const size_t len = 1 + rng() % 4;
      if (at + len + 2 > a.size()) break;
      runs.push_back({.from = at, .len = len});
      at += len + 2 + rng() % 30;
    }
    size_t moved = 0;
    for (const MovedRun& r : runs) moved += r.len;
    const size_t staying = a.size() - moved;
    size_t movedBefore = 0;  // statements of the runs before this one
    bool placed = true;
    for (size_t k = 0; k < runs.size(); ++k) {
      // Staying statements before the run in the first file.
      const size_t before = runs[k].from - movedBefore;
      movedBefore += runs[k].len;
      bool found = false;
      for (int tries = 0; tries < 50 && !found; ++tries) {
        const size_t to = rng() % (staying + 1);
        found = (to + 12 <= before || to >= before + 12);
        for (size_t j = 0; j < k && found; ++j) {
          found = to + 2 <= runs[j].to || to >= runs[j].to + 2;
        }
        if (found) runs[k].to = to;
      }
      placed = placed && found;
    }
    if (!placed) continue;
    // The second file: the staying statements, a few changed, with each
    // run put back before its staying statement.
    std::vector<std::string> stay;
    std::vector<bool> inRun(a.size(), false);
    for (const MovedRun& r : runs) {
      for (size_t k = 0; k < r.len; ++k) inRun[r.from + k] = true;
    }
    for (size_t k = 0; k < a.size(); ++k) {
      if (!inRun[k]) stay.push_back(a[k]);
    }
    for (int e = static_cast<int>(rng() % 3); e > 0; --e) {
      stay[rng() % stay.size()] = fresh();
    }
    std::vector<std::string> b;
    std::vector<size_t> bLine(runs.size());
    for (size_t g = 0; g <= stay.size(); ++g) {
      for (size_t k = 0; k < runs.size(); ++k) {
        if (runs[k].to != g) continue;
        bLine[k] = b.size() + 2;
        b.insert(b.end(), a.begin() + static_cast<long>(runs[k].from),
                 a.begin() + static_cast<long>(runs[k].from + runs[k].len));
      }
      if (g < stay.size()) b.push_back(stay[g]);
    }
    const auto file = [](const std::vector<std::string>& st) {
      return "module m;\n" + joined(st) + "endmodule\n";
    };
    spit(dir / "old.v", file(a));
    spit(dir / "new.v", file(b));
    // What must be named, each note with the line its hunk must hold.
    std::multiset<std::string> want;
    std::map<std::string, std::pair<bool, int64_t>> where;
    for (size_t k = 0; k < runs.size(); ++k) {
      int64_t letters = 0;
      for (size_t j = 0; j < runs[k].len; ++j) {
        letters += lettersIn(a[runs[k].from + j]);
      }
      if (letters < 20) {
        ++light;
        continue;
      }
      ++named;
      const auto a1 = static_cast<int64_t>(runs[k].from + 2);
      const auto b1 = static_cast<int64_t>(bLine[k]);
      const auto n = static_cast<int64_t>(runs[k].len);
      const std::string to =
          "[moved to +" + std::to_string(b1) + "," + std::to_string(n) + "]";
      const std::string from =
          "[moved from -" + std::to_string(a1) + "," + std::to_string(n) + "]";
      want.insert(to);
      want.insert(from);
      where[to] = {false, a1};
      where[from] = {true, b1};
    }
    for (const std::string& layout :
         {std::string("-U0"), std::string("-U1"), std::string("-u"),
          std::string("-C1"), std::string("-c")}) {
      const bool unified = layout[1] == 'U' || layout[1] == 'u';
      const std::string trace = "round " + std::to_string(round) + " " +
                                layout + "\n" + file(a) + "---\n" + file(b);
      SCOPED_TRACE(trace);
      const outcome got = runProg(SKEIN_BIN,
                                  {"--moves", layout, "-L", "a/old.v", "-L",
                                   "b/old.v", "old.v", "new.v"},
                                  dir);
      ASSERT_EQ(got.status, 1) << got.err;
      std::multiset<std::string> seen;
      for (const Named& nm : namedIn(got.out, unified)) {
        seen.insert(nm.note);
        const auto w = where.find(nm.note);
        if (w == where.end()) continue;
        EXPECT_TRUE(holds(w->second.first ? nm.b : nm.a, w->second.second))
            << nm.note << " named in a hunk that does not hold its block\n"
            << got.out;
      }
      EXPECT_EQ(seen, want) << got.out;
      spit(dir / "listing", got.out);
      const outcome patched = runProg(
          "patch", {"-s", "-t", "-o", "patched.v", "old.v", "listing"}, dir);
      ASSERT_EQ(patched.status, 0) << patched.out << patched.err << got.out;
      EXPECT_EQ(slurp(dir / "patched.v"), file(b));
      if (!unified) continue;
      spit(dir / "git" / "old.v", file(a));
      std::vector<std::string> args = {"apply"};
      if (layout == "-U0") args.push_back("--unidiff-zero");
      args.push_back("../listing");
      const outcome applied = runProg("git", args, dir / "git");
      ASSERT_EQ(applied.status, 0) << applied.out << applied.err << got.out;
      EXPECT_EQ(slurp(dir / "git" / "old.v"), file(b));
    }
  }
  // The rounds must have moved runs of both kinds.
  EXPECT_GT(named, 40);
  EXPECT_GT(light, 5);
  fs::remove_all(dir);
}

}  // namespace
