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
  fs::path dir = fs::temp_directory_path() /
                 ("skein_cli_" + std::to_string(::getpid()));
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
    // placeholder: cases are added with their fixtures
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

}  // namespace
