// Runs a program with its standard output on a pseudo-terminal, for the
// checks of what skein and skein-git do on a terminal (colour). The
// terminal's output processing is off, so it passes on the bytes as written
// (no carriage return before each line feed).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skein {

struct TerminalRun {
  std::string out{};  // what the program wrote to the terminal
  int status = -1;    // its wait status; -1 when the set-up failed
};

// An environment variable to set in the child, or to unset (no value).
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Runs `argv` (its program looked up on PATH) in `dir`, standard input from
// /dev/null, standard output on a new pseudo-terminal, standard error on
// `errFd` (/dev/null when negative), with `env` applied. Returns nothing when
// the machine hands out no pseudo-terminal.
inline std::optional<TerminalRun> runOnTerminal(
    const std::vector<std::string>& argv, const std::string& dir, int errFd,
    const std::vector<EnvChange>& env) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    return std::nullopt;
  }
  TerminalRun run;
  // Opened before the fork, so the terminal has a writer until the child
  // ends.
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  termios t{};
  if (slave < 0 || ::tcgetattr(slave, &t) != 0) {
    ::close(master);
    return run;
  }
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::tcsetattr(slave, TCSANOW, &t) == 0 ? ::fork() : -1;
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDWR);
    if (::chdir(dir.c_str()) != 0 || in < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(slave, 1);
    ::dup2(errFd >= 0 ? errFd : in, 2);
    for (const auto& [name, value] : env) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(slave);
  if (pid < 0) {
    ::close(master);
    return run;
  }
  char buf[4096];
  // Once the child has ended and its end is closed, the master reads EIO.
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
    run.out.append(buf, static_cast<size_t>(n));
  }
  ::close(master);
  ::waitpid(pid, &run.status, 0);
  return run;
}

}  // namespace skein
