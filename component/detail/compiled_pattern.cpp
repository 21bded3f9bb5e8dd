// CompiledPattern: the pattern's steps made once, with the case conversion folded into byte sets. An
// ASCII pattern's steps are walked on bytes; a token whose non-ASCII byte meets "?" or a class, the only
// step at which bytes and code points can part, and any non-ASCII pattern go to the general walk.
// Kernel forms (platform/processor.h): the literal search's reference form is the library's, which
// tests/component/compiled_pattern_test.cpp (LiteralSearchOfEverySetAgreesWithTheLibrary) holds every
// set's form against.
#include "component/detail/compiled_pattern.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "component/detail/quirn_p.h"
#include "platform/utf8.h"

namespace quirn::detail {
namespace {

constexpr unsigned char ConvertByte(unsigned char c, TBrellconvert conversion) noexcept {
  if (conversion == ccUpper && c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (conversion == ccLower && c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  return c;
}

bool IsDigitByte(unsigned char c, std::string_view /*text*/) noexcept {
  return c >= '0' && c <= '9';
}
bool IsAnyByte(unsigned char /*c*/, std::string_view /*text*/) noexcept {
  return true;
}
bool IsTextsByte(unsigned char c, std::string_view text) noexcept {
  return c == static_cast<unsigned char>(text[0]);
}
bool IsInClass(unsigned char c, std::string_view classText) noexcept {
  char character[1] = {static_cast<char>(c)};
  return TQuirn::MatchCharClass(std::string_view(character, 1), classText);
}

}  // namespace

void CompiledPattern::Compile(const ShortString& pattern, TBrellconvert conversion) noexcept {
  compiled_ = true;
  ++generation_;
  source_ = pattern;
  conversion_ = conversion;
  for (unsigned byte = 0; byte < 256; ++byte)
    converted_[byte] = ConvertByte(static_cast<unsigned char>(byte), conversion);
  text_ = pattern;
  char* chars = text_.data();
  for (std::size_t i = 0; i < text_.size(); ++i)
    chars[i] = static_cast<char>(converted_[static_cast<unsigned char>(chars[i])]);
  std::string_view text = text_.view();
  characters_ = CharactersOf(text);
  emptyMatches_ = WalkMatches(text, characters_, conversion, {});
  leastLength_ = 0;
  firstBytes_ = ByteSet();
  lastBytes_.AddAll();
  bool literalFirst = !text.empty() && !HasWildcards(text.substr(0, 1));
  for (unsigned byte = 0; byte < 256; ++byte)
    if (!literalFirst || converted_[byte] == static_cast<unsigned char>(text[0])) firstBytes_.Add(byte);
  if (!HasWildcards(text)) {
    shape_ = Shape::Literal;
    leastLength_ = text.size();
  } else if (!IsAscii(text)) {
    shape_ = Shape::General;
  } else {
    shape_ = Shape::Steps;
    CompileSteps();  // may find the Fixed shape
  }
  CompileFirstByteTest();
  CompileMarkRule();
  CompileLiteral();
}

// The longest run of plain characters outside classes: the walk compares each with one character of the
// token, and the characters of a run with consecutive ones. A run is usable when the case conversion
// leaves its characters as they are, so that the token holds it unconverted too; nothing after a "["
// without its "]" counts, since no token matches past it.
void CompiledPattern::CompileLiteral() noexcept {
  std::string_view text = text_.view();
  std::string_view longest, run;
  for (std::size_t p = 0; p < text.size(); ++p) {
    char c = text[p];
    if (c == '[') {
      std::size_t close = text.find(']', p + 1);
      if (close == std::string_view::npos) break;
      p = close;
    }
    if (c == '[' || c == '#' || c == '*' || c == '?') {
      run = {};
      continue;
    }
    run = text.substr(p - run.size(), run.size() + 1);
    if (run.size() > longest.size()) longest = run;
  }
  bool letters = false;
  for (char c : longest)
    letters = letters || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  literal_ = conversion_ != ccNone && letters ? std::string_view() : longest;
  countsSuffix_ = shape_ == Shape::Steps && conversion_ == ccNone && !literal_.empty() &&
                  literal_.size() <= kMostSuffix && text.size() == literal_.size() + 1 && text[0] == '*' &&
                  text.substr(1) == literal_.view();
}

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

#if defined(__x86_64__)
constexpr KernelForms<LiteralSearch> kLiteralSearches{&SearchByLibrary, std::nullopt, &SearchFirstAndLast,
                                                      std::nullopt};
#else
constexpr KernelForms<LiteralSearch> kLiteralSearches{&SearchByLibrary, std::nullopt, std::nullopt,
                                                      std::nullopt};
#endif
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

constexpr KernelForms<LiteralMarker> kLiteralMarkers{&MarkByLibrary, std::nullopt, &MarkLiteralWithAvx2,
                                                     &MarkLiteralWithAvx512};
#else
constexpr KernelForms<LiteralMarker> kLiteralMarkers{&MarkByLibrary, std::nullopt, std::nullopt,
                                                     std::nullopt};
#endif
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

// Bit i is set when byte i of the 64-character block at `chars` is in one of the ranges: 16 bytes at a
// time on the baseline, or byte by byte where the processor has no vectors.
template <Isa Use>
QUIRN_HOT std::uint64_t InRanges(const char* chars, const ByteRanges& ranges) noexcept {
  std::uint64_t in = 0;
#if defined(__SSE2__)
  const __m128i low0 = _mm_set1_epi8(static_cast<char>(ranges[0].low));
  const __m128i span0 = _mm_set1_epi8(static_cast<char>(ranges[0].span));
  const __m128i low1 = _mm_set1_epi8(static_cast<char>(ranges[1].low));
  const __m128i span1 = _mm_set1_epi8(static_cast<char>(ranges[1].span));
  for (std::size_t part = 0; part < TokenMarks::kBlock / 16; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16 * part));
    __m128i above0 = _mm_sub_epi8(bytes, low0);
    __m128i above1 = _mm_sub_epi8(bytes, low1);
    __m128i both = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(above0, span0), above0),
                                _mm_cmpeq_epi8(_mm_min_epu8(above1, span1), above1));
    in |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(both))) << (16 * part);
  }
#else
  for (std::size_t i = 0; i < TokenMarks::kBlock; ++i) {
    const auto byte = static_cast<unsigned char>(chars[i]);
    bool inOne = false;
    for (const ByteRange& range : ranges)
      inOne = inOne || static_cast<unsigned char>(byte - range.low) <= range.span;
    in |= std::uint64_t{inOne} << i;
  }
#endif
  return in;
}

// Bit i is set when byte i of the block is 0x80 or more.
template <Isa Use>
QUIRN_HOT std::uint64_t HighBytes(const char* chars) noexcept {
  std::uint64_t high = 0;
#if defined(__SSE2__)
  for (std::size_t part = 0; part < TokenMarks::kBlock / 16; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16 * part));
    high |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(bytes))) << (16 * part);
  }
#else
  for (std::size_t i = 0; i < TokenMarks::kBlock; ++i)
    high |= std::uint64_t{static_cast<unsigned char>(chars[i]) >= 0x80} << i;
#endif
  return high;
}

#if defined(__x86_64__)
QUIRN_TARGET_AVX2 std::uint64_t InRangesAvx2(const char* chars, const ByteRanges& ranges) noexcept {
  const __m256i low0 = _mm256_set1_epi8(static_cast<char>(ranges[0].low));
  const __m256i span0 = _mm256_set1_epi8(static_cast<char>(ranges[0].span));
  const __m256i low1 = _mm256_set1_epi8(static_cast<char>(ranges[1].low));
  const __m256i span1 = _mm256_set1_epi8(static_cast<char>(ranges[1].span));
  std::uint64_t in = 0;
  for (std::size_t part = 0; part < TokenMarks::kBlock / 32; ++part) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + 32 * part));
    __m256i above0 = _mm256_sub_epi8(bytes, low0);
    __m256i above1 = _mm256_sub_epi8(bytes, low1);
    __m256i both = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(above0, span0), above0),
                                   _mm256_cmpeq_epi8(_mm256_min_epu8(above1, span1), above1));
    in |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(both))) << (32 * part);
  }
  return in;
}

QUIRN_TARGET_AVX2 std::uint64_t HighBytesAvx2(const char* chars) noexcept {
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + 32));
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(first))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(second))) << 32;
}

QUIRN_TARGET_AVX512 std::uint64_t InRangesAvx512(const char* chars, const ByteRanges& ranges) noexcept {
  const __m512i bytes = _mm512_loadu_si512(chars);
  const __mmask64 in0 =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(ranges[0].low))),
                             _mm512_set1_epi8(static_cast<char>(ranges[0].span)));
  const __mmask64 in1 =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(ranges[1].low))),
                             _mm512_set1_epi8(static_cast<char>(ranges[1].span)));
  return in0 | in1;
}

QUIRN_TARGET_AVX512 std::uint64_t HighBytesAvx512(const char* chars) noexcept {
  return _mm512_movepi8_mask(_mm512_loadu_si512(chars));
}
#endif

template <Isa Use>
QUIRN_HOT std::uint64_t ClassOf(const char* chars, const ByteRanges& ranges) noexcept {
#if defined(__x86_64__)
  if constexpr (Use == Isa::Avx512) return InRangesAvx512(chars, ranges);
  if constexpr (Use == Isa::Avx2) return InRangesAvx2(chars, ranges);
#endif
  return InRanges<Use>(chars, ranges);
}

template <Isa Use>
QUIRN_HOT std::uint64_t HighOf(const char* chars) noexcept {
#if defined(__x86_64__)
  if constexpr (Use == Isa::Avx512) return HighBytesAvx512(chars);
  if constexpr (Use == Isa::Avx2) return HighBytesAvx2(chars);
#endif
  return HighBytes<Use>(chars);
}

template <Isa Use>
QUIRN_HOT std::size_t CountOf(std::uint64_t bits) noexcept {
  if constexpr (Use == Isa::Baseline)
    return static_cast<std::size_t>(std::popcount(bits));
  else
    return static_cast<std::size_t>(__builtin_popcountll(bits));  // one instruction where built for it
}

// Bit i: bit i + `shift` of a block's mask, continued by `next`, the next block's.
constexpr std::uint64_t Ahead(std::uint64_t mask, std::uint64_t next, std::size_t shift) noexcept {
  return shift == 0 ? mask : (mask >> shift) | (next << (TokenMarks::kBlock - shift));
}

// The classes of a block's characters at the rule's positions, and its bytes of 0x80 or more.
template <std::size_t Positions>
struct BlockClasses {
  std::array<std::uint64_t, Positions + 1> in{};  // one more, so that no array is empty
  std::uint64_t high = 0;
};

template <Isa Use, std::size_t Positions>
QUIRN_HOT BlockClasses<Positions> ClassesOf(const MarkRule& rule, const char* chars) noexcept {
  BlockClasses<Positions> classes;
  for (std::size_t p = 0; p < Positions; ++p)
    classes.in[p] = ClassOf<Use>(chars, rule.classes[p]);
  if (rule.anyWalksHigh) classes.high = HighOf<Use>(chars);
  return classes;
}

// The rule on one block, whose next block has `next` and `breaksNext`: a start matches when the character
// at each position is in its class and the breaks after it give the length. The starts that a byte of
// 0x80 or more under "?" or a class leaves to the walk are put in `walked` and not counted.
template <Isa Use, std::size_t Positions, bool AtLeast>
QUIRN_HOT std::size_t CountBlockByRule(const MarkRule& rule, const BlockClasses<Positions>& classes,
                                       const BlockClasses<Positions>& next, std::uint64_t starts,
                                       std::uint64_t breaks, std::uint64_t breaksNext,
                                       std::uint64_t& walked) noexcept {
  // The token goes on past each character before `within`; with an exact length it ends there.
  constexpr std::size_t kWithin = AtLeast ? (Positions == 0 ? 0 : Positions + 1) : Positions;
  std::uint64_t decided = starts;
  walked = 0;
  for (std::size_t p = 0; p < Positions; ++p) {
    decided &= Ahead(classes.in[p], next.in[p], p);
    if (rule.walksHigh[p]) walked |= Ahead(classes.high, next.high, p);
  }
  for (std::size_t p = 1; p < kWithin; ++p)
    decided &= ~Ahead(breaks, breaksNext, p);
  if constexpr (!AtLeast) decided &= Ahead(breaks, breaksNext, Positions);
  walked &= starts;
  return CountOf<Use>(decided & ~walked);
}

// The rule a block at a time, each block's classes taken once; past the last block there are no
// characters, only breaks.
template <Isa Use, std::size_t Positions, bool AtLeast>
QUIRN_HOT std::size_t CountByRuleOf(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                    RuleWalks& walks) noexcept {
  if (marks.blocks == 0) return 0;
  std::size_t count = 0;
  BlockClasses<Positions> classes = ClassesOf<Use, Positions>(rule, line);
  const std::size_t last = marks.blocks - 1;
  for (std::size_t block = 0; block < last; ++block) {
    const BlockClasses<Positions> next =
        ClassesOf<Use, Positions>(rule, line + (block + 1) * TokenMarks::kBlock);
    count += CountBlockByRule<Use, Positions, AtLeast>(
        rule, classes, next, marks.starts[block], marks.breaks[block], marks.breaks[block + 1], walks[block]);
    classes = next;
  }
  count +=
      CountBlockByRule<Use, Positions, AtLeast>(rule, classes, BlockClasses<Positions>{}, marks.starts[last],
                                                marks.breaks[last], ~std::uint64_t{0}, walks[last]);
  return count;
}

// The rule's count, by the copy made for its number of positions and its length rule.
template <Isa Use>
QUIRN_HOT std::size_t CountByRuleAs(const MarkRule& rule, const char* line, const TokenMarks& marks,
                                    RuleWalks& walks) noexcept {
  static_assert(MarkRule::kMostPositions == 4, "a copy for each number of positions");
  if (rule.atLeast) {
    switch (rule.positions) {
      case 0:
        return CountByRuleOf<Use, 0, true>(rule, line, marks, walks);
      case 1:
        return CountByRuleOf<Use, 1, true>(rule, line, marks, walks);
      case 2:
        return CountByRuleOf<Use, 2, true>(rule, line, marks, walks);
      case 3:
        return CountByRuleOf<Use, 3, true>(rule, line, marks, walks);
      default:
        return CountByRuleOf<Use, 4, true>(rule, line, marks, walks);
    }
  }
  switch (rule.positions) {
    case 0:
      return 0;  // no rule has no positions and an exact length
    case 1:
      return CountByRuleOf<Use, 1, false>(rule, line, marks, walks);
    case 2:
      return CountByRuleOf<Use, 2, false>(rule, line, marks, walks);
    case 3:
      return CountByRuleOf<Use, 3, false>(rule, line, marks, walks);
    default:
      return CountByRuleOf<Use, 4, false>(rule, line, marks, walks);
  }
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

constexpr KernelForms<RuleCounter> kRuleCounters{&CountByRuleOnBaseline, &CountByRuleWithPopcnt,
                                                 &CountByRuleWithAvx2, &CountByRuleWithAvx512};
#else
constexpr KernelForms<RuleCounter> kRuleCounters{&CountByRuleOnBaseline, std::nullopt, std::nullopt,
                                                 std::nullopt};
#endif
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
  return CountOf<Use>(LiteralPlaces<Size>(compare, chars, literal) & firstOfToken & ending);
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

constexpr KernelForms<SuffixCounter> kSuffixCounters{&CountSuffixOnBaseline, std::nullopt,
                                                     &CountSuffixWithAvx2, &CountSuffixWithAvx512};
#else
constexpr KernelForms<SuffixCounter> kSuffixCounters{&CountSuffixOnBaseline, std::nullopt, std::nullopt,
                                                     std::nullopt};
#endif
static_assert(MatchesKernelList(Kernel::CountSuffix, kSuffixCounters));

}  // namespace

RuleCounter SelectRuleCounter(Isa isa) noexcept {
  return FormFor(kRuleCounters, isa);
}

SuffixCounter SelectSuffixCounter(Isa isa) noexcept {
  return FormFor(kSuffixCounters, isa);
}

std::size_t CompiledPattern::RangesOf(const ByteSet& set, ByteRanges& ranges) noexcept {
  std::size_t count = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!set.Has(static_cast<unsigned char>(byte))) continue;
    bool opens = byte == 0 || !set.Has(static_cast<unsigned char>(byte - 1));
    if (opens && ++count <= ranges.size()) ranges[count - 1].low = static_cast<unsigned char>(byte);
    if (count <= ranges.size())
      ranges[count - 1].span = static_cast<unsigned char>(byte - ranges[count - 1].low);
  }
  if (count == 1) ranges[1] = ranges[0];
  return count;
}

// The first-byte set as at most two ranges of byte values, when it is one or two, which blocks of 16
// bytes are compared against at once.
void CompiledPattern::CompileFirstByteTest() noexcept {
  const std::size_t ranges = RangesOf(firstBytes_, firstRanges_);
  firstByteTest_ = ranges == 0 || ranges > firstRanges_.size() ? FirstByteTest::Table : FirstByteTest::Ranges;
  if (ranges == 1 && firstRanges_[0].low == 0 && firstRanges_[0].span == 255)
    firstByteTest_ = FirstByteTest::Any;
#if !defined(__SSE2__)
  if (firstByteTest_ == FirstByteTest::Ranges) firstByteTest_ = FirstByteTest::Table;
#endif
}

// The rule for the shapes that the classes of their first four characters at most and the length decide:
// a literal of one to four characters, one to four one-character steps with or without a final "*", and a
// lone "*". Each class must be one or two ranges.
void CompiledPattern::CompileMarkRule() noexcept {
  markRule_ = MarkRule();
  MarkRule& rule = markRule_;
  if (shape_ == Shape::Literal) {
    const std::string_view text = text_.view();
    if (text.empty() || text.size() > MarkRule::kMostPositions) return;
    rule.positions = text.size();
    for (std::size_t p = 0; p < text.size(); ++p) {
      ByteSet members;
      for (unsigned byte = 0; byte < 256; ++byte)
        if (converted_[byte] == static_cast<unsigned char>(text[p])) members.Add(byte);
      if (!AddRuleClass(p, members, false)) return;
    }
  } else if (shape_ == Shape::Fixed) {
    if (fixedCount_ > MarkRule::kMostPositions) return;
    rule.positions = fixedCount_;
    rule.atLeast = endsInStar_;
    for (std::size_t p = 0; p < fixedCount_; ++p) {
      ByteSet members;
      for (unsigned byte = 0; byte < 128; ++byte)
        if (steps_[p].Has(static_cast<unsigned char>(byte))) members.Add(byte);
      if (!AddRuleClass(p, members, steps_[p].kind == StepKind::AnyChar)) return;
    }
  } else if (shape_ == Shape::Steps && stepCount_ == 1 && steps_[0].kind == StepKind::StarEnd) {
    rule.atLeast = true;
  } else {
    return;
  }
  rule.usable = true;
}

bool CompiledPattern::AddRuleClass(std::size_t position, const ByteSet& members, bool walksHigh) noexcept {
  const std::size_t ranges = RangesOf(members, markRule_.classes[position]);
  if (ranges == 0 || ranges > markRule_.classes[position].size()) return false;
  markRule_.walksHigh[position] = walksHigh;
  markRule_.anyWalksHigh = markRule_.anyWalksHigh || walksHigh;
  return true;
}

// The step's set holds the ASCII bytes that, case-converted, are members.
CompiledPattern::Step CompiledPattern::StepOf(StepKind kind,
                                              bool (*member)(unsigned char byte, std::string_view text),
                                              std::string_view text) const noexcept {
  Step step;
  step.kind = kind;
  int members = 0;
  for (unsigned byte = 0; byte < 128; ++byte) {
    if (!member(converted_[byte], text)) continue;
    (byte < 64 ? step.low : step.high) |= std::uint64_t{1} << (byte & 63);
    step.only = members++ == 0 ? static_cast<int>(byte) : -1;
  }
  return step;
}

void CompiledPattern::CompileSteps() noexcept {
  std::string_view text = text_.view();
  stepCount_ = 0;
  std::size_t characterSteps = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    Step step;
    switch (text[p]) {
      case '[': {
        std::size_t close = text.find(']', p + 1);
        if (close == std::string_view::npos) {
          step.kind = StepKind::Unclosed;
          break;
        }
        step = StepOf(StepKind::AnyChar, IsInClass, text.substr(p, close - p + 1));
        p = close;
        ++characterSteps;
        break;
      }
      case '*':
        if (p + 1 == text.size()) {
          step.kind = StepKind::StarEnd;
          break;
        }
        step = StepOf(StepKind::Star, text[p + 1] == '#' ? IsDigitByte : IsTextsByte, text.substr(p + 1));
        break;
      case '?':
        step = StepOf(StepKind::AnyChar, IsAnyByte, {});
        ++characterSteps;
        break;
      case '#':
        step = StepOf(StepKind::Char, IsDigitByte, {});
        ++characterSteps;
        break;
      default:
        step = StepOf(StepKind::Char, IsTextsByte, text.substr(p));
        ++characterSteps;
        break;
    }
    steps_[stepCount_++] = step;
    if (step.kind == StepKind::Unclosed || step.kind == StepKind::StarEnd) break;
  }
  // Each character step takes a character of its own; a final "*" is reached only with one left.
  endsInStar_ = steps_[stepCount_ - 1].kind == StepKind::StarEnd;
  leastLength_ = characterSteps + (endsInStar_ && stepCount_ > 1 ? 1 : 0);
  fixedCount_ = stepCount_ - (endsInStar_ ? 1 : 0);
  anyCharSteps_ = false;
  bool fixed = fixedCount_ > 0;
  for (std::size_t i = 0; i < fixedCount_; ++i) {
    fixed = fixed && (steps_[i].kind == StepKind::Char || steps_[i].kind == StepKind::AnyChar);
    anyCharSteps_ = anyCharSteps_ || steps_[i].kind == StepKind::AnyChar;
  }
  if (fixed) shape_ = Shape::Fixed;
  // A walk that ends on a literal character or "#" has matched the token's last byte with it.
  const Step& last = steps_[stepCount_ - 1];
  if (last.kind == StepKind::Char) {
    lastBytes_ = ByteSet();
    for (unsigned byte = 0; byte < 128; ++byte)
      if (last.Has(static_cast<unsigned char>(byte))) lastBytes_.Add(byte);
  }
  const Step& first = steps_[0];
  if (first.kind != StepKind::Char && first.kind != StepKind::AnyChar) return;
  firstBytes_ = ByteSet();
  for (unsigned byte = 0; byte < 256; ++byte)
    if (byte >= 0x80 ? first.kind == StepKind::AnyChar : first.Has(static_cast<unsigned char>(byte)))
      firstBytes_.Add(byte);
}

bool CompiledPattern::MatchesLiteral(std::string_view token) const noexcept {
  std::string_view text = text_.view();
  if (token.size() != text.size()) return false;
  if (conversion_ == ccNone) return std::memcmp(token.data(), text.data(), text.size()) == 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (converted_[static_cast<unsigned char>(token[i])] != static_cast<unsigned char>(text[i])) return false;
  return true;
}

// The one-pass walk of the general matcher on the compiled steps, for a non-empty token.
CompiledPattern::Answer CompiledPattern::WalkSteps(std::string_view token) const noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(token.data());
  const std::size_t size = token.size();
  std::size_t p = 0;
  std::size_t t = 0;
  for (;;) {
    const Step& step = steps_[p];
    switch (step.kind) {
      case StepKind::Char:
        if (!step.Has(bytes[t])) return Answer::No;
        break;
      case StepKind::AnyChar:
        if (bytes[t] >= 0x80) return Answer::Walk;
        if (!step.Has(bytes[t])) return Answer::No;
        break;
      case StepKind::Star: {
        if (step.only >= 0) {
          const void* found = std::memchr(bytes + t, step.only, size - t);
          if (found == nullptr) return Answer::No;
          t = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
        } else {
          while (t < size && !step.Has(bytes[t]))
            ++t;
          if (t == size) return Answer::No;
        }
        ++p;  // the next step takes the byte found; neither pattern nor token is done
        continue;
      }
      case StepKind::StarEnd:
        return Answer::Yes;
      case StepKind::Unclosed:
        return Answer::No;
    }
    ++p;
    ++t;
    bool patternDone = p == stepCount_;
    bool tokenDone = t == size;
    if (patternDone || tokenDone) return patternDone && tokenDone ? Answer::Yes : Answer::No;
  }
}

// Fixed steps, on a token no shorter than they are: each byte in its step's set, then the length rule.
// The token's bytes past the steps are more characters whether it is read as UTF-8 or not.
inline CompiledPattern::Answer CompiledPattern::WalkFixed(std::string_view token) const noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(token.data());
  bool lengthFits = endsInStar_ || token.size() == fixedCount_;
  if (!lengthFits && !anyCharSteps_) return Answer::No;
  for (std::size_t i = 0; i < fixedCount_; ++i) {
    if (steps_[i].Has(bytes[i])) continue;
    return bytes[i] >= 0x80 && steps_[i].kind == StepKind::AnyChar ? Answer::Walk : Answer::No;
  }
  return lengthFits ? Answer::Yes : Answer::No;
}

// `run.template operator()<shape>()` for the pattern's shape: the one switch on it, outside the loops
// that each shape's copy runs.
template <typename Run>
decltype(auto) CompiledPattern::ForShape(Run&& run) const {
  switch (shape_) {
    case Shape::Literal:
      return run.template operator()<Shape::Literal>();
    case Shape::Fixed:
      return run.template operator()<Shape::Fixed>();
    case Shape::Steps:
      return run.template operator()<Shape::Steps>();
    case Shape::General:
      break;
  }
  return run.template operator()<Shape::General>();
}

// A non-empty token of at most 255 characters that passed the first-byte and length test, by the walk
// of the shape.
template <CompiledPattern::Shape shape>
[[gnu::always_inline]] inline bool CompiledPattern::MatchesPassedAs(std::string_view token) const noexcept {
  if constexpr (shape == Shape::Literal) return MatchesLiteral(token);
  Answer answer = Answer::Walk;
  if constexpr (shape == Shape::Fixed) answer = WalkFixed(token);
  if constexpr (shape == Shape::Steps) answer = WalkSteps(token);
  return answer == Answer::Walk ? Walk(token) : answer == Answer::Yes;
}

// Inlined into its callers, each made for one shape, so that NextMatch runs through a line's tokens
// without calls or a switch per token.
template <CompiledPattern::Shape shape>
[[gnu::always_inline]] inline bool CompiledPattern::MatchesNonEmpty(std::string_view token) const noexcept {
  return MayMatch(token) && MatchesPassedAs<shape>(token);
}

// A non-empty token that passed the first-byte and length test.
bool CompiledPattern::MatchesPassed(std::string_view token) const noexcept {
  if (token.size() > ShortString::MaxLength)
    return WalkMatches(text_.view(), characters_, conversion_, token);
  return ForShape([&]<Shape shape>() { return MatchesPassedAs<shape>(token); });
}

template <CompiledPattern::Shape shape>
std::size_t CompiledPattern::NextMatchOf(const TStringList& tokens, std::size_t index,
                                         std::size_t count) const noexcept {
  const TStringList::Span* spans = tokens.SpanData();
  const char* chars = tokens.TextData();
  for (; index < count; ++index) {
    std::string_view token(chars + spans[index].offset, spans[index].length);  // never over 255
    if (token.empty() ? emptyMatches_ : MatchesNonEmpty<shape>(token)) break;
  }
  return index;
}

std::size_t CompiledPattern::NextMatch(const TStringList& tokens, std::size_t index,
                                       std::size_t count) const noexcept {
  return ForShape([&]<Shape shape>() { return NextMatchOf<shape>(tokens, index, count); });
}

// The starts of block `block` whose first byte passes: most fail, and none is tested with a branch.
[[gnu::always_inline]] inline std::uint64_t CompiledPattern::FirstByteCandidates(
    const char* line, std::size_t block, std::uint64_t starts) const noexcept {
  const char* chars = line + block * TokenMarks::kBlock;
  switch (firstByteTest_) {
    case FirstByteTest::Any:
      return starts;
    case FirstByteTest::Ranges:
      return starts & InRanges<Isa::Baseline>(chars, firstRanges_);
    case FirstByteTest::Table:
      break;
  }
  std::uint64_t kept = 0;
  for (; starts != 0; starts &= starts - 1) {
    const auto bit = static_cast<unsigned>(std::countr_zero(starts));
    kept |= std::uint64_t{firstBytes_.Has(static_cast<unsigned char>(chars[bit]))} << bit;
  }
  return kept;
}

// The cursor's candidates are taken again when the pattern was compiled since they were found.
template <CompiledPattern::Shape shape>
[[gnu::always_inline]] inline bool CompiledPattern::NextMarkedMatchOf(const char* line,
                                                                      const TokenMarks& marks,
                                                                      MarkCursor& cursor) const noexcept {
  std::size_t block = cursor.block;
  std::uint64_t candidates = cursor.candidates;
  if (cursor.filteredFor != generation_) {
    std::uint64_t unvisited = cursor.nextBit < TokenMarks::kBlock ? ~std::uint64_t{0} << cursor.nextBit : 0;
    candidates = FirstByteCandidates(line, block, marks.starts[block] & unvisited);
  }
  for (;;) {
    while (candidates == 0) {
      if (block + 1 >= marks.blocks) return false;
      ++block;
      candidates = FirstByteCandidates(line, block, marks.starts[block]);
    }
    const auto bit = static_cast<std::size_t>(std::countr_zero(candidates));
    candidates &= candidates - 1;
    const std::size_t begin = block * TokenMarks::kBlock + bit;
    const std::size_t end = marks.TokenEnd(block, bit);
    if (MatchesNonEmpty<shape>({line + begin, std::min(end - begin, ShortString::MaxLength)})) {
      cursor = {block, bit + 1, candidates, generation_};
      return true;
    }
  }
}

bool CompiledPattern::NextMarkedMatch(const char* line, const TokenMarks& marks,
                                      MarkCursor& cursor) const noexcept {
  return ForShape([&]<Shape shape>() { return NextMarkedMatchOf<shape>(line, marks, cursor); });
}

// Each pass of the loop of one shape runs until the pattern is compiled again.
template <CompiledPattern::Shape shape>
CompiledPattern::Visit CompiledPattern::VisitMarkedMatchesOf(const char* line, const TokenMarks& marks,
                                                             MarkCursor& cursor, MatchVisitor visit,
                                                             void* context) const {
  const std::uint64_t generation = generation_;
  while (NextMarkedMatchOf<shape>(line, marks, cursor)) {
    if (!visit(context)) return Visit::Stopped;
    if (generation_ != generation) return Visit::Recompiled;
  }
  return Visit::Done;
}

bool CompiledPattern::VisitMarkedMatches(const char* line, const TokenMarks& marks, MarkCursor& cursor,
                                         MatchVisitor visit, void* context) const {
  for (;;) {
    Visit visited = ForShape(
        [&]<Shape shape>() { return VisitMarkedMatchesOf<shape>(line, marks, cursor, visit, context); });
    if (visited != Visit::Recompiled) return visited == Visit::Done;
  }
}

namespace {

// The last start at or before `at`, or `at` + 1 when there is none: a token holds character `at` only
// if it begins there.
[[gnu::always_inline]] inline std::size_t LastStartAtOrBefore(const TokenMarks& marks,
                                                              std::size_t at) noexcept {
  std::size_t block = at / TokenMarks::kBlock;
  std::uint64_t starts =
      marks.starts[block] & (~std::uint64_t{0} >> (TokenMarks::kBlock - 1 - at % TokenMarks::kBlock));
  while (starts == 0) {
    if (block == 0) return at + 1;
    starts = marks.starts[--block];
  }
  return block * TokenMarks::kBlock + TokenMarks::kBlock - 1 -
         static_cast<std::size_t>(std::countl_zero(starts));
}

}  // namespace

// How many of the tokens that start at `starts`, bits of block `block`, match, one by one.
template <CompiledPattern::Shape shape>
[[gnu::always_inline]] inline std::size_t CompiledPattern::CountStartsOf(
    const char* line, const TokenMarks& marks, std::size_t block, std::uint64_t starts) const noexcept {
  std::size_t count = 0;
  for (; starts != 0; starts &= starts - 1) {
    const auto bit = static_cast<std::size_t>(std::countr_zero(starts));
    const std::size_t begin = block * TokenMarks::kBlock + bit;
    const std::size_t length = std::min(marks.TokenEnd(block, bit) - begin, ShortString::MaxLength);
    count += MatchesNonEmpty<shape>({line + begin, length}) ? 1U : 0U;
  }
  return count;
}

// The rule's count, and the tests of the starts that it leaves to them.
std::size_t CompiledPattern::CountByRule(RuleCounter counter, const char* line,
                                         const TokenMarks& marks) const noexcept {
  RuleWalks walks;
  std::size_t count = counter(markRule_, line, marks, walks);
  if (!markRule_.anyWalksHigh) return count;
  for (std::size_t block = 0; block < marks.blocks; ++block) {
    if (walks[block] == 0) continue;
    count += ForShape([&]<Shape shape>() { return CountStartsOf<shape>(line, marks, block, walks[block]); });
  }
  return count;
}

// Without a literal, the candidates of each word, as NextMarkedMatchOf takes them. With one, the tokens
// that hold its occurrences, in turn: a token is tested once, and only when an occurrence lies within its
// first 255 characters; where a token's first occurrence does not, no later one does.
template <CompiledPattern::Shape shape>
std::size_t CompiledPattern::CountMarkedMatchesOf(const MarkedCounters& counters, const char* line,
                                                  const TokenMarks& marks) const noexcept {
  std::size_t count = 0;
  if (countsSuffix_ && counters.suffix(line, marks, literal_.view(), count)) return count;
  if (literal_.empty()) {
    for (std::size_t block = 0; block < marks.blocks; ++block)
      count +=
          CountStartsOf<shape>(line, marks, block, FirstByteCandidates(line, block, marks.starts[block]));
    return count;
  }
  std::size_t tested = marks.length;  // the start of the token tested last
  auto test = [&](std::size_t found) {
    const std::size_t begin = LastStartAtOrBefore(marks, found);
    if (begin > found || begin == tested) return;
    tested = begin;
    const std::size_t block = begin / TokenMarks::kBlock;
    const std::size_t end = marks.TokenEnd(block, begin % TokenMarks::kBlock);
    const std::size_t length = std::min(end - begin, ShortString::MaxLength);
    if (found + literal_.size() > begin + length) return;
    count += MatchesNonEmpty<shape>({line + begin, length}) ? 1U : 0U;
  };
  LiteralMarks places;
  counters.literal(line, marks.blocks, marks.length, literal_.view(), places);
  // The blocks that hold places, a bit each, so that the many without are passed over with no branch.
  constexpr std::size_t kBlock = TokenMarks::kBlock;
  std::array<std::uint64_t, (TokenMarks::kMaxBlocks + kBlock - 1) / kBlock> held{};
  for (std::size_t block = 0; block < marks.blocks; ++block)
    held[block / kBlock] |= std::uint64_t{places[block] != 0} << (block % kBlock);
  for (std::size_t word = 0; word < held.size(); ++word) {
    for (std::uint64_t blocks = held[word]; blocks != 0; blocks &= blocks - 1) {
      const std::size_t block = word * kBlock + static_cast<std::size_t>(std::countr_zero(blocks));
      for (std::uint64_t left = places[block]; left != 0; left &= left - 1)
        test(block * kBlock + static_cast<std::size_t>(std::countr_zero(left)));
    }
  }
  return count;
}

std::size_t CompiledPattern::CountMarkedMatches(const char* line, const TokenMarks& marks) const noexcept {
  static const MarkedCounters counters = MarkedCountersFor(ChosenIsa());
  return CountMarkedMatchesWith(counters, line, marks);
}

std::size_t CompiledPattern::CountMarkedMatchesOn(Isa isa, const char* line,
                                                  const TokenMarks& marks) const noexcept {
  return CountMarkedMatchesWith(MarkedCountersFor(isa), line, marks);
}

CompiledPattern::MarkedCounters CompiledPattern::MarkedCountersFor(Isa isa) noexcept {
  return {SelectRuleCounter(isa), SelectLiteralMarker(isa), SelectSuffixCounter(isa)};
}

std::size_t CompiledPattern::CountMarkedMatchesWith(const MarkedCounters& counters, const char* line,
                                                    const TokenMarks& marks) const noexcept {
  if (markRule_.usable) return CountByRule(counters.rule, line, marks);
  return ForShape([&]<Shape shape>() { return CountMarkedMatchesOf<shape>(counters, line, marks); });
}

}  // namespace quirn::detail
