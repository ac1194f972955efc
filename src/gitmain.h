// skein-git's driver: git runs it as an external diff program once for
// each changed file, and it shows that file through skein with a header
// line, git's mode and rename lines, and colour as git's own diff has it.
// The only code of skein-git that reads the environment and /proc, runs
// processes, keeps files or writes to standard output and standard error;
// what follows from the arguments and texts is gitdiff.h's.
//
// Which skein: SKEIN when set; else the skein beside skein-git, which is
// the one built with it, so its comparison runs inside this process
// (run() of main.h, its output caught in memory) and no process is
// started for it; else skein on PATH. A file whose path has no Verilog
// ending is compared with --plain, and a Verilog file that skein cannot
// lex again with --plain, its reason relabelled on standard error.
//
// git's settings (color.diff, color.diff.meta, skein.options) are looked up
// once for each git command, by running git config, and kept until that
// command has ended in a folder only its owner can enter
// ($XDG_RUNTIME_DIR/skein-git, else ${TMPDIR:-/tmp}/skein-git.$USER), as
// run.PID for the git command PID, beside the listing and messages of a
// skein run as a process of its own (run.PID.out, run.PID.err). A record
// counts only when it is newer than /proc/PID, which is made after the
// process starts, so a process id used again finds none.
#pragma once

#include <string>
#include <vector>

namespace skein {

// Runs skein-git once on `args` (without the program name); `self` is the
// program name as called (argv[0]), which may name the folder it sits in.
// Returns the exit status: 0 for the same or different files, skein's
// status when it is 2 or more, 2 for a call not understood or no skein.
int runGitDiff(const std::vector<std::string>& args, const std::string& self);

}  // namespace skein
