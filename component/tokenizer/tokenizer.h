// The tokenizer's inner loop: splits one line into tokens at separators, grouping quoted runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/processor.h"
#include "platform/short_string.h"
#include "platform/string_list.h"

namespace quirn::detail {

struct TokenizeOptions;
// A splitter specialised for one kind of character classes.
using Runner = void (*)(const char* line, std::size_t length, std::size_t readable,
                        const TokenizeOptions& options, bool& inQuote, TStringList& tokens);
struct CharClasses;
// A counter of tokens specialised for one kind of character classes and one instruction set.
using Counter = std::size_t (*)(const char* line, std::size_t length, std::size_t readable,
                                const CharClasses& classes, bool& inQuote);

struct TokenMarks;
// A counter that also marks where the tokens begin and end.
using Marker = std::size_t (*)(const char* line, std::size_t length, std::size_t readable,
                               const CharClasses& classes, bool& inQuote, TokenMarks& marks);

// A counter of the tokens of whole lines in a line reader's block, which may also mark them
// (CountBlockLines).
using BlockLineCounter = std::size_t (*)(const char* chunks, std::size_t begin, std::size_t end,
                                         const std::uint64_t* ends, const CharClasses& classes, bool& inQuote,
                                         TokenMarks* marks);

// The counter for the classes, which must have been built, on a processor with `isa`.
Counter SelectCounter(const CharClasses& classes, Isa isa) noexcept;
// The marker likewise.
Marker SelectMarker(const CharClasses& classes, Isa isa) noexcept;
// The counter of block lines likewise.
BlockLineCounter SelectBlockLineCounter(const CharClasses& classes, Isa isa) noexcept;
// The counter of block lines likewise, for quote filtering: it takes no marks.
BlockLineCounter SelectFilteredBlockLineCounter(const CharClasses& classes, Isa isa) noexcept;
// A joiner of plain lines into output lines (token_join.h).
using Joiner = char* (*)(const char* line, std::size_t length, std::size_t readable,
                         const CharClasses& classes, char separator, bool separated, char* out);
struct JoinedWindow;
// A joiner of the whole lines of a window of a line reader's block (token_join.h).
using WindowJoiner = char* (*)(const char* chunks, std::size_t begin, std::size_t end,
                               const std::uint64_t* ends, const CharClasses& classes, char separator,
                               bool separated, bool crLf, char* out, JoinedWindow& last);

// What the tokenizer needs to know of each of the 256 character codes, built from FS and QuoteChars.
struct CharClasses {
  static constexpr std::uint8_t kSeparator = 1;
  static constexpr std::uint8_t kQuote = 2;  // set only while quoted runs are grouped
  // Up to this many distinct separators and quote characters are compared against whole blocks;
  // larger sets are classified through the table.
  static constexpr std::size_t kMaxFastSeparators = 4;
  static constexpr std::size_t kMaxFastQuotes = 2;

  std::array<std::uint8_t, 256> classOf{};
  // Each of the first distinct separators and quote characters repeated 16 times, ready to be compared
  // against 16 characters at once.
  using Row = std::array<char, 16>;
  alignas(16) std::array<Row, kMaxFastSeparators> separatorRows{};
  alignas(16) std::array<Row, kMaxFastQuotes> quoteRows{};
  // Chosen when the table is built: the splitter without quote filtering, then the one with it.
  using Runners = std::array<Runner, 2>;
  Runners runners{};
  Counter counter = nullptr;                            // for ChosenIsa
  Marker marker = nullptr;                              // likewise
  BlockLineCounter blockLineCounter = nullptr;          // likewise
  BlockLineCounter filteredBlockLineCounter = nullptr;  // likewise
  Joiner joiner = nullptr;                              // for ChosenIsa; none where joining would not pay
  WindowJoiner windowJoiner = nullptr;                  // likewise
  std::size_t separatorCount = 0;  // distinct, NUL left out (it ends the text before any test)
  std::size_t quoteCount = 0;

  [[nodiscard]] bool FewSpecials() const noexcept {
    return separatorCount <= kMaxFastSeparators && quoteCount <= kMaxFastQuotes;
  }
  // Whether a separator or quote character is a letter A-Z or a-z, which case conversion may change.
  [[nodiscard]] bool HasSpecialLetter() const noexcept {
    for (unsigned letter = 'A'; letter <= 'Z'; ++letter)
      if ((classOf[letter] | classOf[letter + 32U]) != 0) return true;  // the letter or its lower case
    return false;
  }

  // The settings the table was built from; Update rebuilds only when they change.
  ShortString separators;
  ShortString quotes;
  bool matchQuotes = false;
  bool built = false;
  // With both settings at most kHeadChars long, UpdateCleared compares them by their heads (Head).
  static constexpr std::size_t kHeadChars = 7;
  bool headsCompare = false;
  std::uint64_t separatorsHead = 0, separatorsMask = 0;
  std::uint64_t quotesHead = 0, quotesMask = 0;

  // Rebuilds the table when the settings differ from those it was built from.
  void Update(const ShortString& FS, const ShortString& QuoteChars, bool MatchQuotes) {
    if (!SameSettings(FS, QuoteChars, MatchQuotes)) Rebuild(FS, QuoteChars, MatchQuotes);
  }
  // Update for settings strings whose first 8 characters always hold values, as ClearStorage makes them
  // for good (a string only ever writes characters into its storage): once per line, two masked word
  // comparisons cost less than comparing character by character.
  void UpdateCleared(const ShortString& FS, const ShortString& QuoteChars, bool MatchQuotes) {
    if (!SameClearedSettings(FS, QuoteChars, MatchQuotes)) Rebuild(FS, QuoteChars, MatchQuotes);
  }
  // Sets every character of the string's storage after its text.
  static void ClearStorage(ShortString& text) noexcept {
    std::memset(text.data() + text.size(), 0, ShortString::MaxLength - text.size());
  }

 private:
  void Rebuild(const ShortString& FS, const ShortString& QuoteChars, bool MatchQuotes);

  // The first 8 bytes of the string's object: its size byte, then its first 7 characters (ShortString is
  // standard layout with the size first; a test checks it). A comparison keeps HeadMask(size) bytes. A head
  // differs in its size byte from that of any string of another size, so one masked comparison covers the
  // size and the characters.
  static std::uint64_t Head(const ShortString& text) noexcept {
    std::uint64_t head;
    std::memcpy(&head, &text, sizeof head);
    return head;
  }
  static std::uint64_t HeadMask(std::size_t size) noexcept {
    return size >= kHeadChars ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (size + 1))) - 1;
  }
  [[nodiscard]] bool SameClearedSettings(const ShortString& FS, const ShortString& QuoteChars,
                                         bool MatchQuotes) const noexcept {
    if (!headsCompare || matchQuotes != MatchQuotes) return SameSettings(FS, QuoteChars, MatchQuotes);
    return (((Head(FS) ^ separatorsHead) & separatorsMask) |
            ((Head(QuoteChars) ^ quotesHead) & quotesMask)) == 0;
  }

  [[nodiscard]] bool SameSettings(const ShortString& FS, const ShortString& QuoteChars,
                                  bool MatchQuotes) const noexcept {
    return built && matchQuotes == MatchQuotes && SameText(separators, FS) && SameText(quotes, QuoteChars);
  }

  // Settings strings are a few characters long: a plain loop without early exits beats a library call
  // per line.
  static bool SameText(const ShortString& a, const ShortString& b) noexcept {
    if (a.size() != b.size()) return false;
    unsigned differences = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      differences |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differences == 0;
  }
};

// The most tokens that a line of `length` characters can give, under any settings. Tokens are disjoint,
// non-empty runs of the line, and two of them touch with no character between only where a quoted token
// begins or ends: an unquoted token ends at a separator, which lies between it and the next token, or at
// an opening quote. A quoted token holds its opening and its closing quote, except the first of a line
// that starts inside a run (it may be just its closing quote) and the last (it may be just its opening
// quote). So the densest line is `"x""x""x"...` begun inside a run: two tokens in every three characters,
// and one more at the line's start.
constexpr std::size_t MaxLineTokens(std::size_t length) noexcept {
  return length == 0 ? 0 : 2 * length / 3 + 1;
}

struct TokenizeOptions {
  const CharClasses& classes;
  bool filterQuotes;  // remove quote characters from quoted tokens (only with grouping on)
};

// Appends the tokens of the first `length` characters of `line` to `tokens`. All of `line` (at least
// `length` characters) may be looked at but never changes the result, which lets a fixed-size buffer such
// as LineText be classified in whole blocks. `inQuote` is the quote state that the previous line left behind,
// and on return the state this one leaves. The classes must have been built (CharClasses::Update).
inline void Tokenize(std::span<const char> line, std::size_t length, const TokenizeOptions& options,
                     bool& inQuote, TStringList& tokens) {
  options.classes.runners[options.filterQuotes](line.data(), length, line.size(), options, inQuote, tokens);
}

// How many tokens Tokenize would append without quote filtering, and the quote state it would leave in
// `inQuote`, found without building them. The arguments are those of Tokenize.
inline std::size_t CountTokens(std::span<const char> line, std::size_t length, const CharClasses& classes,
                               bool& inQuote) {
  return classes.counter(line.data(), length, line.size(), classes, inQuote);
}

// CountTokens over the whole lines that lie in [begin, end) of `chunks`, a line reader's block from one of
// its 64-character words on, whose stop bits (TBlockText::stops) from that word on are `ends`. Every stop in
// the range must be a line end, CR or LF: each ends the token before it, like the end of a line, and the
// quote state goes on across it, as from one line to the next. `begin` lies in the first word; whole words
// are read up to the one that holds end - 1. Given marks, which then get the tokens' starts and breaks by
// word from `chunks` on, `end` is at most TokenMarks::kMaxBlocks words.
inline std::size_t CountBlockLines(const char* chunks, std::size_t begin, std::size_t end,
                                   const std::uint64_t* ends, const CharClasses& classes, bool& inQuote,
                                   TokenMarks* marks = nullptr) {
  return classes.blockLineCounter(chunks, begin, end, ends, classes, inQuote, marks);
}

// CountBlockLines as Tokenize with quote filtering counts: without the tokens that filtering empties.
inline std::size_t CountFilteredBlockLines(const char* chunks, std::size_t begin, std::size_t end,
                                           const std::uint64_t* ends, const CharClasses& classes,
                                           bool& inQuote) {
  return classes.filteredBlockLineCounter(chunks, begin, end, ends, classes, inQuote, nullptr);
}

// CountTokens, marking in `marks` where the tokens begin and end; `length` is at most
// TokenMarks::kMaxBlocks blocks.
inline std::size_t MarkTokens(std::span<const char> line, std::size_t length, const CharClasses& classes,
                              bool& inQuote, TokenMarks& marks) {
  return classes.marker(line.data(), length, line.size(), classes, inQuote, marks);
}

// Makes the room in `tokens` that Tokenize takes for a line of up to `length` characters, so that a
// Tokenize of such a line into the list, once cleared, allocates nothing and cannot fail.
void ReserveTokenRoom(std::size_t length, TStringList& tokens);

}  // namespace quirn::detail
