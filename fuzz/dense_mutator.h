// SPDX-License-Identifier: MIT
// The fuzz targets' custom mutator: beside libFuzzer's own mutations it writes and retunes repeat codes
// (fuzz/fuzz_input.h) whose patterns are made of the input's own quote characters and separators, of
// characters whose case partner differs in length, or of the target's own short patterns, so that lines,
// short strings and read blocks get filled up to their bounds, and just past them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace quirn::fuzz {

// What the mutator knows of a target's input.
struct DenseShape {
  std::size_t fixedBytes = 0;            // the bytes before the text, which the repeat codes leave alone
  int separatorField = -1;               // the text's leading field that holds the separators, -1 when none
  int quoteField = -1;                   // likewise the quote characters
  std::size_t lineBound = 0;             // what the target passes to ExpandRepeats; 0 when it has no lines
  std::span<const std::size_t> lengths;  // bounds worth hitting, and a character or two either side
  std::span<const std::string_view> patterns;  // the target's own short patterns
};

// UTF-8 characters whose case partner is longer (ɐ, ʞ up; Ⱥ, Ⱦ down) or shorter (ı, ſ, ⱥ up; K as the
// Kelvin sign down) than they are, so that a converted line grows past its room or shrinks.
inline constexpr std::string_view kCaseChangers[] = {"\xc9\x90", "\xca\x9e", "\xc8\xba",     "\xc8\xbe",
                                                     "\xc4\xb1", "\xc5\xbf", "\xe2\xb1\xa5", "\xe2\x84\xaa"};

// Templates of dense runs: q and Q stand for quote characters of the input, s for a separator, x for a
// character that is neither, c for a character of kCaseChangers.
inline constexpr std::string_view kDenseTemplates[] = {"qqx", "xqq", "qq",  "qQ",  "qQx", "qx", "qxQ",
                                                       "qs",  "sq",  "qsx", "sx",  "xs",  "x",  "ss",
                                                       "qqc", "c",   "cs",  "qcq", "sc"};

class DenseMutator {
 public:
  DenseMutator(const DenseShape& shape, unsigned seed) : shape_(shape), random_(seed) {}

  std::size_t Mutate(std::uint8_t* data, std::size_t size, std::size_t maxSize) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t mutated = 0;
    switch (Below(8)) {
      case 0:
      case 1:
        mutated = Insert(data, size, maxSize, input);
        break;
      case 2:
        mutated = Retune(data, size, maxSize, input);
        break;
      default:
        break;
    }
    return mutated != 0 ? mutated : LLVMFuzzerMutate(data, size, maxSize);
  }

 private:
  std::size_t Below(std::size_t bound) { return bound == 0 ? 0 : random_() % bound; }
  template <typename T>
  const T& PickFrom(std::span<const T> items) {
    return items[Below(items.size())];
  }
  char PickChar(std::string_view set) { return set[Below(set.size())]; }

  [[nodiscard]] std::size_t TextStart(std::string_view input) const {
    return std::min(shape_.fixedBytes, input.size());
  }

  // The index-th field of the text (up to a line feed), empty when the text has none.
  [[nodiscard]] std::string_view TextField(std::string_view input, int index) const {
    if (index < 0) return {};
    std::string_view rest = input.substr(TextStart(input));
    for (int i = 0; i < index; ++i) {
      std::size_t end = rest.find('\n');
      if (end == std::string_view::npos) return {};
      rest.remove_prefix(end + 1);
    }
    return rest.substr(0, rest.find('\n'));
  }

  // A short pattern for a repeat code, built from what this input uses.
  std::string PickPattern(std::string_view input) {
    std::string_view quotes = TextField(input, shape_.quoteField);
    std::string_view separators = TextField(input, shape_.separatorField);
    if (quotes.empty()) quotes = "\"'";
    if (separators.empty()) separators = " ";
    std::size_t kind = Below(10);
    if (kind < 2 && !shape_.patterns.empty()) return std::string(PickFrom(shape_.patterns));
    if (kind < 4) return Slice(input);
    std::string pattern;
    for (char slot : PickFrom(std::span<const std::string_view>(kDenseTemplates))) {
      if (slot == 'q' || slot == 'Q')
        pattern += PickChar(quotes);
      else if (slot == 's')
        pattern += PickChar(separators);
      else if (slot == 'c')
        pattern += PickFrom(std::span<const std::string_view>(kCaseChangers));
      else
        pattern += Filler(quotes, separators);
    }
    return pattern.substr(0, kMaxRepeatPattern);
  }

  // A letter that is neither a quote character nor a separator, where one is left.
  static char Filler(std::string_view quotes, std::string_view separators) {
    for (char c : std::string_view("xyzaXY09"))
      if (quotes.find(c) == std::string_view::npos && separators.find(c) == std::string_view::npos) return c;
    return 'x';
  }

  // A few bytes of the text as they stand.
  std::string Slice(std::string_view input) {
    std::string_view text = input.substr(TextStart(input));
    if (text.empty()) return "x";
    std::size_t from = Below(text.size());
    return std::string(text.substr(from, 1 + Below(kMaxRepeatPattern)));
  }

  // A count of characters near one of the target's bounds, or anywhere up to a little past the largest.
  std::size_t PickCount() {
    std::size_t bound = PickFrom(shape_.lengths);
    std::size_t kind = Below(8);
    std::size_t count = bound;
    if (kind < 5)
      count = bound + Below(5) - std::min<std::size_t>(bound, 2);
    else if (kind < 6)
      count = bound + Below(129) - std::min<std::size_t>(bound, 64);
    else
      count = 1 + Below(*std::max_element(shape_.lengths.begin(), shape_.lengths.end()) + 256);
    return std::min<std::size_t>(count, 0xffff);
  }

  // A line's length off its bound: mostly by up to two characters, now and then by up to 128.
  std::uint8_t PickLineDelta() {
    int delta = Below(4) != 0 ? static_cast<int>(Below(5)) - 2 : static_cast<int>(Below(256));
    return static_cast<std::uint8_t>(delta);
  }

  // Sets the count, or the line's length, of the code whose head starts at `head`.
  void WriteCount(char* head) {
    if (head[1] == kRepeatToLine) {
      head[3] = static_cast<char>(PickLineDelta());
      return;
    }
    std::size_t count = PickCount();
    head[3] = static_cast<char>(count & 0xff);
    head[4] = static_cast<char>(count >> 8);
  }

  std::string MakeCode(std::string_view input) {
    std::string pattern = PickPattern(input);
    char kind = shape_.lineBound != 0 && Below(3) == 0 ? kRepeatToLine : kRepeatCount;
    std::string code(RepeatHeadLength(kind), '\0');
    code[0] = kRepeatEscape;
    code[1] = kind;
    code[2] = static_cast<char>(pattern.size() - 1);
    WriteCount(code.data());
    return code + pattern;
  }

  // Half the time at the start of a line, where a run makes the whole line.
  std::size_t PickPosition(std::string_view input) {
    std::size_t start = TextStart(input);
    if (Below(2) == 0) return start + Below(input.size() - start + 1);
    std::vector<std::size_t> lineStarts{start};
    for (std::size_t i = start; i < input.size(); ++i)
      if (input[i] == '\n' || input[i] == '\r') lineStarts.push_back(i + 1);
    return PickFrom(std::span<const std::size_t>(lineStarts));
  }

  std::size_t Insert(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::string_view input) {
    std::size_t at = PickPosition(input);
    return Replace(data, size, maxSize, at, 0, MakeCode(input));
  }

  // Puts `code` in place of the `length` bytes at `at`; 0 when the result would not fit.
  static std::size_t Replace(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::size_t at,
                             std::size_t length, std::string_view code) {
    if (size - length + code.size() > maxSize) return 0;
    std::memmove(data + at + code.size(), data + at + length, size - at - length);
    std::memcpy(data + at, code.data(), code.size());
    return size - length + code.size();
  }

  // Changes a code that the input has: its count by one, its count afresh, one of its pattern's
  // characters, or the whole code.
  std::size_t Retune(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::string_view input) {
    std::vector<std::size_t> codes;
    for (std::size_t i = TextStart(input); i < input.size(); ++i)
      if (RepeatExpander::IsCode(input, i)) codes.push_back(i);
    if (codes.empty()) return Insert(data, size, maxSize, input);
    std::size_t at = PickFrom(std::span<const std::size_t>(codes));
    auto* head = reinterpret_cast<char*>(data + at);
    std::size_t headLength = RepeatHeadLength(head[1]);
    std::size_t patternLength = std::min<std::size_t>(
        1 + static_cast<std::uint8_t>(head[2]) % kMaxRepeatPattern, size - at - headLength);
    switch (Below(4)) {
      case 0:
        NudgeCount(head);
        return size;
      case 1:
        WriteCount(head);
        return size;
      case 2:
        if (patternLength != 0) head[headLength + Below(patternLength)] = PickPattern(input)[0];
        return size;
      default:
        return Replace(data, size, maxSize, at, headLength + patternLength, MakeCode(input));
    }
  }

  // One character more or less.
  void NudgeCount(char* head) {
    bool more = Below(2) == 0;
    if (head[1] == kRepeatToLine) {
      head[3] = static_cast<char>(static_cast<std::uint8_t>(head[3]) + (more ? 1 : 0xff));
      return;
    }
    std::size_t count = static_cast<std::uint8_t>(head[3]) |
                        static_cast<std::size_t>(static_cast<std::uint8_t>(head[4])) << 8;
    count = (count + (more ? 1 : 0xffff)) & 0xffff;
    head[3] = static_cast<char>(count & 0xff);
    head[4] = static_cast<char>(count >> 8);
  }

  const DenseShape& shape_;
  std::minstd_rand random_;
};

}  // namespace quirn::fuzz
