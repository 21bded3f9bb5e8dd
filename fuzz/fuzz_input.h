// SPDX-License-Identifier: MIT
// Reading a fuzz target's input as settings at its front and text after them: single bytes and fields
// that end at a line feed, so that seeds are written by hand and stay readable; repeat codes in the text
// stand for long runs of a short pattern.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace quirn::fuzz {

// Repeat codes, so that a short input can fill a line, a short string or a read block to its bound:
//   ESC 'r' L C0 C1 P   gives C0 + 256 * C1 characters: the pattern P repeated, the last copy cut;
//   ESC 'l' L D P       repeats P until the current line (what follows the last CR or LF so far) holds
//                       `lineBound` + D characters, D a signed byte; nothing when it already holds as many.
// P is the next 1 + L % 16 bytes (fewer at the end of the input). Any other ESC, and a code whose head is
// cut off by the end of the input, stand for themselves, so inputs without "ESC r" or "ESC l" read as
// they always did. Coverage does not grow as a run nears its bound, so mutation alone seldom builds one.
inline constexpr char kRepeatEscape = '\x1b';
inline constexpr char kRepeatCount = 'r';
inline constexpr char kRepeatToLine = 'l';
inline constexpr std::size_t kMaxRepeatPattern = 16;

// The bytes of a code before its pattern.
constexpr std::size_t RepeatHeadLength(char kind) noexcept {
  return kind == kRepeatCount ? 5 : 4;
}

class RepeatExpander {
 public:
  // The expansion stops at `budget` characters, which keeps one run's time bounded.
  RepeatExpander(std::size_t lineBound, std::size_t budget) : lineBound_(lineBound), budget_(budget) {}

  // Whether a repeat code starts at text[i].
  static bool IsCode(std::string_view text, std::size_t i) {
    if (text[i] != kRepeatEscape || text.size() - i < 2) return false;
    char kind = text[i + 1];
    return (kind == kRepeatCount || kind == kRepeatToLine) && text.size() - i >= RepeatHeadLength(kind);
  }

  std::string Expand(std::string_view text) {
    out_.clear();
    lineLength_ = 0;
    for (std::size_t i = 0; i < text.size() && out_.size() < budget_;) {
      if (IsCode(text, i)) {
        i += ExpandCode(text.substr(i));
        continue;
      }
      std::size_t end = std::min(text.find(kRepeatEscape, i + 1), text.size());
      AppendLiteral(text.substr(i, end - i));
      i = end;
    }
    return std::move(out_);
  }

 private:
  // Whole pieces at a time: the fuzz targets are instrumented, so a loop per character costs more than
  // the code under test.
  void AppendLiteral(std::string_view piece) {
    piece = piece.substr(0, budget_ - out_.size());
    out_.append(piece);
    std::size_t lineEnd = piece.find_last_of("\r\n");
    lineLength_ = lineEnd == std::string_view::npos ? lineLength_ + piece.size() : piece.size() - lineEnd - 1;
  }

  // Returns the number of bytes of the code.
  std::size_t ExpandCode(std::string_view code) {
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(code[at]); };
    std::size_t head = RepeatHeadLength(code[1]);
    std::string_view pattern = code.substr(head, 1 + byte(2) % kMaxRepeatPattern);
    std::size_t count = 0;
    if (code[1] == kRepeatCount) {
      count = byte(3) | static_cast<std::size_t>(byte(4)) << 8;
    } else {
      auto delta = static_cast<std::int8_t>(byte(3));
      auto wanted = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(lineBound_) + delta);
      count = wanted > lineLength_ ? wanted - lineLength_ : 0;
    }
    if (!pattern.empty()) AppendRepeated(pattern, std::min(count, budget_ - out_.size()));
    return head + pattern.size();
  }

  // The run is doubled in place, in room reserved first, so that it is never read from freed storage.
  void AppendRepeated(std::string_view pattern, std::size_t count) {
    const std::size_t start = out_.size();
    out_.reserve(start + count);
    out_.append(pattern.substr(0, count));
    while (out_.size() - start < count) {
      std::size_t made = out_.size() - start;
      out_.append(out_, start, std::min(made, count - made));
    }
    // The current line starts after the run's last CR or LF, which lies in its last copy of the pattern.
    for (std::size_t back = 0; back < std::min(count, pattern.size()); ++back) {
      char c = out_[out_.size() - 1 - back];
      if (c == '\r' || c == '\n') {
        lineLength_ = back;
        return;
      }
    }
    lineLength_ += count;
  }

  std::size_t lineBound_;
  std::size_t budget_;
  std::string out_;
  std::size_t lineLength_ = 0;
};

class InputCursor {
 public:
  InputCursor(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}
  InputCursor(const InputCursor&) = delete;  // rest_ may point into expanded_
  InputCursor& operator=(const InputCursor&) = delete;

  // The next byte, 0 when the input is used up.
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }
  // The text up to the next line feed (which is passed over), or all that is left.
  std::string_view Field() {
    std::size_t end = rest_.find('\n');
    std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return field;
  }
  // From here on the cursor reads the rest with its repeat codes expanded.
  void ExpandRepeats(std::size_t lineBound, std::size_t budget) {
    expanded_ = RepeatExpander(lineBound, budget).Expand(rest_);
    rest_ = expanded_;
  }
  [[nodiscard]] bool Empty() const noexcept { return rest_.empty(); }
  [[nodiscard]] std::string_view Rest() const noexcept { return rest_; }

 private:
  std::string_view rest_;
  std::string expanded_;
};

// Ends the run as a finding: libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

}  // namespace quirn::fuzz
