// The --json stream: instead of a listing, one JSON object a line (JSON
// Lines), each with its "type": a header first, then for each pair its
// findings, its file record and its change and move records (for a
// recursive comparison also the entries on one side only, the directories
// that meet files and the errors, in walk order), and a summary last, so
// that a reader can tell a stream that was cut short. The records are made
// here as text; the driver writes them where the listing would have gone.
// schema/skein-json.schema.json describes every record; within a major
// schema version fields are only ever added.
//
// Lines and statements count from 1. A text that is not valid UTF-8 (a
// path, a label, a line) is given twice: its field holds it with each
// invalid byte as U+FFFD, and a field of the same name and "_bytes" holds
// its exact bytes in base64 (for the lines of a change, one entry a line,
// null where a line is valid), so nothing is lost and no input stops the
// stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "args.h"
#include "compare.h"
#include "file.h"
#include "format.h"
#include "verilog.h"

namespace skein {

inline constexpr std::string_view jsonSchemaVersion = "1.0";

// What the summary counts, added to by every record made; the workers of
// a recursive comparison share one.
struct JsonTally {
  std::atomic<int64_t> files{0};
  std::atomic<int64_t> different{0};  // files with status "different"
  std::atomic<int64_t> only{0};
  std::atomic<int64_t> mismatches{0};
  std::atomic<int64_t> changes{0};
  std::atomic<int64_t> moves{0};
  std::atomic<int64_t> findings{0};
  std::atomic<int64_t> errors{0};
};

// The header record: schema and skein versions and the options in effect
// (as typed, and as read), with its line feed. The command line is written
// as `cfg` holds it, but what one option makes of another (moves are not
// sought under --ignore-order, --rtl cuts by content) as `used`, the
// comparison's options made from it, says.
std::string jsonHeader(const Config& cfg, const CompareOptions& used);

// One pair as the driver ended it. `status` is the pair's exit status (0
// same, 1 different, 2 trouble, whose message has its own error record).
// Without `c` (the pair was not compared: trouble, binary, --check or
// --strict) the record has no statement counts and no changes follow.
struct JsonPair {
  std::string_view left{};  // the paths compared
  std::string_view right{};
  std::string_view labelLeft{};
  std::string_view labelRight{};
  int status = 0;
  bool binary = false;
  const File* a = nullptr;  // with `c`: the files compared
  const File* b = nullptr;
  const Comparison* c = nullptr;  // units counted when `counted`
  bool counted = false;           // false when the bytes were the same
  bool moves = false;             // moves were sought: changes name theirs
  bool text = false;              // --json-text
};

// The file record of `p`, then (with p.c) one change record for each
// change, ranged exactly as the normal listing's change lines are (see
// changeLines), and one move record for each move, handed to `write` in
// blocks of about a MiB. Linear in the changes and moves, plus the bytes
// of the changed lines under p.text.
void writeJsonPair(const JsonPair& p, JsonTally& tally,
                   const ListingWriter& write);

// One finding record for each finding of `s`, the scan of `f` under `opt`,
// in the order they are reported on standard error, handed to `write` in
// blocks.
void writeJsonFindings(const File& f, const Scan& s, const ScanOptions& opt,
                       JsonTally& tally, const ListingWriter& write);

// An entry of a recursive walk on one side only: `name` in the directory
// `dir` of the first (`left`) or second tree.
std::string jsonOnly(std::string_view dir, std::string_view name, bool left,
                     JsonTally& tally);

// A directory of one tree that is a file in the other: `leftDir` says
// which side is the directory.
std::string jsonMismatch(std::string_view left, std::string_view right,
                         bool leftDir, JsonTally& tally);

// Trouble that ended a pair or an entry: the message written to standard
// error, without "skein: ".
std::string jsonError(std::string_view msg, JsonTally& tally);

// The summary record: what `tally` counted and the run's exit status.
std::string jsonSummary(const JsonTally& tally, int status);

}  // namespace skein
