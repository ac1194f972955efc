#include "walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "file.h"
#include "result.h"

namespace skein {
namespace {

// The names in `dir` in byte order, or why it cannot be listed.
Result<std::vector<std::string>> listDirectory(const std::string& dir) {
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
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

// Appends the entries under `rel` (relative to both roots) to `out`.
// `chain` holds the pairs of directories entered on the way down: meeting
// one again means links lead the walk in a circle.
void walkTrees(const std::string& left, const std::string& right,
               const std::string& rel, std::vector<TreeEntry>& out,
               std::vector<std::pair<DirId, DirId>>& chain) {
  const std::pair<DirId, DirId> here{dirId(joinPath(left, rel)),
                                     dirId(joinPath(right, rel))};
  if (here.first != DirId{} &&
      std::find(chain.begin(), chain.end(), here) != chain.end()) {
    out.push_back(
        {.kind = TreeEntryKind::Trouble,
         .msg = joinPath(left, rel) + ": directory loop, not entered"});
    return;
  }
  Result<std::vector<std::string>> l = listDirectory(joinPath(left, rel));
  Result<std::vector<std::string>> r = listDirectory(joinPath(right, rel));
  if (l.err || r.err) {
    for (const auto* e : {&l.err, &r.err}) {
      if (*e) out.push_back({.kind = TreeEntryKind::Trouble, .msg = (*e)->msg});
    }
    return;
  }
  chain.push_back(here);
  const std::vector<std::string>& ln = l.value;
  const std::vector<std::string>& rn = r.value;
  size_t i = 0;
  size_t j = 0;
  while (i < ln.size() || j < rn.size()) {
    if (j == rn.size() || (i < ln.size() && ln[i] < rn[j])) {
      out.push_back(
          {.kind = TreeEntryKind::OnlyLeft, .dir = rel, .name = ln[i++]});
      continue;
    }
    if (i == ln.size() || rn[j] < ln[i]) {
      out.push_back(
          {.kind = TreeEntryKind::OnlyRight, .dir = rel, .name = rn[j++]});
      continue;
    }
    const std::string sub = joinPath(rel, ln[i]);
    const bool dl = isDirectory(joinPath(left, sub));
    const bool dr = isDirectory(joinPath(right, sub));
    if (dl && dr) {
      walkTrees(left, right, sub, out, chain);
    } else {
      const TreeEntryKind k = dl   ? TreeEntryKind::LeftDir
                              : dr ? TreeEntryKind::RightDir
                                   : TreeEntryKind::Pair;
      out.push_back({.kind = k, .dir = rel, .name = ln[i]});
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

std::vector<TreeEntry> pairTrees(const std::string& left,
                                 const std::string& right) {
  std::vector<TreeEntry> out;
  std::vector<std::pair<DirId, DirId>> chain;
  walkTrees(left, right, "", out, chain);
  return out;
}

}  // namespace skein
