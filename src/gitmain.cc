#include "gitmain.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"
#include "gitdiff.h"
#include "main.h"
#include "result.h"

extern char** environ;

namespace skein {
namespace {

// A descriptor, closed when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes all of `s` to `fd`; false on a failed write, errno telling why.
bool writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The bytes of `fd` from its start (pread: the offset, which a child
// shares, stays where it is), or from where it stands for a pipe.
std::string readBack(int fd, bool fromStart) {
  std::string out;
  char buf[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = fromStart ? ::pread(fd, buf, sizeof buf, at)
                                : ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// The whole file at `path`, or none when it cannot be opened. Files under
// /proc say they are empty, so it is read to its end.
std::optional<std::string> readPath(const std::string& path) {
  const Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return std::nullopt;
  return readBack(f.fd, false);
}

// The first line of `text` without its line feed, none without a line
// feed: a record cut short is no record.
std::optional<std::string_view> firstLine(std::string_view text) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(0, end);
}

std::string getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The skein that compares: this program's own comparison, or a program.
struct Skein {
  bool inside = false;
  std::string program{};    // the program to run when not `inside`
  bool searchPath = false;  // `program` is a name to find on PATH
};

// The folder skein-git was started from: the one `self` names, else (git
// found skein-git on PATH and named no folder) the one the running program
// sits in. Empty when neither can be told.
std::optional<std::string> ownFolder(const std::string& self) {
  const size_t slash = self.rfind('/');
  if (slash != std::string::npos) return self.substr(0, slash);
  std::string exe(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return std::nullopt;
  exe.resize(static_cast<size_t>(n));
  const size_t end = exe.rfind('/');
  if (end == std::string::npos) return std::nullopt;
  return exe.substr(0, end);
}

// SKEIN, else the skein beside skein-git (built with it, so its comparison
// is this program's own), else skein on PATH; none when there is none.
std::optional<Skein> findSkein(const std::string& self) {
  const std::string given = getEnv("SKEIN");
  if (!given.empty()) {
    return Skein{.program = given,
                 .searchPath = given.find('/') == std::string::npos};
  }
  if (const auto folder = ownFolder(self)) {
    if (isExecutableFile(*folder + "/skein")) return Skein{.inside = true};
  }
  // The shell's search path where PATH is unset.
  const char* path = std::getenv("PATH");
  std::string_view dirs =
      path != nullptr
          ? path
          : "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  for (;;) {
    const size_t end = dirs.find(':');
    const std::string_view dir = dirs.substr(0, end);
    const std::string program =
        (dir.empty() ? std::string(".") : std::string(dir)) + "/skein";
    if (isExecutableFile(program)) return Skein{.program = program};
    if (end == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(end + 1);
  }
}

// The process id of the git command that called skein-git: the nearest
// git among the callers, which for git difftool sits above its helper
// shells. Empty where there is none or /proc cannot say.
std::string gitCommand() {
  int64_t pid = ::getppid();
  for (int up = 0; up < 5; ++up) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::optional<std::string> comm = readPath(proc + "/comm");
    const auto name = comm ? firstLine(*comm) : std::nullopt;
    if (!name) return "";
    if (*name == "git") return std::to_string(pid);
    const std::optional<std::string> stat = readPath(proc + "/stat");
    const auto line = stat ? firstLine(*stat) : std::nullopt;
    if (!line) return "";
    pid = parentInStat(*line);
    if (pid <= 1) return "";
  }
  return "";
}

// The folder for what skein-git keeps for each git command, made if need
// be; empty where there is none that only this user can enter (a link, or
// someone else's, is not taken).
std::string cacheDir() {
  const std::string dir =
      cacheFolder(getEnv("XDG_RUNTIME_DIR"), getEnv("TMPDIR"), getEnv("USER"),
                  getEnv("LOGNAME"));
  if (!isDirectory(dir) && ::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // whatever the umask
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid()) {
    return "";
  }
  return dir;
}

// What `git ARGS` writes to standard output, without the line feeds at its
// end; its errors go nowhere. Empty when git cannot be run.
std::string gitOutput(const std::vector<std::string>& args) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "";
  const Fd from{ends[0]};
  Fd to{ends[1]};
  std::vector<char*> argv;
  std::string git = "git";
  argv.push_back(git.data());
  std::vector<std::string> words = args;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acts;
  ::posix_spawn_file_actions_init(&acts);
  ::posix_spawn_file_actions_adddup2(&acts, to.fd, STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&acts, STDERR_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  pid_t pid = 0;
  const int rc =
      ::posix_spawnp(&pid, "git", &acts, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&acts);
  ::close(to.fd);
  to.fd = -1;
  if (rc != 0) return "";
  std::string out = readBack(from.fd, false);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Whether `a` was changed after `b`, to the nanosecond; false when either
// cannot be looked at.
bool newer(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec) {
    return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec;
  }
  return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
}

// Removes what git commands that have ended kept in `cache`.
void removeEnded(const std::string& cache) {
  DIR* d = ::opendir(cache.c_str());
  if (d == nullptr) return;
  std::vector<std::string> gone;
  while (const dirent* e = ::readdir(d)) {
    const std::optional<std::string> pid = keptFor(e->d_name);
    if (!pid) continue;
    std::string path = cache + "/" + e->d_name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !isDirectory("/proc/" + *pid)) {
      gone.push_back(std::move(path));
    }
  }
  ::closedir(d);
  for (const std::string& path : gone) ::unlink(path.c_str());
}

// git's settings for the git command `run`: kept in `cache` by an earlier
// file of that command, else looked up (skein.options only where
// SKEIN_OPTS is unset, `optionsGiven` false) and kept there.
GitSettings gitSettings(const std::string& run, const std::string& cache,
                        bool optionsGiven) {
  std::string kept;
  if (!run.empty() && !cache.empty()) {
    kept = cache + "/run." + run;
    if (newer(kept, "/proc/" + run)) {
      const std::optional<std::string> record = readPath(kept);
      if (record) {
        if (std::optional<GitSettings> s = readSettingsRecord(*record)) {
          return *s;
        }
      }
    }
  }
  GitSettings s;
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  s.color = gitOutput(
      {"config", "--get-colorbool", "color.diff", terminal ? "true" : "false"});
  if (s.color == "true") {
    s.meta = gitOutput({"config", "--get-color", "color.diff.meta", "bold"});
  }
  if (!optionsGiven)
    s.options = gitOutput({"config", "--get", "skein.options"});
  if (kept.empty()) return s;
  removeEnded(cache);
  const Fd f{
      ::open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (f.fd >= 0) writeAll(f.fd, settingsRecord(s));
  return s;
}

// Where a skein run writes: two files, read back from their start.
struct Catch {
  Fd out{};
  Fd err{};
};

// `fd` moved to 3 or above, so that it is never one of the standard
// descriptors it stands in for.
int aboveStandard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

// Files in memory for a run, or the named files `base`.out and `base`.err
// where `base` is not empty.
std::optional<Error> openCatch(const std::string& base, Catch& c) {
  const auto open = [&base](std::string_view ending, Fd& fd) {
    if (base.empty()) {
      fd.fd = aboveStandard(::memfd_create("skein-git", MFD_CLOEXEC));
      return fd.fd < 0 ? std::optional<Error>(
                             sysError("create", "a file in memory", errno))
                       : std::nullopt;
    }
    const std::string path = base + std::string(ending);
    fd.fd = aboveStandard(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return fd.fd < 0 ? std::optional<Error>(sysError("open", path, errno))
                     : std::nullopt;
  };
  if (std::optional<Error> err = open(".out", c.out)) return err;
  return open(".err", c.err);
}

// Empties both files for another run.
void clearCatch(Catch& c) {
  for (const Fd* f : {&c.out, &c.err}) {
    if (::ftruncate(f->fd, 0) == 0) ::lseek(f->fd, 0, SEEK_SET);
  }
}

// What one skein run left: its exit status, standard output and standard
// error.
struct SkeinRun {
  int status = 0;
  std::string out{};
  std::string err{};
};

// Points the standard descriptor `fd` back at `saved` (closed where it was
// closed, `saved` -1).
void restore(int saved, int fd) {
  if (saved < 0) {
    ::close(fd);
    return;
  }
  ::dup2(saved, fd);
  ::close(saved);
}

// skein's driver on `args`, its standard output and error going to `c` as a
// skein process of its own writing to files would write them.
int runInside(const std::vector<std::string>& args, Catch& c) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  ::dup2(c.out.fd, STDOUT_FILENO);
  ::dup2(c.err.fd, STDERR_FILENO);
  // The driver ignores SIGPIPE for its own writes; the listing written
  // here later takes the signal as git's other helpers would.
  struct sigaction pipe {};
  ::sigaction(SIGPIPE, nullptr, &pipe);
  const int status = run(args);
  std::fflush(stdout);
  std::fflush(stderr);
  ::sigaction(SIGPIPE, &pipe, nullptr);
  restore(savedOut, STDOUT_FILENO);
  restore(savedErr, STDERR_FILENO);
  return status;
}

// The program `s` on `args`, its standard output and error going to `c`;
// its exit status, 128 + the signal that ended it, or 127 (126) when it
// cannot be found (run), as a shell has it.
int runOutside(const Skein& s, const std::vector<std::string>& args, Catch& c) {
  std::vector<std::string> words = args;
  std::string program = s.program;
  std::vector<char*> argv = {program.data()};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acts;
  ::posix_spawn_file_actions_init(&acts);
  ::posix_spawn_file_actions_adddup2(&acts, c.out.fd, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&acts, c.err.fd, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = s.searchPath ? ::posix_spawnp(&pid, program.c_str(), &acts,
                                               nullptr, argv.data(), environ)
                              : ::posix_spawn(&pid, program.c_str(), &acts,
                                              nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&acts);
  if (rc != 0) {
    writeAll(c.err.fd,
             "skein-git: " + sysError("run", s.program, rc).msg + "\n");
    return rc == ENOENT ? 127 : 126;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 2;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

SkeinRun runSkein(const Skein& s, const std::vector<std::string>& args,
                  Catch& c) {
  SkeinRun r;
  r.status = s.inside ? runInside(args, c) : runOutside(s, args, c);
  r.out = readBack(c.out.fd, true);
  r.err = readBack(c.err.fd, true);
  return r;
}

// Writes the header lines and listing `out`; trouble (2) when it cannot.
// A reader that went away (git's pager closed, with SIGPIPE ignored) ends
// it quietly, as skein does.
int writeListing(std::string_view out) {
  if (writeAll(STDOUT_FILENO, out)) return 0;
  if (errno != EPIPE) {
    writeAll(
        STDERR_FILENO,
        "skein-git: " + sysError("write", "/dev/stdout", errno).msg + "\n");
  }
  return 2;
}

// What every file of a call is compared with.
struct Setup {
  Skein skein{};
  std::string run{};    // the git command's process id, or empty
  std::string cache{};  // the folder kept for git commands, or empty
  GitSettings settings{};
};

// Compares the pair of `call` and writes the result: the messages, then,
// where the files differ or git has mode or rename lines, the header
// lines and the listing. The listing is held back until skein has
// finished, so that a file without real changes prints no header and a
// failing one prints nothing on standard output.
int comparePair(const GitCall& call, const Setup& s) {
  const char* given = std::getenv("SKEIN_OPTS");
  const std::string opts = given != nullptr ? given : s.settings.options;
  const bool color = s.settings.color == "true";
  bool plain = !call.verilog;
  // git runs one external diff at a time: a skein process of its own
  // writes to the files of the git command, which serve each call in turn
  // and go with its settings.
  const std::string base = !s.skein.inside && !s.run.empty() && !s.cache.empty()
                               ? s.cache + "/run." + s.run
                               : "";
  Catch c;
  if (std::optional<Error> err = openCatch(base, c)) {
    writeAll(STDERR_FILENO, "skein-git: " + err->msg + "\n");
    return 2;
  }
  SkeinRun r = runSkein(s.skein, skeinArgs(call, opts, color, plain), c);
  std::string notice;
  if (r.status >= 2 && !plain) {
    // A lexer error names a file and a line; other trouble (a file that
    // cannot be read, --strict, a wrong option) stays trouble.
    if (const auto why = lexerError(r.err, call.oldFile, call.newFile)) {
      const std::string line = relabel(*why, call.oldFile, call.oldLabel,
                                       call.newFile, call.newLabel);
      plain = true;
      clearCatch(c);
      r = runSkein(s.skein, skeinArgs(call, opts, color, plain), c);
      if (r.status < 2) notice = plainNotice(line);
    }
  }
  notice += relabelAll(r.err, call.oldFile, call.oldLabel, call.newFile,
                       call.newLabel);
  writeAll(STDERR_FILENO, notice);
  if (r.status >= 2) return r.status;
  std::string out;
  if (r.status == 1 || !call.extra.empty()) {
    out = headerLines(call, opts, plain, s.settings.meta);
  }
  out += r.out;
  return writeListing(out);
}

}  // namespace

int runGitDiff(const std::vector<std::string>& args, const std::string& self) {
  const GitCall call =
      readGitCall(args, !getEnv("GIT_DIFF_PATH_TOTAL").empty());
  switch (call.kind) {
    case GitCallKind::Help:
      writeAll(STDOUT_FILENO, gitHelp);
      return 0;
    case GitCallKind::Unmerged:
      writeAll(STDOUT_FILENO, unmergedText(call.path));
      return 0;
    case GitCallKind::Wrong:
      writeAll(STDERR_FILENO, wrongCallText(call.argCount));
      return 2;
    case GitCallKind::Pair:
      break;
  }
  Setup s;
  const std::optional<Skein> skein = findSkein(self);
  if (!skein) {
    writeAll(STDERR_FILENO,
             "skein-git: cannot find skein beside skein-git or on PATH (set "
             "SKEIN)\n");
    return 2;
  }
  s.skein = *skein;
  s.run = gitCommand();
  s.cache = cacheDir();
  s.settings =
      gitSettings(s.run, s.cache, std::getenv("SKEIN_OPTS") != nullptr);
  return comparePair(call, s);
}

}  // namespace skein
