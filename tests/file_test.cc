#include "file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace skein {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;

using Lines = std::vector<std::string_view>;

Lines linesOf(const File& f) {
  Lines out;
  for (int64_t k = 1; k <= lineCount(f); ++k) out.push_back(lineText(f, k));
  return out;
}

struct LineCase {
  std::string src;
  Lines want;
};

std::vector<LineCase> lineCases() {
  return {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      // A lone carriage return stays in its line, also at the very end.
      {"a\rb\n", {"a\rb"}},
      {"a\r", {"a\r"}},
      // Only the carriage return right before the line feed goes.
      {"a\r\r\n", {"a\r"}},
      {"x\0y\nz"s, {"x\0y"sv, "z"}},
      // Long enough for the line feeds to fall in several eight-byte words.
      {"0123456\n01234567\n\n\n012345678901234567890\nz",
       {"0123456", "01234567", "", "", "012345678901234567890", "z"}},
  };
}

TEST(File, Lines) {
  for (const LineCase& c : lineCases()) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    File f;
    setText(f, c.src);
    EXPECT_EQ(lineCount(f), std::ssize(c.want));
    EXPECT_EQ(linesOf(f), c.want);
  }
}

// Every byte lies on the line that the line feeds before it say, a line
// feed on the line it ends, and each line starts after the line feed that
// ends the line before.
TEST(File, LineStartAndLineAt) {
  for (const LineCase& c : lineCases()) {
    SCOPED_TRACE(testing::PrintToString(c.src));
    File f;
    setText(f, c.src);
    const std::string_view s = f.src;
    for (int64_t off = 0; off < std::ssize(s); ++off) {
      SCOPED_TRACE(off);
      EXPECT_EQ(lineAt(f, off),
                1 + std::count(s.begin(), s.begin() + off, '\n'));
    }
    int64_t start = 0;
    for (int64_t k = 1; k <= lineCount(f); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(lineStart(f, k), start);
      EXPECT_EQ(lineText(f, k).data(), s.data() + start);
      start =
          static_cast<int64_t>(s.find('\n', static_cast<size_t>(start))) + 1;
    }
  }
}

struct TempDir {
  fs::path path =
      fs::temp_directory_path() / ("skein_file_" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

TEST(File, LoadFileErrors) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string want;
  };
  const std::vector<Case> cases = {
      {(dir.path / "missing.v").string(),
       "open " + (dir.path / "missing.v").string() +
           ": no such file or directory"},
      {"", "open : no such file or directory"},
      {dir.path.string(), "read " + dir.path.string() + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    File f;
    std::optional<Error> err = loadFile(c.path, f);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->msg, c.want);
  }
}

// The bytes come in exactly as stored, whatever they hold: loading neither
// lexes nor fails on text that would not scan.
TEST(File, LoadFileFillsEveryField) {
  TempDir dir;
  const std::string path = (dir.path / "m.v").string();
  const std::string bytes = "MODULE m;\r\n  \"open\0\xFF // Note\r\nendmodule"s;
  std::ofstream(path, std::ios::binary) << bytes;
  File f;
  ASSERT_FALSE(loadFile(path, f).has_value());
  EXPECT_EQ(f.path, path);
  EXPECT_EQ(f.src, bytes);
  EXPECT_EQ(f.lineEnds, (std::vector<int64_t>{10, 29, 39}));
  EXPECT_EQ(linesOf(f),
            (Lines{"MODULE m;", "  \"open\0\xFF // Note"sv, "endmodule"}));
  // Lines view the bytes as read.
  EXPECT_EQ(lineText(f, 1).data(), f.src.data());
}

// A regular file (of mapBytes or more) is mapped and anything else read,
// with the same result; resting the pages of either leaves every byte where
// it was.
TEST(File, MappedAndReadInputsAgree) {
  TempDir dir;
  const std::string path = (dir.path / "n.v").string();
  std::string bytes;
  int64_t lines = 0;
  for (; std::ssize(bytes) < mapBytes; ++lines) {
    bytes += "  INVX1 U" + std::to_string(lines) + " ( .A(n1), .Y(n2) );\n";
  }
  bytes += "endmodule";  // no final line feed
  std::ofstream(path, std::ios::binary) << bytes;
  File mapped;
  ASSERT_FALSE(loadFile(path, mapped).has_value());
  EXPECT_NE(mapped.mapping.addr, nullptr);
  File piped;
  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
  ASSERT_FALSE(loadFile(fifo, piped).has_value());
  writer.join();
  EXPECT_EQ(piped.mapping.addr, nullptr);
  for (File* f : {&mapped, &piped}) {
    restPages(*f);
    EXPECT_EQ(f->src, bytes);
    EXPECT_EQ(lineCount(*f), lines + 1);
    EXPECT_EQ(lineText(*f, lines + 1), "endmodule");
    EXPECT_TRUE(lacksLineFeed(*f, lines + 1));
  }
  // An empty file has nothing to map, and no lines.
  const std::string empty = (dir.path / "e.v").string();
  std::ofstream(empty, std::ios::binary).flush();
  File e;
  ASSERT_FALSE(loadFile(empty, e).has_value());
  EXPECT_EQ(e.src, "");
  EXPECT_EQ(lineCount(e), 0);
}

// Files below mapBytes are read, the rest mapped; either way the bytes
// are the file's, and an index left for later is the one loading builds.
TEST(File, LoadLaterIndexesTheSame) {
  TempDir dir;
  struct Case {
    std::string name;
    int64_t size;
    bool mapped;
    bool shortLines = false;
  };
  const Case cases[] = {
      {"small", 100, false},
      {"one below the bound", mapBytes - 1, false},
      {"at the bound", mapBytes, true},
      {"twice the bound", 2 * mapBytes, true},
      // Lines of two bytes: more than a mapped file's first room holds.
      {"short lines", 2 * mapBytes, true, true},
      // Two large files are indexed in pieces of a few MiB on every core:
      // a line feed at a piece's last byte, and a last piece cut short.
      {"pieces", 9 * mapBytes + 5, true},
      {"pieces, short lines", 12 * mapBytes + 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (int64_t k = 0; std::ssize(bytes) < c.size; ++k) {
      bytes += c.shortLines ? "a\n" : "  wire w" + std::to_string(k) + ";\r\n";
    }
    bytes.resize(static_cast<size_t>(c.size));  // may cut the last line
    std::vector<int64_t> want;
    for (int64_t k = 0; k < std::ssize(bytes); ++k) {
      if (bytes[k] == '\n') want.push_back(k);
    }
    if (bytes.back() != '\n') want.push_back(std::ssize(bytes));
    const std::string path = (dir.path / (c.name + ".v")).string();
    std::ofstream(path, std::ios::binary) << bytes;
    File now;
    ASSERT_FALSE(loadFile(path, now).has_value());
    EXPECT_EQ(now.lineEnds, want);
    File later;
    ASSERT_FALSE(loadFile(path, later, LineIndex::Later).has_value());
    EXPECT_EQ(later.mapping.addr != nullptr, c.mapped);
    EXPECT_EQ(later.src, bytes);
    EXPECT_TRUE(later.lineEnds.empty());
    File other;
    ASSERT_FALSE(loadFile(path, other, LineIndex::Later).has_value());
    indexLines(later, other);
    EXPECT_EQ(later.lineEnds, now.lineEnds);
    EXPECT_EQ(other.lineEnds, now.lineEnds);
    indexLines(later);  // once is enough
    EXPECT_EQ(later.lineEnds, now.lineEnds);
  }
}

}  // namespace
}  // namespace skein
