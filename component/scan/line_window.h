// SPDX-License-Identifier: MIT
// Whole lines of a line reader's block, taken without copying them: windows of lines, and finding where
// each line ends, for the block scan and its output.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "component/tokenizer/block_classes.h"
#include "component/tokenizer/token_marks.h"
#include "platform/line_reader.h"
#include "platform/processor.h"

namespace quirn::detail {

// The most characters of a window, from the start of the word that holds its first line: as many as
// token marks cover.
inline constexpr std::size_t kWindowChars = TokenMarks::kMaxBlocks * kBlock;

// Whole lines of a block, [begin, end), line ends included.
struct LineWindow {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::int64_t lines = 0;
  std::int64_t textChars = 0;  // the characters of their texts, without the line ends
  std::size_t lastBegin = 0;   // where the last line begins
  std::int64_t lastChars = 0;  // and its text's characters

  // The window without its last line.
  [[nodiscard]] LineWindow WithoutLastLine() const noexcept {
    LineWindow shorter = *this;
    if (lines == 0) return shorter;
    shorter.end = lastBegin;
    --shorter.lines;
    shorter.textChars -= lastChars;
    return shorter;
  }
};

// The lines from `from` on, at most `budget`, that end by `until` and within a window. A line is taken
// only when it ends at a CR or LF and a character follows its line end in the block: so a CR LF is seen
// whole, and the last line of the text, which is never taken, is read line by line; so is a line with a
// NUL. (line_window.cpp)
using LineWindowFinder = LineWindow (*)(const TBlockText& block, std::size_t from, std::int64_t budget,
                                        std::size_t until) noexcept;

// The finder that runs on a processor with `isa`.
LineWindowFinder SelectLineWindowFinder(Isa isa) noexcept;

// The first stop at or after `from`, or `filled` when the rest of the block has none.
inline std::size_t NextStop(const TBlockText& block, std::size_t from) noexcept {
  std::size_t word = from / kBlock;
  const std::size_t words = (block.filled + kBlock - 1) / kBlock;
  std::uint64_t stops = block.stops[word] & ~BitsBelow(from % kBlock);
  while (stops == 0) {
    if (++word >= words) return block.filled;
    stops = block.stops[word];
  }
  return word * kBlock + static_cast<std::size_t>(std::countr_zero(stops));
}

// Where the line that ends at the CR or LF at `stop` is followed by the next: past a CR LF pair whole.
inline std::size_t AfterLineEnd(const TBlockText& block, std::size_t stop) noexcept {
  std::size_t next = stop + 1;
  if (block.text[stop] == '\r' && next < block.filled && block.text[next] == '\n') ++next;
  return next;
}

// The characters of the block that may be read from `position` on: up to the end of the word that holds
// its last character.
inline std::size_t ReadableFrom(const TBlockText& block, std::size_t position) noexcept {
  return (block.filled + kBlock - 1) / kBlock * kBlock - position;
}

// The first character in [from, until) of `text` past ASCII (code 128 or above), or `until`.
inline std::size_t FirstPastAscii(const char* text, std::size_t from, std::size_t until) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  constexpr std::size_t kStep = 32;  // four words a step, which the compiler joins into vectors
  std::size_t at = from;
  for (; at + kStep <= until; at += kStep) {
    std::uint64_t words[kStep / 8];
    std::memcpy(words, text + at, kStep);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
  }
  for (; at < until; ++at)
    if (static_cast<unsigned char>(text[at]) >= 0x80) return at;
  return until;
}

}  // namespace quirn::detail
