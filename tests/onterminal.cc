// onterminal PROGRAM [ARG...]: runs PROGRAM with its standard output on a
// pseudo-terminal and copies what it wrote there to standard output, for the
// shell tests of colour on a terminal. Standard input is /dev/null, standard
// error is passed on. Exits with PROGRAM's status, 77 where the machine has
// no pseudo-terminal (a skipped test), 126 when PROGRAM did not exit.

#include <cstdio>
#include <string>
#include <vector>

#include "terminal.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: onterminal PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<skein::TerminalRun> run =
      skein::runOnTerminal(args, ".", 2, {});
  if (!run) {
    std::fputs("onterminal: no pseudo-terminal\n", stderr);
    return 77;
  }
  std::fwrite(run->out.data(), 1, run->out.size(), stdout);
  if (run->status == -1 || !WIFEXITED(run->status)) return 126;
  return WEXITSTATUS(run->status);
}
