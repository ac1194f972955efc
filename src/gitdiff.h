// What skein-git makes of one call from git: which of git's call forms it
// is, the labels, header lines and skein arguments that follow from it,
// how skein's messages are renamed from git's temporary copies to the
// paths git shows, and the record of git's settings kept for one git
// command. Texts in, texts out: reading the environment, running git and
// writing the result are left to the skein-git driver (gitmain.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skein {

enum class GitCallKind : char {
  Help,      // skein-git -h or --help, outside git: the usage on stdout
  Unmerged,  // git's call for an unmerged path
  Pair,      // two files to compare, from git or by hand
  Wrong,     // any other number of arguments
};

// One call of skein-git.
struct GitCall {
  GitCallKind kind = GitCallKind::Wrong;
  std::string path{};      // Unmerged: the path git named
  int64_t argCount = 0;    // Wrong: how many arguments came
  std::string oldFile{};   // Pair: the files to compare, as given
  std::string newFile{};   //   (/dev/null for an added or deleted file)
  std::string oldLabel{};  // Pair: a/PATH, b/NEW-PATH or /dev/null; the
  std::string newLabel{};  //   files themselves for two files by hand
  // Pair: git's mode and rename lines, one a line, without a final line
  // feed; empty when there are none.
  std::string extra{};
  bool verilog = false;  // Pair: either path has a Verilog ending
};

// Reads skein-git's arguments (without the program name). `pathCounters`
// says that git set its path counters (GIT_DIFF_PATH_TOTAL not empty),
// so that a single argument is a path even when it is -h or --help.
// Calls understood:
//   PATH OLD OLD-HEX OLD-MODE NEW NEW-HEX NEW-MODE   (git diff)
//   the same plus NEW-PATH MESSAGE                   (a rename or copy)
//   PATH                                             (an unmerged path)
//   OLD NEW                                          (git difftool, by hand)
// For a rename, MESSAGE's "index" line is left out: the hashes say nothing
// the listing does not.
GitCall readGitCall(const std::vector<std::string>& args, bool pathCounters);

// The usage, written for --help.
extern const std::string_view gitHelp;

// "skein-git: expected git's 7 or 9 external diff arguments, a path, or two
// files (got N)\n".
std::string wrongCallText(int64_t argCount);

// "* Unmerged path PATH\n".
std::string unmergedText(std::string_view path);

// `opts` split at spaces, tabs and line feeds, empty words dropped; no
// quoting, and a '*' is only a '*'.
std::vector<std::string> splitOptions(std::string_view opts);

// The arguments of the skein run for `call`: -u, --color=always when
// `color`, the words of `opts`, --plain when `plain`, the two labels, --
// and the two files.
std::vector<std::string> skeinArgs(const GitCall& call, std::string_view opts,
                                   bool color, bool plain);

// The lines before a listing: "skein -u[ OPTS][ -a] OLD-LABEL NEW-LABEL"
// (`opts` as given, -a for a plain-text listing), then the lines of
// call.extra; each one in `meta` and reset ("\033[m") where `meta` is not
// empty, each ending in a line feed.
std::string headerLines(const GitCall& call, std::string_view opts, bool plain,
                        std::string_view meta);

// `line`, one of skein's messages, with the file `oldFile` named `oldName`,
// else `newFile` named `newName`, where it is a warning about that file
// ("skein: warning: FILE: ...") or its lexer error ("skein: FILE: line
// ..."). Any other line comes back as it is.
std::string relabel(std::string_view line, std::string_view oldFile,
                    std::string_view oldName, std::string_view newFile,
                    std::string_view newName);

// Each line of `messages` relabelled, each ending in a line feed (one is
// added to a last line without it); empty for empty `messages`.
std::string relabelAll(std::string_view messages, std::string_view oldFile,
                       std::string_view oldName, std::string_view newFile,
                       std::string_view newName);

// The last line of `messages` that is a lexer error in either file
// ("skein: FILE: line ..."), without its line feed; none when there is
// none.
std::optional<std::string> lexerError(std::string_view messages,
                                      std::string_view oldFile,
                                      std::string_view newFile);

// "skein-git: REASON; listed as plain text\n" for the relabelled lexer
// error `line`, its "skein: " left out.
std::string plainNotice(std::string_view line);

// git's settings as skein-git uses them, looked up once for each git
// command.
struct GitSettings {
  std::string color{};    // git config --get-colorbool color.diff: "true"?
  std::string meta{};     // the escape for header lines, or empty
  std::string options{};  // git config --get skein.options
};

// The record kept for one git command: the three fields, one a line, and a
// last line "." that tells a whole record from one cut short.
std::string settingsRecord(const GitSettings& s);

// The settings in `record`, or none when it is not a whole record (cut
// short, or a field held a line feed and so could not be kept).
std::optional<GitSettings> readSettingsRecord(std::string_view record);

// The parent process in the first line of /proc/PID/stat (`stat`), or 0
// when it cannot be read there. The process name may hold ") ", so the
// fields are taken after the last one.
int64_t parentInStat(std::string_view stat);

// The folder kept for git commands: XDG/skein-git where `xdg` (the
// XDG_RUNTIME_DIR variable) is not empty, else TMP/skein-git.USER, TMP being
// `tmpdir` or else /tmp, USER being `user`, else `logname`, else "any".
std::string cacheFolder(std::string_view xdg, std::string_view tmpdir,
                        std::string_view user, std::string_view logname);

// For an entry `name` of that folder whose name starts with "run.", the
// process id it was kept for: the text between "run." and the next dot
// (possibly empty). None for other entries.
std::optional<std::string> keptFor(std::string_view name);

}  // namespace skein
