// Which words of a changed line differ from the line it pairs with, so that
// a coloured listing can mark them. A line is cut into words: runs of
// letters, digits, '_' and '$' (one name or number, so "u_fifo_17" against
// "u_fifo_18" is one changed word, not one changed digit), escaped names
// ('\' up to white space), runs of white space, and any other character on
// its own. Two lines are compared word for word; white space never counts
// as a change. Listings decide which lines pair and how the words look.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace skein {

// Bytes [first, end) of a line.
struct WordSpan {
  int64_t first = 0;
  int64_t end = 0;
};

// The changed stretches of each line of a pair, ascending and apart.
struct WordDiff {
  std::vector<WordSpan> a{};
  std::vector<WordSpan> b{};
};

// Lines longer than this get no spans: their words are not even cut, so a
// huge line costs nothing more than printing it.
inline constexpr int64_t maxWordLine = int64_t{1} << 20;

// Words that the common prefix and suffix leave on both sides are compared
// by a longest common subsequence only while the product of their counts
// stays within this, and within wordCellsPerByte for each byte of the two
// lines; past it the words between prefix and suffix are all taken as
// changed. So a pair costs at most a few steps for each of its bytes, and
// the words of a listing are found in time linear in the listing.
inline constexpr int64_t maxWordCells = int64_t{1} << 12;
inline constexpr int64_t wordCellsPerByte = 4;

// The changed words of `a` and `b`: the words of each that are not in a
// longest common subsequence of the two lines' words (white space left
// out of both), each stretch of changed words with only white space
// between them as one span, which starts and ends at a word. No spans at
// all when the lines have the same words, when they have no word in common
// (nothing there to tell apart: the whole line is the change), or when
// either is longer than maxWordLine. Spans never cut a UTF-8 character (an
// invalid byte is a character of its own). Linear in the lines' bytes
// beyond the bounded comparison.
WordDiff changedWords(std::string_view a, std::string_view b);

}  // namespace skein
