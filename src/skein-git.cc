/*
 * Passes the arguments after argv[0], and argv[0] separately, to runGitDiff, whose result becomes
 * the exit status.
 */
#include <string>
#include <vector>

#include "gitmain.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return skein::runGitDiff(args, argc > 0 ? argv[0] : "");
}
