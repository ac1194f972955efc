#include "json.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "check.h"
#include "unicode.h"

namespace skein {
namespace {

// Insertion order keeps "type" first in every record, for a reader that
// looks at a line before it parses it.
using Json = nlohmann::ordered_json;

// Records are handed on in blocks of about this size.
constexpr size_t blockBytes = size_t{1} << 20;

// RFC 4648 base64, with padding.
std::string base64(std::string_view s) {
  constexpr std::string_view digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((s.size() + 2) / 3 * 4);
  for (size_t i = 0; i < s.size(); i += 3) {
    const size_t n = std::min<size_t>(3, s.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) {
      v = v << 8 | (k < n ? static_cast<unsigned char>(s[i + k]) : 0U);
    }
    for (size_t k = 0; k < 4; ++k) {
      out += k <= n ? digits[v >> (18 - 6 * k) & 63] : '=';
    }
  }
  return out;
}

// Sets o[key] to `s`, and o[key + "_bytes"] too when `s` is not UTF-8.
void putText(Json& o, const std::string& key, std::string_view s) {
  if (isUtf8(s)) {
    o[key] = std::string(s);
    return;
  }
  o[key] = replaceInvalid(s);
  o[key + "_bytes"] = base64(s);
}

// One record and its line feed appended to `out`. Every text went through
// putText, so the replacement never comes into play; it only keeps a
// record from ever stopping the stream.
void appendRecord(std::string& out, const Json& o) {
  out += o.dump(-1, ' ', false, Json::error_handler_t::replace);
  out += '\n';
}

std::string record(const Json& o) {
  std::string out;
  appendRecord(out, o);
  return out;
}

void spill(std::string& out, const ListingWriter& write) {
  if (out.size() >= blockBytes) {
    write(out);
    out.clear();
  }
}

constexpr std::string_view statusName(int status) {
  return status == 0 ? "same" : status == 1 ? "different" : "trouble";
}

constexpr std::array<std::string_view, checkGroups> groupNames = {
    "brackets",    "chars",          "blocks",
    "end_keyword", "last_statement", "instances"};

// Sets o[key] to the array of `words`, and o[key + "_bytes"] too when one
// of them is not UTF-8: the exact bytes of each such word, null for the
// others.
template <typename Words>
void putTexts(Json& o, const std::string& key, const Words& words) {
  Json text = Json::array();
  Json bytes = Json::array();
  bool raw = false;
  for (std::string_view w : words) {
    if (isUtf8(w)) {
      text.push_back(std::string(w));
      bytes.push_back(nullptr);
    } else {
      text.push_back(replaceInvalid(w));
      bytes.push_back(base64(w));
      raw = true;
    }
  }
  o[key] = std::move(text);
  if (raw) o[key + "_bytes"] = std::move(bytes);
}

// Lines as the normal listing names a side: a range, or the line an empty
// side comes after.
Json linesJson(const SideLines& s) {
  Json o;
  if (s.count == 0) {
    o["after"] = s.first;
  } else {
    o["first"] = s.first;
    o["last"] = s.last;
  }
  o["count"] = s.count;
  return o;
}

Json statementsJson(const UnitRange& r) {
  Json o;
  if (r.end == r.first) {
    o["after"] = r.first;
  } else {
    o["first"] = r.first + 1;
    o["last"] = r.end;
  }
  o["count"] = r.end - r.first;
  return o;
}

// The lines [first, first + count) of f, as the file holds them without
// their line feeds (a carriage return before one stays).
std::vector<std::string_view> linesOf(const File& f, int64_t first,
                                      int64_t count) {
  std::vector<std::string_view> out;
  out.reserve(static_cast<size_t>(count));
  for (int64_t n = first; n < first + count; ++n) out.push_back(rawLine(f, n));
  return out;
}

Json sideJson(const SideLines& lines, const UnitRange& units, const File& f,
              int64_t first, bool text) {
  Json o;
  o["lines"] = linesJson(lines);
  o["statements"] = statementsJson(units);
  if (text) putTexts(o, "text", linesOf(f, first, lines.count));
  return o;
}

// The moves (1-based ids, in first-file order) whose lines meet those of
// each change, ops and moves walked together once.
struct MoveCursor {
  const Moves* moves = nullptr;
  size_t nextA = 0;  // the first move whose first-file lines may still meet
  size_t nextB = 0;  // likewise in byB
};

std::vector<int64_t> movesOf(MoveCursor& m, const Op& op) {
  const std::vector<Move>& all = m.moves->moves;
  const std::vector<int64_t>& byB = m.moves->byB;
  std::vector<int64_t> ids;
  while (m.nextA < all.size() && all[m.nextA].a1 + all[m.nextA].ac <= op.a1) {
    ++m.nextA;
  }
  for (size_t k = m.nextA; k < all.size() && all[k].a1 < op.a1 + op.ac; ++k) {
    if (op.ac > 0) ids.push_back(static_cast<int64_t>(k) + 1);
  }
  const auto moveB = [&](size_t k) -> const Move& {
    return all[static_cast<size_t>(byB[k])];
  };
  while (m.nextB < byB.size() &&
         moveB(m.nextB).b1 + moveB(m.nextB).bc <= op.b1) {
    ++m.nextB;
  }
  for (size_t k = m.nextB; k < byB.size() && moveB(k).b1 < op.b1 + op.bc; ++k) {
    if (op.bc > 0) ids.push_back(byB[k] + 1);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

Json fileJson(const JsonPair& p) {
  Json o;
  o["type"] = "file";
  Json left;
  putText(left, "path", p.left);
  putText(left, "label", p.labelLeft);
  Json right;
  putText(right, "path", p.right);
  putText(right, "label", p.labelRight);
  o["left"] = std::move(left);
  o["right"] = std::move(right);
  o["status"] = statusName(p.status);
  o["binary"] = p.binary;
  if (p.c != nullptr) {
    if (p.counted) {
      o["units"] = p.c->textMode ? "lines" : "statements";
      o["statements"] = {{"left", std::ssize(p.c->ua)},
                         {"right", std::ssize(p.c->ub)}};
    }
    o["changes"] = std::ssize(p.c->ops);
    if (p.moves) o["moves"] = std::ssize(p.c->moves.moves);
  }
  return o;
}

}  // namespace

std::string jsonHeader(const Config& cfg, const CompareOptions& used) {
  Json o;
  o["type"] = "header";
  o["schema"] = jsonSchemaVersion;
  o["skein"] = version;
  putTexts(o, "arguments", cfg.options);
  Json opt;
  opt["ignore_case"] = cfg.ignoreCase;
  opt["show_comments"] = cfg.showComments;
  opt["ignore_order"] = cfg.ignoreOrder;
  opt["moves"] = used.moves;
  opt["text"] = cfg.text;
  opt["plain"] = cfg.plain;
  opt["rtl"] = cfg.rtl;
  opt["content_cuts"] = cutsByContent(used.scan);
  putTexts(opt, "pragmas", cfg.pragmas);
  opt["checks"] = !cfg.noCheck;
  opt["check_only"] = cfg.checkOnly;
  opt["strict"] = cfg.strict;
  opt["fallback"] = !cfg.noFallback;
  opt["brief"] = cfg.brief;
  opt["report_identical"] = cfg.reportSame;
  opt["recursive"] = cfg.recursive;
  opt["new_file"] = cfg.newFile;
  putTexts(opt, "excludes", cfg.excludes);
  putTexts(opt, "exclude_files", cfg.excludeFiles);
  putTexts(opt, "verilog_exts", cfg.verilogExts);
  putTexts(opt, "labels", cfg.labels);
  opt["json_text"] = cfg.jsonText;
  o["options"] = std::move(opt);
  putText(o, "left", cfg.left);
  putText(o, "right", cfg.right);
  return record(o);
}

void writeJsonPair(const JsonPair& p, JsonTally& tally,
                   const ListingWriter& write) {
  std::string out;
  appendRecord(out, fileJson(p));
  ++tally.files;
  if (p.status == 1) ++tally.different;
  if (p.c != nullptr) {
    MoveCursor cursor{.moves = &p.c->moves};
    for (const Op& op : p.c->ops) {
      spill(out, write);
      const ChangeLines lines = changeLines(op);
      Json o;
      o["type"] = "change";
      o["kind"] = op.kind == OpKind::Add      ? "add"
                  : op.kind == OpKind::Delete ? "delete"
                                              : "change";
      o["left"] = sideJson(lines.a, op.unitsA, *p.a, op.a1, p.text);
      o["right"] = sideJson(lines.b, op.unitsB, *p.b, op.b1, p.text);
      o["narrowed"] = op.narrowed;
      if (p.moves) o["moves"] = movesOf(cursor, op);
      appendRecord(out, o);
    }
    tally.changes += std::ssize(p.c->ops);
    int64_t id = 0;
    for (const Move& m : p.c->moves.moves) {
      spill(out, write);
      Json o;
      o["type"] = "move";
      o["id"] = ++id;
      o["from"] = linesJson({m.a1, m.a1 + m.ac - 1, m.ac});
      o["to"] = linesJson({m.b1, m.b1 + m.bc - 1, m.bc});
      o["statements"] = m.units;
      appendRecord(out, o);
    }
    tally.moves += std::ssize(p.c->moves.moves);
  }
  write(out);
}

void writeJsonFindings(const File& f, const Scan& s, const ScanOptions& opt,
                       JsonTally& tally, const ListingWriter& write) {
  std::string out;
  int64_t n = 0;
  visitFindings(f, s, opt, [&](const Issue& i) {
    Json o;
    o["type"] = "finding";
    putText(o, "path", f.path);
    o["line"] = i.line;
    putText(o, "message", findingMessage(i, f.src, opt));
    o["group"] = groupNames[groupIndex(checkGroup(i.kind))];
    appendRecord(out, o);
    ++n;
    spill(out, write);
  });
  tally.findings += n;
  if (!out.empty()) write(out);
}

std::string jsonOnly(std::string_view dir, std::string_view name, bool left,
                     JsonTally& tally) {
  ++tally.only;
  Json o;
  o["type"] = "only";
  o["side"] = left ? "left" : "right";
  putText(o, "dir", dir);
  putText(o, "name", name);
  return record(o);
}

std::string jsonMismatch(std::string_view left, std::string_view right,
                         bool leftDir, JsonTally& tally) {
  ++tally.mismatches;
  Json o;
  o["type"] = "mismatch";
  putText(o, "left", left);
  putText(o, "right", right);
  o["directory"] = leftDir ? "left" : "right";
  return record(o);
}

std::string jsonError(std::string_view msg, JsonTally& tally) {
  ++tally.errors;
  Json o;
  o["type"] = "error";
  putText(o, "message", msg);
  return record(o);
}

std::string jsonSummary(const JsonTally& tally, int status) {
  Json o;
  o["type"] = "summary";
  o["files"] = tally.files.load();
  o["different"] = tally.different.load();
  o["only"] = tally.only.load();
  o["mismatches"] = tally.mismatches.load();
  o["changes"] = tally.changes.load();
  o["moves"] = tally.moves.load();
  o["findings"] = tally.findings.load();
  o["errors"] = tally.errors.load();
  o["exit_status"] = status;
  return record(o);
}

}  // namespace skein
