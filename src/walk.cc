#include "walk.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "file.h"
#include "result.h"

namespace skein {
namespace {

bool excluded(const std::string& name, const WalkOptions& opt) {
  for (const std::string& pattern : opt.excludes) {
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

// One entry of a directory: its name, and whether it is a directory
// (symbolic links followed, false when that cannot be told).
struct Listed {
  std::string name{};
  bool dir = false;
  bool operator<(const Listed& o) const { return name < o.name; }
};

// The entries of `dir` that opt.excludes keeps, in byte order of their
// names, or why it cannot be listed. Under opt.newFile a directory that
// does not exist is the absent side of a one-sided one, and empty. The
// type the listing gives is used where it can be: only a link is looked
// up.
Result<std::vector<Listed>> listDirectory(const std::string& dir,
                                          const WalkOptions& opt) {
  std::error_code ec;
  std::vector<Listed> names;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (excluded(name, opt)) continue;
    std::error_code typeErr;
    names.push_back({.name = std::move(name),
                     .dir = it->is_directory(typeErr) && !typeErr});
  }
  if (ec == std::errc::no_such_file_or_directory && opt.newFile) return {};
  if (ec) return {.err = sysError("open", dir, ec.value())};
  std::sort(names.begin(), names.end());
  return {.value = std::move(names)};
}

// Which directory a path names, so that a symbolic link back to a folder
// being walked is noticed; all zero when it cannot be told.
struct DirId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const DirId&) const = default;
};

DirId dirId(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {.dev = st.st_dev, .ino = st.st_ino};
}

// Hands the entries under `rel` (relative to both roots) to `visit`.
// `chain` holds the pairs of directories entered on the way down: meeting
// one again means links lead the walk in a circle.
void walkTrees(const std::string& left, const std::string& right,
               const std::string& rel, const WalkOptions& opt,
               const std::function<void(TreeEntry)>& visit,
               std::vector<std::pair<DirId, DirId>>& chain) {
  const std::pair<DirId, DirId> here{dirId(joinPath(left, rel)),
                                     dirId(joinPath(right, rel))};
  // Under -N one side of a one-sided directory is absent, all zero.
  if ((here.first != DirId{} || here.second != DirId{}) &&
      std::find(chain.begin(), chain.end(), here) != chain.end()) {
    visit({.kind = TreeEntryKind::Trouble,
           .msg = joinPath(left, rel) + ": directory loop, not entered"});
    return;
  }
  Result<std::vector<Listed>> l = listDirectory(joinPath(left, rel), opt);
  Result<std::vector<Listed>> r = listDirectory(joinPath(right, rel), opt);
  if (l.err || r.err) {
    for (const auto* e : {&l.err, &r.err}) {
      if (*e) visit({.kind = TreeEntryKind::Trouble, .msg = (*e)->msg});
    }
    return;
  }
  chain.push_back(here);
  const std::vector<Listed>& ln = l.value;
  const std::vector<Listed>& rn = r.value;
  size_t i = 0;
  size_t j = 0;
  while (i < ln.size() || j < rn.size()) {
    const bool onlyLeft =
        j == rn.size() || (i < ln.size() && ln[i].name < rn[j].name);
    const bool onlyRight =
        !onlyLeft && (i == ln.size() || rn[j].name < ln[i].name);
    if (onlyLeft || onlyRight) {
      const Listed& e = onlyLeft ? ln[i++] : rn[j++];
      if (!opt.newFile) {
        visit({.kind = onlyLeft ? TreeEntryKind::OnlyLeft
                                : TreeEntryKind::OnlyRight,
               .dir = rel,
               .name = e.name});
      } else if (e.dir) {
        walkTrees(left, right, joinPath(rel, e.name), opt, visit, chain);
      } else {
        visit({.kind = TreeEntryKind::Pair, .dir = rel, .name = e.name});
      }
      continue;
    }
    const bool dl = ln[i].dir;
    const bool dr = rn[j].dir;
    if (dl && dr) {
      walkTrees(left, right, joinPath(rel, ln[i].name), opt, visit, chain);
    } else {
      const TreeEntryKind k = dl   ? TreeEntryKind::LeftDir
                              : dr ? TreeEntryKind::RightDir
                                   : TreeEntryKind::Pair;
      visit({.kind = k, .dir = rel, .name = ln[i].name});
    }
    ++i;
    ++j;
  }
  chain.pop_back();
}

}  // namespace

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::string joinPath(const std::string& dir, const std::string& rel) {
  if (rel.empty()) return dir;
  if (dir.empty()) return rel;
  return dir.ends_with('/') ? dir + rel : dir + '/' + rel;
}

void visitTrees(const std::string& left, const std::string& right,
                const WalkOptions& opt,
                const std::function<void(TreeEntry)>& visit) {
  std::vector<std::pair<DirId, DirId>> chain;
  walkTrees(left, right, "", opt, visit, chain);
}

std::vector<TreeEntry> pairTrees(const std::string& left,
                                 const std::string& right,
                                 const WalkOptions& opt) {
  std::vector<TreeEntry> out;
  visitTrees(left, right, opt,
             [&out](TreeEntry e) { out.push_back(std::move(e)); });
  return out;
}

}  // namespace skein
