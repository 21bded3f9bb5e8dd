// SPDX-License-Identifier: MIT
// CompiledPattern: Pattern made once into the matcher its shape calls for (plain text, fixed steps with
// an optional trailing "*", or a walk with inner "*"), answering exactly as the general walk does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "component/matcher/pattern_walk.h"
#include "component/quirn_types.h"
#include "component/tokenizer/block_bytes.h"
#include "component/tokenizer/token_marks.h"
#include "platform/processor.h"
#include "platform/short_string.h"
#include "platform/string_list.h"

namespace quirn::detail {

// A search for the first place in text[from, to) where `literal` starts; `to` when there is none.
using LiteralSearch = std::size_t (*)(const char* text, std::size_t from, std::size_t to,
                                      std::string_view literal) noexcept;
// The literal search that runs on a processor with `isa`.
LiteralSearch SelectLiteralSearch(Isa isa) noexcept;

// The places where a literal starts in the blocks of a marked line, a word for each block.
using LiteralMarks = std::array<std::uint64_t, TokenMarks::kMaxBlocks>;
// Sets the bit of each place of `line`'s `blocks` whole blocks, read whole, from which `literal` lies
// before `length`, and clears the others.
using LiteralMarker = void (*)(const char* line, std::size_t blocks, std::size_t length,
                               std::string_view literal, LiteralMarks& marks) noexcept;
// The literal marker that runs on a processor with `isa`.
LiteralMarker SelectLiteralMarker(Isa isa) noexcept;

// A pattern whose answer for a token is the classes of its first characters and its length, so that the
// matches of a marked line count from its marks and the classes of its characters at once.
struct MarkRule {
  // The most one-character steps: the break after the last lies within the block after the token's start.
  static constexpr std::size_t kMostPositions = TokenMarks::kBlock - 1;
  // The most positions tested against a class of their own; a "?" needs none.
  static constexpr std::size_t kMostClasses = 4;
  bool usable = false;
  std::size_t positions = 0;  // the first characters tested
  std::size_t tested = 0;     // those tested against a class
  std::array<ByteRanges, kMostClasses> classes{};
  std::array<std::size_t, kMostClasses> testedAt{};  // the position of each class
  // Whether a step is "?" or a class: a byte of 0x80 or more among the first `positions` characters then
  // leaves the token to the walk.
  bool anyWalksHigh = false;
  // The length rule: with a final "*" at least one character more than `positions` (any length for "*"
  // alone), else exactly `positions`.
  bool atLeast = false;
  // An inner "*" after the `positions` steps, then `suffix` steps more: the "*" goes to the first
  // character of the token in its set, from which the suffix must end the token.
  bool star = false;
  std::size_t suffix = 0;
  std::array<bool, kMostClasses> inSuffix{};  // whether a class's position counts from the suffix's start
  int starClass = -1;                         // the class of the "*"'s set; -1 for every ASCII byte
};

// The starts of each block of a marked line that the rule leaves to the pattern's own test.
using RuleWalks = std::array<std::uint64_t, TokenMarks::kMaxBlocks>;
// Counts the marked tokens of `line`, read in whole blocks, that the rule finds matching, and puts the
// starts that it leaves to the pattern's own test in `walks`, a word for each of the marks' blocks (when
// a position walks high bytes).
using RuleCounter = std::size_t (*)(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                    RuleWalks& walks) noexcept;
// The rule counter that runs on a processor with `isa`.
RuleCounter SelectRuleCounter(Isa isa) noexcept;

// Counts the marked tokens of `line`, read in whole blocks, that "*" and then `literal`, of 1 to 4
// characters, matches; false, with no count, when a token of the line may be longer than the 255
// characters that a token keeps.
using SuffixCounter = bool (*)(const char* line, const TokenMarks& marks, std::string_view literal,
                               std::size_t& count) noexcept;
// The suffix counter that runs on a processor with `isa`.
SuffixCounter SelectSuffixCounter(Isa isa) noexcept;

class CompiledPattern {
 public:
  // Compiles the pattern again only when it or the conversion differs from what it was made from.
  void Update(const ShortString& pattern, TBrellconvert conversion) noexcept {
    if (!compiled_ || conversion != conversion_ || !IsSource(pattern.view())) Compile(pattern, conversion);
  }
  // Inline up to the first-byte and length test, at which most tokens fail.
  [[nodiscard]] bool Matches(std::string_view token) const noexcept {
    if (token.empty()) return emptyMatches_;
    if (!MayMatch(token)) return false;
    return MatchesPassed(token);
  }
  // The first token from `index` on that matches; `count` when none does.
  [[nodiscard]] std::size_t NextMatch(const TStringList& tokens, std::size_t index,
                                      std::size_t count) const noexcept;
  // The next token from the cursor on that matches, found in place in a marked line of `line`'s
  // characters, which are read in whole blocks of TokenMarks::kBlock: true with the cursor past it, false
  // when none is left. Each token is cut to 255 characters, as the token list keeps it.
  [[nodiscard]] bool NextMarkedMatch(const char* line, const TokenMarks& marks,
                                     MarkCursor& cursor) const noexcept;
  // Runs `visit(context)` for each token that NextMarkedMatch finds, while it returns true; a pattern
  // compiled again meanwhile applies from the next token on. True when the line's tokens are all visited,
  // false when `visit` stopped, with the cursor past the token it ran for.
  using MatchVisitor = bool (*)(void* context);
  bool VisitMarkedMatches(const char* line, const TokenMarks& marks, MarkCursor& cursor, MatchVisitor visit,
                          void* context) const;
  // How many of the marked tokens of `line` match, as NextMarkedMatch finds them one by one; a token that
  // does not hold RequiredLiteral() is not tested.
  [[nodiscard]] std::size_t CountMarkedMatches(const char* line, const TokenMarks& marks) const noexcept;
  // The same with the kernels of `isa`, for the tests of every set's forms.
  [[nodiscard]] std::size_t CountMarkedMatchesOn(Isa isa, const char* line,
                                                 const TokenMarks& marks) const noexcept;
  // A run of the pattern's characters that every matching token holds, as it stands in the token before
  // the matcher's case conversion; empty when there is none to search for.
  [[nodiscard]] std::string_view RequiredLiteral() const noexcept { return literal_.view(); }
  // The first place at or after `from`, before `to`, where RequiredLiteral() starts in `text`; `to` when
  // it does not. With no literal, `from`: any place may hold a match.
  [[nodiscard]] std::size_t FindLiteral(const char* text, std::size_t from, std::size_t to) const noexcept;

 private:
  // A set of byte values, as a table: one load tells membership.
  struct ByteSet {
    std::array<bool, 256> members{};
    void Add(unsigned byte) noexcept { members[byte] = true; }
    void AddAll() noexcept { members.fill(true); }
    [[nodiscard]] bool Has(unsigned char byte) const noexcept { return members[byte]; }
  };

  enum class Shape : std::uint8_t {
    Literal,  // no wildcards: the bytes must be equal
    Fixed,    // one-character steps only, then perhaps a final "*": a length rule and a set per byte
    Steps,    // an inner "*" among them: the steps are walked
    General,  // not ASCII: the general walk
  };
  enum class StepKind : std::uint8_t {
    Char,      // a literal character or "#": the byte must be in the set (never one of 0x80 or more)
    AnyChar,   // "?" or a class: a byte of 0x80 or more sends the token to the general walk
    Star,      // an inner "*": skips to the first byte in the set
    StarEnd,   // the final "*": matches whatever is left
    Unclosed,  // a "[" with no "]" after it: fails
  };
  struct Step {
    std::uint64_t low = 0;  // the ASCII bytes of the step's set, 0-63 and 64-127
    std::uint64_t high = 0;
    StepKind kind = StepKind::Char;
    int only = -1;  // the set's one byte, when it has just one
    [[nodiscard]] bool Has(unsigned char byte) const noexcept {
      std::uint64_t half = byte < 64 ? low : high;
      return (byte < 128) & static_cast<bool>((half >> (byte & 63)) & 1);
    }
  };
  enum class Answer : std::uint8_t { No, Yes, Walk };

  // One pass without a branch per byte, nor a library call: Update runs for every line and every match.
  [[nodiscard]] bool IsSource(std::string_view pattern) const noexcept {
    if (pattern.size() != source_.size()) return false;
    const char* source = source_.data();
    std::uint64_t differ = 0;
    std::size_t i = 0;
    for (; i + 8 <= pattern.size(); i += 8) {  // eight bytes at a time, then the rest one by one
      std::uint64_t patternWord, sourceWord;
      std::memcpy(&patternWord, pattern.data() + i, 8);
      std::memcpy(&sourceWord, source + i, 8);
      differ |= patternWord ^ sourceWord;
    }
    for (; i < pattern.size(); ++i)
      differ |= static_cast<unsigned char>(pattern[i] ^ source[i]);
    return differ == 0;
  }
  void Compile(const ShortString& pattern, TBrellconvert conversion) noexcept;
  void CompileSteps() noexcept;
  [[nodiscard]] Step StepOf(StepKind kind, bool (*member)(unsigned char byte, std::string_view text),
                            std::string_view text) const noexcept;
  [[nodiscard]] bool MatchesLiteral(std::string_view token) const noexcept;
  [[nodiscard]] Answer WalkSteps(std::string_view token) const noexcept;
  [[nodiscard]] Answer WalkFixed(std::string_view token) const noexcept;
  template <typename Run>
  decltype(auto) ForShape(Run&& run) const;
  template <Shape shape>
  [[nodiscard]] bool MatchesPassedAs(std::string_view token) const noexcept;
  template <Shape shape>
  [[nodiscard]] bool MatchesNonEmpty(std::string_view token) const noexcept;
  template <Shape shape>
  [[nodiscard]] std::size_t NextMatchOf(const TStringList& tokens, std::size_t index,
                                        std::size_t count) const noexcept;
  void CompileFirstByteTest() noexcept;
  // How many ranges the set is, with the first two of them in `ranges`.
  static std::size_t RangesOf(const ByteSet& set, ByteRanges& ranges) noexcept;
  void CompileMarkRule() noexcept;
  [[nodiscard]] bool AddRuleClass(std::size_t position, const ByteSet& members) noexcept;
  [[nodiscard]] bool CompileStarRule() noexcept;
  [[nodiscard]] bool AddStepClass(std::size_t step, std::size_t position) noexcept;
  [[nodiscard]] std::size_t CountByRule(RuleCounter counter, const char* line,
                                        const TokenMarks& marks) const noexcept;
  template <Shape shape>
  [[nodiscard]] std::size_t CountStartsOf(const char* line, const TokenMarks& marks, std::size_t block,
                                          std::uint64_t starts) const noexcept;
  [[nodiscard]] std::uint64_t FirstByteCandidates(const char* line, std::size_t block,
                                                  std::uint64_t starts) const noexcept;
  enum class Visit : std::uint8_t { Done, Stopped, Recompiled };
  template <Shape shape>
  [[nodiscard]] Visit VisitMarkedMatchesOf(const char* line, const TokenMarks& marks, MarkCursor& cursor,
                                           MatchVisitor visit, void* context) const;
  // The kernels that count a marked line's matches.
  struct MarkedCounters {
    RuleCounter rule;
    LiteralMarker literal;
    SuffixCounter suffix;
  };
  static MarkedCounters MarkedCountersFor(Isa isa) noexcept;
  [[nodiscard]] std::size_t CountMarkedMatchesWith(const MarkedCounters& counters, const char* line,
                                                   const TokenMarks& marks) const noexcept;
  template <Shape shape>
  [[nodiscard]] std::size_t CountMarkedMatchesOf(const MarkedCounters& counters, const char* line,
                                                 const TokenMarks& marks) const noexcept;
  void CompileLiteral() noexcept;
  template <Shape shape>
  [[nodiscard]] bool NextMarkedMatchOf(const char* line, const TokenMarks& marks,
                                       MarkCursor& cursor) const noexcept;
  // The first-byte, last-byte and length test of a non-empty token, with one branch: most tokens fail it.
  [[nodiscard]] bool MayMatch(std::string_view token) const noexcept {
    unsigned first = firstBytes_.Has(static_cast<unsigned char>(token[0])) ? 1U : 0U;
    unsigned last = lastBytes_.Has(static_cast<unsigned char>(token.back())) ? 1U : 0U;
    unsigned longEnough = token.size() >= leastLength_ ? 1U : 0U;
    return (first & last & longEnough) != 0;
  }
  [[nodiscard]] bool MatchesPassed(std::string_view token) const noexcept;
  [[nodiscard]] bool Walk(std::string_view token) const noexcept {
    return WalkWildcards(text_.view(), characters_, conversion_, token);
  }

  bool compiled_ = false;
  std::uint64_t generation_ = 0;  // how many times a pattern was compiled
  ShortString source_;
  TBrellconvert conversion_ = ccNone;
  ShortString text_;  // the pattern, case-converted
  PatternCharacters characters_ = PatternCharacters::Bytes;
  Shape shape_ = Shape::General;
  bool emptyMatches_ = false;    // the answer for an empty token
  std::size_t leastLength_ = 0;  // no shorter non-empty token matches
  ByteSet firstBytes_;           // the first bytes of non-empty tokens that may match
  ByteSet lastBytes_;            // and their last bytes
  // How a marked line's token starts are tested against firstBytes_: all pass, one or two ranges of
  // byte values tested a block at a time, or the table for each start.
  enum class FirstByteTest : std::uint8_t { Any, Ranges, Table };
  FirstByteTest firstByteTest_ = FirstByteTest::Table;
  ByteRanges firstRanges_{};
  std::array<unsigned char, 256> converted_{};  // each byte after case conversion
  ShortString literal_;                         // RequiredLiteral()
  std::size_t stepCount_ = 0;
  std::size_t fixedCount_ = 0;  // Fixed: the one-character steps before the final "*", if any
  bool endsInStar_ = false;
  bool anyCharSteps_ = false;  // Fixed: whether a "?" or class is among the steps
  std::array<Step, ShortString::MaxLength> steps_{};
  // For the counts of marked lines only, after what each token's test reads.
  MarkRule markRule_;  // usable when the classes of a token's first characters and its length decide
  // Whether the pattern is "*" and then the literal, of at most kMostSuffix characters, which the suffix
  // counter takes.
  static constexpr std::size_t kMostSuffix = 4;
  bool countsSuffix_ = false;
};

}  // namespace quirn::detail
