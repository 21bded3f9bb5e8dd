// SPDX-License-Identifier: MIT
// The kernels of CompiledPattern that run on whole blocks of text: the literal search and the marks of the
// literal's places, and the counts of a marked line's matches straight from its marks (a pattern that the
// classes of its first characters and its length decide, and "*" before a short literal).
// Kernel forms (component/kernels.h): the literal search's and the literal marker's reference forms are
// the library's, which tests/component/compiled_pattern_test.cpp
// (LiteralSearchOfEverySetAgreesWithTheLibrary, LiteralMarksOfEverySetAgreeWithTheLibrary) holds every set's
// form against; the counts' reference is the pattern's own test of each token, which
// tests/component/marked_match_test.cpp holds every form against.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "component/kernels.h"
#include "component/matcher/compiled_pattern.h"
#include "component/tokenizer/block_bytes.h"
#include "component/tokenizer/token_marks.h"
#include "platform/processor.h"

namespace quirn::detail {

namespace {

// The library's search, for one character or more: the reference form of the literal search, which the
// compiled-pattern tests hold every form against.
std::size_t SearchByLibrary(const char* text, std::size_t from, std::size_t to,
                            std::string_view literal) noexcept {
  const void* found = literal.size() == 1 ? std::memchr(text + from, literal[0], to - from)
                                          : memmem(text + from, to - from, literal.data(), literal.size());
  return found == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(found) - text);
}

// Gives `visit` each place in [from, to) where the literal starts, in order, by the library's search,
// until it returns false.
template <typename Visit>
void VisitByLibrary(const char* text, std::size_t from, std::size_t to, std::string_view literal,
                    Visit& visit) {
  std::size_t found = SearchByLibrary(text, from, to, literal);
  while (found < to) {
    if (!visit(found)) return;
    found = to - found > literal.size() ? SearchByLibrary(text, found + 1, to, literal) : to;
  }
}

#if defined(__x86_64__)
// Gives `visit` each place in [from, to) where the literal starts, in order, until it returns false: the
// places where the literal's first and last characters both stand are found 32 at a time, and each is
// then compared whole. The loads stay before `to`; the rest, shorter than a step, goes to the library.
template <typename Visit>
QUIRN_TARGET_AVX2 void VisitFirstAndLast(const char* text, std::size_t from, std::size_t to,
                                         std::string_view literal, Visit& visit) {
  const std::size_t last = literal.size() - 1;
  const __m256i first = _mm256_set1_epi8(literal[0]);
  const __m256i final = _mm256_set1_epi8(literal[last]);
  std::size_t i = from;
  for (; i + last + 32 <= to; i += 32) {
    __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + last));
    auto both = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(starts, first), _mm256_cmpeq_epi8(ends, final))));
    for (; both != 0; both &= both - 1) {
      std::size_t at = i + static_cast<std::size_t>(std::countr_zero(both));
      // The first and the last character are known; so is the whole of a literal of two.
      if ((last < 2 || std::memcmp(text + at + 1, literal.data() + 1, last - 1) == 0) && !visit(at)) return;
    }
  }
  VisitByLibrary(text, i, to, literal, visit);
}

// The first place where the literal starts, by VisitFirstAndLast.
QUIRN_TARGET_AVX2 std::size_t SearchFirstAndLast(const char* text, std::size_t from, std::size_t to,
                                                 std::string_view literal) noexcept {
  std::size_t first = to;
  auto stopAtFirst = [&first](std::size_t at) {
    first = at;
    return false;
  };
  VisitFirstAndLast(text, from, to, literal, stopAtFirst);
  return first;
}
#endif

constexpr KernelForms<LiteralSearch> kLiteralSearches{&SearchByLibrary, std::nullopt,
                                                      QUIRN_X86_FORM(&SearchFirstAndLast), std::nullopt};
static_assert(MatchesKernelList(Kernel::FindLiteral, kLiteralSearches));

// Where the literal starts in each of the `blocks` whole blocks of `line`, a bit for each place from
// which it lies before `length`, by the library's search: the reference form of the literal marks, which
// the compiled-pattern tests hold every form against.
void MarkByLibrary(const char* line, std::size_t blocks, std::size_t length, std::string_view literal,
                   LiteralMarks& marks) noexcept {
  std::fill_n(marks.begin(), blocks, 0);
  auto mark = [&marks](std::size_t at) {
    marks[at / TokenMarks::kBlock] |= std::uint64_t{1} << (at % TokenMarks::kBlock);
    return true;
  };
  if (length >= literal.size()) VisitByLibrary(line, 0, length, literal, mark);
}

#if defined(__x86_64__)
// The literal's first characters compared for all 64 places of a block at once, so many that most
// literals are compared whole.
inline constexpr std::size_t kComparedAtOnce = 4;

// The comparisons of 64 places, 32 at a time, with each compared character in every byte of a vector.
class LiteralCompareAvx2 {
 public:
  QUIRN_TARGET_AVX2 explicit LiteralCompareAvx2(std::string_view literal) noexcept {
    for (std::size_t k = 0; k < std::min(literal.size(), kComparedAtOnce); ++k)
      wanted_[k] = _mm256_set1_epi8(literal[k]);
    last_ = _mm256_set1_epi8(literal.back());
  }
  // Bit i is set when character i of the 64 from `chars` is the literal's character `k` (kComparedAtOnce
  // for its last).
  QUIRN_TARGET_AVX2 std::uint64_t Equal(const char* chars, std::size_t k) const noexcept {
    const __m256i wanted = k < kComparedAtOnce ? wanted_[k] : last_;
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + 32));
    return Lanes(_mm256_cmpeq_epi8(first, wanted)) | Lanes(_mm256_cmpeq_epi8(second, wanted)) << 32;
  }

 private:
  QUIRN_TARGET_AVX2 static std::uint64_t Lanes(__m256i v) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
  }

  __m256i wanted_[kComparedAtOnce];
  __m256i last_;
};

// The same, 64 at a time.
class LiteralCompareAvx512 {
 public:
  QUIRN_TARGET_AVX512 explicit LiteralCompareAvx512(std::string_view literal) noexcept {
    for (std::size_t k = 0; k < std::min(literal.size(), kComparedAtOnce); ++k)
      wanted_[k] = _mm512_set1_epi8(literal[k]);
    last_ = _mm512_set1_epi8(literal.back());
  }
  QUIRN_TARGET_AVX512 std::uint64_t Equal(const char* chars, std::size_t k) const noexcept {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(chars), k < kComparedAtOnce ? wanted_[k] : last_);
  }

 private:
  __m512i wanted_[kComparedAtOnce];
  __m512i last_;
};

// The places of the 64 from `chars` where the literal starts. With a `Size` of 1 to kComparedAtOnce, the
// literal's length, it is compared whole at once; with 0, for a literal of at most 64 characters, its
// first characters and its last are, and the rest at each place where they all stand. Reads 64
// characters from each of the literal's places.
template <std::size_t Size, typename Compare>
QUIRN_HOT std::uint64_t LiteralPlaces(const Compare& compare, const char* chars,
                                      std::string_view literal) noexcept {
  std::uint64_t places = compare.Equal(chars, 0);
  if constexpr (Size == 0 || Size > 1) places &= compare.Equal(chars + 1, 1);
  if constexpr (Size == 0 || Size > 2) places &= compare.Equal(chars + 2, 2);
  if constexpr (Size == 0 || Size > 3) places &= compare.Equal(chars + 3, 3);
  static_assert(Size <= kComparedAtOnce && kComparedAtOnce == 4, "a comparison for each at once");
  if constexpr (Size != 0) return places;
  const std::size_t size = literal.size();
  places &= compare.Equal(chars + size - 1, kComparedAtOnce);
  if (size <= kComparedAtOnce + 1) return places;
  std::uint64_t whole = 0;
  for (std::uint64_t left = places; left != 0; left &= left - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(left));
    if (std::memcmp(chars + at + kComparedAtOnce, literal.data() + kComparedAtOnce,
                    size - 1 - kComparedAtOnce) == 0)
      whole |= std::uint64_t{1} << at;
  }
  return whole;
}

// MarkByLibrary with the places of each block found at once, without a branch for most blocks. The
// last block is compared from a copy with zeros after it, so that no load reaches past the blocks.
template <std::size_t Size, typename Compare>
QUIRN_HOT void MarkLiteralOf(const char* line, std::size_t blocks, std::size_t length,
                             std::string_view literal, LiteralMarks& marks) noexcept {
  constexpr std::size_t kBlock = TokenMarks::kBlock;
  const Compare compare(literal);
  const std::size_t last = blocks - 1;
  for (std::size_t block = 0; block < last; ++block)
    marks[block] = LiteralPlaces<Size>(compare, line + block * kBlock, literal);
  char tail[2 * kBlock] = {};
  std::memcpy(tail, line + last * kBlock, kBlock);
  marks[last] = LiteralPlaces<Size>(compare, tail, literal);
  // Only the places from which the whole literal lies before `length`.
  const std::size_t ends = length - literal.size() + 1;
  for (std::size_t block = ends / kBlock; block < blocks; ++block)
    marks[block] &= block == ends / kBlock ? (std::uint64_t{1} << (ends % kBlock)) - 1 : 0;
}

// By the copy made for the literal's length up to kComparedAtOnce; a literal longer than a block goes to
// the library.
template <typename Compare>
QUIRN_HOT void MarkLiteralAs(const char* line, std::size_t blocks, std::size_t length,
                             std::string_view literal, LiteralMarks& marks) noexcept {
  if (literal.size() > TokenMarks::kBlock || blocks == 0 || length < literal.size()) {
    MarkByLibrary(line, blocks, length, literal, marks);
    return;
  }
  switch (literal.size()) {
    case 1:
      return MarkLiteralOf<1, Compare>(line, blocks, length, literal, marks);
    case 2:
      return MarkLiteralOf<2, Compare>(line, blocks, length, literal, marks);
    case 3:
      return MarkLiteralOf<3, Compare>(line, blocks, length, literal, marks);
    case 4:
      return MarkLiteralOf<4, Compare>(line, blocks, length, literal, marks);
    default:
      return MarkLiteralOf<0, Compare>(line, blocks, length, literal, marks);
  }
}

QUIRN_TARGET_AVX2 [[gnu::flatten]] void MarkLiteralWithAvx2(const char* line, std::size_t blocks,
                                                            std::size_t length, std::string_view literal,
                                                            LiteralMarks& marks) noexcept {
  MarkLiteralAs<LiteralCompareAvx2>(line, blocks, length, literal, marks);
}

QUIRN_TARGET_AVX512 [[gnu::flatten]] void MarkLiteralWithAvx512(const char* line, std::size_t blocks,
                                                                std::size_t length, std::string_view literal,
                                                                LiteralMarks& marks) noexcept {
  MarkLiteralAs<LiteralCompareAvx512>(line, blocks, length, literal, marks);
}

#endif

constexpr KernelForms<LiteralMarker> kLiteralMarkers{&MarkByLibrary, std::nullopt,
                                                     QUIRN_X86_FORM(&MarkLiteralWithAvx2),
                                                     QUIRN_X86_FORM(&MarkLiteralWithAvx512)};
static_assert(MatchesKernelList(Kernel::MarkLiteral, kLiteralMarkers));

}  // namespace

LiteralSearch SelectLiteralSearch(Isa isa) noexcept {
  return FormFor(kLiteralSearches, isa);
}

LiteralMarker SelectLiteralMarker(Isa isa) noexcept {
  return FormFor(kLiteralMarkers, isa);
}

std::size_t CompiledPattern::FindLiteral(const char* text, std::size_t from, std::size_t to) const noexcept {
  if (literal_.empty()) return from;
  if (to - from < literal_.size()) return to;
  static const LiteralSearch search = SelectLiteralSearch(ChosenIsa());
  return search(text, from, to, literal_.view());
}

namespace {

// Bit i: bit i + `shift` (0 to 63) of a block's mask, continued by `next`, the next block's.
QUIRN_HOT std::uint64_t Ahead(std::uint64_t mask, std::uint64_t next, std::size_t shift) noexcept {
  return (mask >> shift) | ((next << 1) << (TokenMarks::kBlock - 1 - shift));
}

// Bit i: whether any of bits i + 1 to i + `span` (0 to 63) of a block's mask, continued by `next`, is set:
// the shifts by 1 to `span` joined by doubling the span covered.
QUIRN_HOT std::uint64_t AnyAhead(std::uint64_t mask, std::uint64_t next, std::size_t span) noexcept {
  if (span == 0) return 0;
  constexpr std::size_t kBits = TokenMarks::kBlock;
  std::uint64_t low = (mask >> 1) | (next << (kBits - 1));
  std::uint64_t high = next >> 1;
  std::size_t covered = 1;
  for (; covered * 2 <= span; covered *= 2) {
    low |= (low >> covered) | (high << (kBits - covered));
    high |= high >> covered;
  }
  if (covered < span) low |= (low >> (span - covered)) | (high << (kBits - (span - covered)));
  return low;
}

// The classes of a block's characters at the rule's tested positions, and its bytes of 0x80 or more.
template <std::size_t Tested>
struct BlockClasses {
  std::array<std::uint64_t, Tested + 1> in{};  // one more, so that no array is empty
  std::uint64_t high = 0;
};

template <Isa Use, std::size_t Tested>
QUIRN_HOT BlockClasses<Tested> ClassesOf(const MarkRule& rule, const char* chars) noexcept {
  BlockClasses<Tested> classes;
  for (std::size_t k = 0; k < Tested; ++k)
    classes.in[k] = ClassOf<Use>(chars, rule.classes[k]);
  if (rule.anyWalksHigh) classes.high = HighOf<Use>(chars);
  return classes;
}

// The rule on one block, whose next block has `next` and `breaksNext`: a start matches when the character
// at each tested position is in its class and the breaks after it give the length. The starts with a byte
// of 0x80 or more among the rule's positions, when "?" or a class is among them, are put in `walked` and
// not counted.
template <Isa Use, std::size_t Tested, bool AtLeast>
QUIRN_HOT std::size_t CountBlockByRule(const MarkRule& rule, const BlockClasses<Tested>& classes,
                                       const BlockClasses<Tested>& next, std::uint64_t starts,
                                       std::uint64_t breaks, std::uint64_t breaksNext,
                                       std::uint64_t& walked) noexcept {
  const std::size_t positions = rule.positions;
  std::uint64_t decided = starts;
  for (std::size_t k = 0; k < Tested; ++k)
    decided &= Ahead(classes.in[k], next.in[k], rule.testedAt[k]);
  // The token goes on past each of its positions; with an exact length it ends after the last.
  if constexpr (AtLeast)
    decided &= ~AnyAhead(breaks, breaksNext, positions);
  else
    decided &= Ahead(breaks, breaksNext, positions) & ~AnyAhead(breaks, breaksNext, positions - 1);
  walked = 0;
  if (rule.anyWalksHigh) walked = starts & (classes.high | AnyAhead(classes.high, next.high, positions - 1));
  return CountBits<Use>(decided & ~walked);
}

// The rule a block at a time, each block's classes taken once; past the last block there are no
// characters, only breaks.
template <Isa Use, std::size_t Tested, bool AtLeast>
QUIRN_HOT std::size_t CountByRuleOf(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                    RuleWalks& walks) noexcept {
  if (marks.blocks == 0) return 0;
  std::size_t count = 0;
  BlockClasses<Tested> classes = ClassesOf<Use, Tested>(rule, line);
  const std::size_t last = marks.blocks - 1;
  for (std::size_t block = 0; block < last; ++block) {
    const BlockClasses<Tested> next = ClassesOf<Use, Tested>(rule, line + (block + 1) * TokenMarks::kBlock);
    count += CountBlockByRule<Use, Tested, AtLeast>(
        rule, classes, next, marks.starts[block], marks.breaks[block], marks.breaks[block + 1], walks[block]);
    classes = next;
  }
  count += CountBlockByRule<Use, Tested, AtLeast>(rule, classes, BlockClasses<Tested>{}, marks.starts[last],
                                                  marks.breaks[last], ~std::uint64_t{0}, walks[last]);
  return count;
}

// Whether the star rule leaves the whole line to the pattern's own test: when "?" or a class meets a byte
// of 0x80 or more, and when a block lies wholly within a token, which may then be longer than the 255
// characters a token keeps.
template <Isa Use>
QUIRN_HOT bool LeavesLineToWalk(const MarkRule& rule, const char* line, const TokenMarks& marks) noexcept {
  std::uint64_t left = 0;
  for (std::size_t block = 0; block < marks.blocks; ++block) {
    left |= static_cast<std::uint64_t>(marks.breaks[block] == 0);
    if (rule.anyWalksHigh) left |= HighOf<Use>(line + block * TokenMarks::kBlock);
  }
  return left != 0;
}

// The carries of the star rule from one block to the next: the places after the prefix that lie past the
// block, the bit after a place whose character is not in the star's set, and the addition's carry.
struct StarCarries {
  std::uint64_t after = 0;
  std::uint64_t missed = 0;
  bool run = false;
};

// The star rule on one block: the prefix's classes and length at each start; from the place after the
// prefix, the first character in the star's set within the token, found for all of the block's tokens at
// once by adding the bit after each place not in the set to the run of the token's other characters after
// it (the carry stops at the first in the set, or at the token's end); and from there the suffix's classes
// and its end, which must be the token's.
template <Isa Use, std::size_t Tested>
QUIRN_HOT std::size_t CountBlockByStarRule(const MarkRule& rule, const BlockClasses<Tested>& classes,
                                           const BlockClasses<Tested>& next, std::uint64_t starts,
                                           std::uint64_t breaks, std::uint64_t breaksNext,
                                           StarCarries& carries) noexcept {
  constexpr std::size_t kLast = TokenMarks::kBlock - 1;
  const std::size_t positions = rule.positions;
  std::uint64_t prefixed = starts & ~AnyAhead(breaks, breaksNext, positions);
  std::uint64_t suffixed =
      Ahead(breaks, breaksNext, rule.suffix) & ~AnyAhead(breaks, breaksNext, rule.suffix - 1);
  std::uint64_t inSet = ~std::uint64_t{0};
  for (std::size_t k = 0; k < Tested; ++k) {
    const std::uint64_t in = Ahead(classes.in[k], next.in[k], rule.testedAt[k]);
    (rule.inSuffix[k] ? suffixed : prefixed) &= in;
    if (static_cast<int>(k) == rule.starClass) inSet = classes.in[k];
  }
  // The place after each prefix, `positions` (0 to 63) after its start.
  const std::uint64_t after = (prefixed << positions) | carries.after;
  carries.after = (prefixed >> 1) >> (kLast - positions);
  const std::uint64_t missed = after & ~inSet;
  const std::uint64_t launched = (missed << 1) | carries.missed;
  carries.missed = missed >> kLast;
  const std::uint64_t others = ~inSet & ~breaks;  // the characters the star goes past
  std::uint64_t partial = 0, sum = 0;
  const bool over = __builtin_add_overflow(launched, others, &partial);
  const bool overAgain = __builtin_add_overflow(partial, static_cast<std::uint64_t>(carries.run), &sum);
  carries.run = over || overAgain;
  const std::uint64_t found = (after & inSet) | (sum & ~others & ~breaks);
  return CountBits<Use>(found & suffixed);
}

// The star rule a block at a time, or no count with every start left to the walk.
template <Isa Use, std::size_t Tested>
QUIRN_HOT std::size_t CountByStarRuleOf(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                        RuleWalks& walks) noexcept {
  if (marks.blocks == 0) return 0;
  if (LeavesLineToWalk<Use>(rule, line, marks)) {
    std::copy_n(marks.starts.begin(), marks.blocks, walks.begin());
    return 0;
  }
  std::fill_n(walks.begin(), marks.blocks, std::uint64_t{0});
  std::size_t count = 0;
  StarCarries carries;
  BlockClasses<Tested> classes = ClassesOf<Use, Tested>(rule, line);
  const std::size_t last = marks.blocks - 1;
  for (std::size_t block = 0; block < last; ++block) {
    const BlockClasses<Tested> next = ClassesOf<Use, Tested>(rule, line + (block + 1) * TokenMarks::kBlock);
    count += CountBlockByStarRule<Use, Tested>(rule, classes, next, marks.starts[block], marks.breaks[block],
                                               marks.breaks[block + 1], carries);
    classes = next;
  }
  count += CountBlockByStarRule<Use, Tested>(rule, classes, BlockClasses<Tested>{}, marks.starts[last],
                                             marks.breaks[last], ~std::uint64_t{0}, carries);
  return count;
}

// The rule's count, by the copy made for its number of classes and its length rule.
enum class RuleKind { Exact, AtLeast, Star };

template <Isa Use, RuleKind Kind, std::size_t Tested>
QUIRN_HOT std::size_t CountByRuleOfKind(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                        RuleWalks& walks) noexcept {
  if constexpr (Kind == RuleKind::Star)
    return CountByStarRuleOf<Use, Tested>(rule, line, marks, walks);
  else
    return CountByRuleOf<Use, Tested, Kind == RuleKind::AtLeast>(rule, line, marks, walks);
}

template <Isa Use, RuleKind Kind>
QUIRN_HOT std::size_t CountByRuleWith(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                      RuleWalks& walks) noexcept {
  static_assert(MarkRule::kMostClasses == 4, "a copy for each number of classes");
  switch (rule.tested) {
    case 0:
      return CountByRuleOfKind<Use, Kind, 0>(rule, line, marks, walks);
    case 1:
      return CountByRuleOfKind<Use, Kind, 1>(rule, line, marks, walks);
    case 2:
      return CountByRuleOfKind<Use, Kind, 2>(rule, line, marks, walks);
    case 3:
      return CountByRuleOfKind<Use, Kind, 3>(rule, line, marks, walks);
    default:
      return CountByRuleOfKind<Use, Kind, 4>(rule, line, marks, walks);
  }
}

template <Isa Use>
QUIRN_HOT std::size_t CountByRuleAs(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                    RuleWalks& walks) noexcept {
  if (rule.star) return CountByRuleWith<Use, RuleKind::Star>(rule, line, marks, walks);
  if (rule.atLeast) return CountByRuleWith<Use, RuleKind::AtLeast>(rule, line, marks, walks);
  if (rule.positions == 0) return 0;  // no rule has no positions and an exact length
  return CountByRuleWith<Use, RuleKind::Exact>(rule, line, marks, walks);
}

// The reference form, which tests/component/marked_match_test.cpp holds every set's form and the
// pattern's own test of each token against.
std::size_t CountByRuleOnBaseline(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                  RuleWalks& walks) noexcept {
  return CountByRuleAs<Isa::Baseline>(rule, line, marks, walks);
}

#if defined(__x86_64__)
QUIRN_TARGET_POPCNT std::size_t CountByRuleWithPopcnt(const MarkRule& rule, const char* line,
                                                      const TokenMarks& marks, RuleWalks& walks) noexcept {
  return CountByRuleAs<Isa::Popcnt>(rule, line, marks, walks);
}

QUIRN_TARGET_AVX2 [[gnu::flatten]] std::size_t CountByRuleWithAvx2(const MarkRule& rule, const char* line,
                                                                   const TokenMarks& marks,
                                                                   RuleWalks& walks) noexcept {
  return CountByRuleAs<Isa::Avx2>(rule, line, marks, walks);
}

QUIRN_TARGET_AVX512 [[gnu::flatten]] std::size_t CountByRuleWithAvx512(const MarkRule& rule, const char* line,
                                                                       const TokenMarks& marks,
                                                                       RuleWalks& walks) noexcept {
  return CountByRuleAs<Isa::Avx512>(rule, line, marks, walks);
}

#endif

constexpr KernelForms<RuleCounter> kRuleCounters{
    &CountByRuleOnBaseline, QUIRN_X86_FORM(&CountByRuleWithPopcnt), QUIRN_X86_FORM(&CountByRuleWithAvx2),
    QUIRN_X86_FORM(&CountByRuleWithAvx512)};
static_assert(MatchesKernelList(Kernel::CountByRule, kRuleCounters));

// LiteralCompareAvx2 on the baseline, 16 characters at a time, or one by one without vectors.
class LiteralCompareBytes {
 public:
  explicit LiteralCompareBytes(std::string_view literal) noexcept {
    for (std::size_t k = 0; k < std::min(literal.size(), kComparedAtOnce); ++k)
      wanted_[k] = literal[k];
    wanted_[kComparedAtOnce] = literal.back();
  }
  [[nodiscard]] std::uint64_t Equal(const char* chars, std::size_t k) const noexcept {
    std::uint64_t equal = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(wanted_[k]);
    for (std::size_t part = 0; part < TokenMarks::kBlock / 16; ++part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16 * part));
      equal |= static_cast<std::uint64_t>(
                   static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
               << (16 * part);
    }
#else
    for (std::size_t i = 0; i < TokenMarks::kBlock; ++i)
      equal |= std::uint64_t{chars[i] == wanted_[k]} << i;
#endif
    return equal;
  }

 private:
  std::array<char, kComparedAtOnce + 1> wanted_{};
};

// The count of "*" and then a literal of `Size` characters: the tokens whose first character like the
// literal's first begins an occurrence of it that ends the token. The first such character of each token
// is found for all of a block's tokens at once, by adding each start's next bit to the run of the other
// token characters after it: the carry stops at the first one. False, with nothing counted, when a block
// lies wholly within a token, which may then be longer than the 255 characters a token keeps.
// The carry of the run of the token characters after a start, and a start's next bit, past the block
// before.
struct SuffixCarries {
  std::uint64_t run = 0;
  std::uint64_t launched = 0;
};

// One block of CountSuffixOf, whose next block's breaks are `breaksNext`.
template <Isa Use, std::size_t Size, typename Compare>
QUIRN_HOT std::size_t CountSuffixBlock(const Compare& compare, const char* chars, std::string_view literal,
                                       std::uint64_t starts, std::uint64_t breaks, std::uint64_t breaksNext,
                                       SuffixCarries& carries) noexcept {
  const std::uint64_t firsts = compare.Equal(chars, 0) & (starts | ~breaks);  // within tokens
  const std::uint64_t others = ~firsts & ~breaks;
  const std::uint64_t launching = starts & ~firsts;
  const std::uint64_t launched = launching << 1 | carries.launched;
  carries.launched = launching >> (TokenMarks::kBlock - 1);
  std::uint64_t partial = 0, sum = 0;
  const bool over = __builtin_add_overflow(launched, others, &partial);
  const bool overAgain = __builtin_add_overflow(partial, carries.run, &sum);
  carries.run = static_cast<std::uint64_t>(over) | static_cast<std::uint64_t>(overAgain);
  const std::uint64_t firstOfToken = (starts | sum) & firsts;
  // The token goes on past each of the literal's characters and ends after them.
  std::uint64_t ending = Ahead(breaks, breaksNext, Size);
  for (std::size_t k = 1; k < Size; ++k)
    ending &= ~Ahead(breaks, breaksNext, k);
  return CountBits<Use>(LiteralPlaces<Size>(compare, chars, literal) & firstOfToken & ending);
}

// The count of "*" and then a literal of `Size` characters: the tokens whose first character like the
// literal's first begins an occurrence of it that ends the token. The first such character of each token
// is found for all of a block's tokens at once, by adding each start's next bit to the run of the other
// token characters after it: the carry stops at the first one. False, with nothing counted, when a block
// lies wholly within a token, which may then be longer than the 255 characters a token keeps. The last
// block is compared from a copy with zeros after it, so that no load reaches past the blocks.
template <Isa Use, std::size_t Size, typename Compare>
QUIRN_HOT bool CountSuffixOf(const char* line, const TokenMarks& marks, std::string_view literal,
                             std::size_t& count) noexcept {
  constexpr std::size_t kBlock = TokenMarks::kBlock;
  const std::size_t blocks = marks.blocks;
  count = 0;
  if (blocks == 0) return true;
  std::uint64_t whole = 0;
  for (std::size_t block = 0; block < blocks; ++block)
    whole |= static_cast<std::uint64_t>(marks.breaks[block] == 0);
  if (whole != 0) return false;
  const Compare compare(literal);
  SuffixCarries carries;
  std::size_t counted = 0;  // not `count`, which the compiler cannot keep in a register
  const std::size_t last = blocks - 1;
  for (std::size_t block = 0; block < last; ++block)
    counted += CountSuffixBlock<Use, Size>(compare, line + block * kBlock, literal, marks.starts[block],
                                           marks.breaks[block], marks.breaks[block + 1], carries);
  char tail[2 * kBlock] = {};
  std::memcpy(tail, line + last * kBlock, kBlock);
  counted += CountSuffixBlock<Use, Size>(compare, tail, literal, marks.starts[last], marks.breaks[last],
                                         ~std::uint64_t{0}, carries);
  count = counted;
  return true;
}

// By the copy for the literal's length; the caller gives literals of 1 to kComparedAtOnce characters.
template <Isa Use, typename Compare>
QUIRN_HOT bool CountSuffixAs(const char* line, const TokenMarks& marks, std::string_view literal,
                             std::size_t& count) noexcept {
  switch (literal.size()) {
    case 1:
      return CountSuffixOf<Use, 1, Compare>(line, marks, literal, count);
    case 2:
      return CountSuffixOf<Use, 2, Compare>(line, marks, literal, count);
    case 3:
      return CountSuffixOf<Use, 3, Compare>(line, marks, literal, count);
    default:
      return CountSuffixOf<Use, 4, Compare>(line, marks, literal, count);
  }
}

// The reference form, which tests/component/marked_match_test.cpp holds every set's form and the
// pattern's own test of each token against.
bool CountSuffixOnBaseline(const char* line, const TokenMarks& marks, std::string_view literal,
                           std::size_t& count) noexcept {
  return CountSuffixAs<Isa::Baseline, LiteralCompareBytes>(line, marks, literal, count);
}

#if defined(__x86_64__)
QUIRN_TARGET_AVX2 [[gnu::flatten]] bool CountSuffixWithAvx2(const char* line, const TokenMarks& marks,
                                                            std::string_view literal,
                                                            std::size_t& count) noexcept {
  return CountSuffixAs<Isa::Avx2, LiteralCompareAvx2>(line, marks, literal, count);
}

QUIRN_TARGET_AVX512 [[gnu::flatten]] bool CountSuffixWithAvx512(const char* line, const TokenMarks& marks,
                                                                std::string_view literal,
                                                                std::size_t& count) noexcept {
  return CountSuffixAs<Isa::Avx512, LiteralCompareAvx512>(line, marks, literal, count);
}

#endif

constexpr KernelForms<SuffixCounter> kSuffixCounters{&CountSuffixOnBaseline, std::nullopt,
                                                     QUIRN_X86_FORM(&CountSuffixWithAvx2),
                                                     QUIRN_X86_FORM(&CountSuffixWithAvx512)};
static_assert(MatchesKernelList(Kernel::CountSuffix, kSuffixCounters));

}  // namespace

RuleCounter SelectRuleCounter(Isa isa) noexcept {
  return FormFor(kRuleCounters, isa);
}

SuffixCounter SelectSuffixCounter(Isa isa) noexcept {
  return FormFor(kSuffixCounters, isa);
}

}  // namespace quirn::detail
