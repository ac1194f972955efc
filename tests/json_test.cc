/*
 * Checks the JSON lines written for a compared pair of files by parsing them back and looking at
 * fields, so key order and spacing do not matter. Both tests go through one helper that collects
 * the writer's output and splits it into records. One test covers paths that are not valid UTF-8,
 * the other a counted comparison with one deletion and its text.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "file.h"

namespace skein {
namespace {

using namespace std::literals;

// The records writeJsonPair makes, parsed.
std::vector<nlohmann::json> pairRecords(const JsonPair& p) {
  JsonTally tally;
  std::string out;
  writeJsonPair(p, tally, [&out](std::string_view s) { out += s; });
  std::vector<nlohmann::json> records;
  // Each record must end in a line feed, because the next one is taken to start one past it.
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    records.push_back(nlohmann::json::parse(out.substr(at, end - at)));
    at = end + 1;
  }
  return records;
}

TEST(Json, TextThatIsNotUtf8KeepsItsBytes) {
  struct Case {
    std::string_view path;
    std::string_view shown;  // invalid bytes as U+FFFD
    std::string_view bytes;  // base64, empty when none is due
  };
  // The base64 covers the whole path, not just its bad bytes: 61 FF gives "Yf8=". An encoded
  // surrogate, ED A0 80, is invalid at every byte and so shows three U+FFFD.
  const Case cases[] = {
      {"", "", ""},
      {"a.v", "a.v", ""},
      {"\xC3\xA9.v", "\xC3\xA9.v", ""},  // valid: no second field
      {"a\xFF", "a\xEF\xBF\xBD", "Yf8="},
      {"ab\xFF", "ab\xEF\xBF\xBD", "YWL/"},
      {"\xFF", "\xEF\xBF\xBD", "/w=="},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "7aCA"},
      {"n\0ul"sv, "n\0ul"sv, ""},  // NUL is valid, escaped by JSON
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.path)));
    const std::vector<nlohmann::json> r =
        pairRecords({.left = c.path, .right = "b", .status = 2});
    ASSERT_EQ(r.size(), 1U);
    const nlohmann::json& left = r[0]["left"];
    EXPECT_EQ(left["path"].get<std::string>(), c.shown);
    EXPECT_EQ(left.contains("path_bytes"), !c.bytes.empty());
    if (!c.bytes.empty()) {
      EXPECT_EQ(left["path_bytes"].get<std::string>(), c.bytes);
    }
    EXPECT_EQ(r[0]["status"], "trouble");
  }
}

TEST(Json, ChangeLinesAndTheirText) {
  File a;
  File b;
  setText(a, "x;\ny;\r\n\xFFz;");
  setText(b, "x;\n");
  Comparison c;
  c.ua.resize(3);
  c.ub.resize(1);
  // Lines are a 1-based start and a count, so 2 and 2 give first 2, last 3. Units are 0-based and
  // half-open: {1, 3} becomes statements 2 to 3. An empty range reports the position before it, so
  // b1 = 2 with no lines gives after 1.
  c.ops = {{.kind = OpKind::Delete,
            .a1 = 2,
            .ac = 2,
            .b1 = 2,
            .bc = 0,
            .unitsA = {1, 3},
            .unitsB = {1, 1}}};
  const std::vector<nlohmann::json> r = pairRecords(
      {.status = 1, .a = &a, .b = &b, .c = &c, .counted = true, .text = true});
  // The first record describes the pair, the second its only change.
  ASSERT_EQ(r.size(), 2U);
  EXPECT_EQ(r[0]["statements"], nlohmann::json({{"left", 3}, {"right", 1}}));
  const nlohmann::json& ch = r[1];
  EXPECT_EQ(ch["kind"], "delete");
  EXPECT_EQ(ch["left"]["lines"],
            nlohmann::json({{"first", 2}, {"last", 3}, {"count", 2}}));
  EXPECT_EQ(ch["left"]["statements"],
            nlohmann::json({{"first", 2}, {"last", 3}, {"count", 2}}));
  EXPECT_EQ(ch["right"]["lines"], nlohmann::json({{"after", 1}, {"count", 0}}));
  EXPECT_EQ(ch["right"]["statements"],
            nlohmann::json({{"after", 1}, {"count", 0}}));
  // The carriage return stays, as the file holds the line; the last line's
  // invalid byte is kept in text_bytes, the valid line's entry is null.
  EXPECT_EQ(ch["left"]["text"], nlohmann::json({"y;\r", "\xEF\xBF\xBDz;"}));
  EXPECT_EQ(ch["left"]["text_bytes"], nlohmann::json({nullptr, "/3o7"}));
  EXPECT_FALSE(ch["right"].contains("text_bytes"));
  EXPECT_FALSE(ch.contains("moves"));
}

}  // namespace
}  // namespace skein
