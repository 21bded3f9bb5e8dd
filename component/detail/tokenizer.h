// The tokenizer's inner loop: splits one line into tokens at separators, grouping quoted runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"
#include "platform/string_list.h"

namespace quirn::detail {

// What the tokenizer needs to know of each of the 256 character codes, built from FS and QuoteChars.
struct CharClasses {
  static constexpr std::uint8_t kSeparator = 1;
  static constexpr std::uint8_t kQuote = 2;  // set only while quoted runs are grouped
  static constexpr std::size_t kMaxFastSpecials = 4;

  std::array<std::uint8_t, 256> classOf{};
  // The distinct special characters with their classes, when few enough to compare whole blocks
  // against each of them.
  std::array<char, kMaxFastSpecials> specials{};
  std::array<std::uint8_t, kMaxFastSpecials> specialClasses{};
  std::size_t specialCount = 0;
  bool fewSpecials = false;

  // The settings the table was built from; Update rebuilds only when they change.
  ShortString separators;
  ShortString quotes;
  bool matchQuotes = false;
  bool built = false;

  void Update(const ShortString& FS, const ShortString& QuoteChars, bool MatchQuotes);
};

struct TokenizeOptions {
  const CharClasses& classes;
  bool filterQuotes;  // remove quote characters from quoted tokens (only with grouping on)
};

// Appends the tokens of the text at `line` to `tokens` and returns the text's length. The text ends at its
// first NUL, which must lie within the `readable` bytes from `line` on; the bytes after it may be looked at
// but are never used, which lets a fixed-size buffer such as LineText be classified in whole blocks.
// `inQuote` is the quote state that the previous line left behind, and on return the state this one leaves.
std::size_t Tokenize(const char* line, std::size_t readable, const TokenizeOptions& options, bool& inQuote,
                     TStringList& tokens);

}  // namespace quirn::detail
