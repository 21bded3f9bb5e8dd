// The joiners. A line whose tokens are plain runs, or quoted runs that stand apart from the tokens around
// them, becomes its output line by keeping every token character and, of each run of separators outside
// quotes between two tokens, the first one, turned into the output separator; so each block of 64
// characters is compacted by one mask, with no step per token.
// Kernel forms (component/kernels.h): the reference form is the splitter's tokens joined by the element
// writer, which tests/component/tokenizer_reference_test.cpp (JoinerAgreesWithSplitterForEveryInstructionSet)
// holds every set's form against.
#include "component/tokenizer/token_join.h"

#include <array>
#include <cstdint>

#include "component/kernels.h"
#include "component/tokenizer/block_classes.h"

namespace quirn::detail {
namespace {

// The block's characters, separators replaced by `separator`, compacted to those that `keep` marks.
QUIRN_HOT char* CompactByBytes(const char* chars, std::size_t count, std::uint64_t separators,
                               std::uint64_t keep, char separator, char* out) noexcept {
  for (std::size_t j = 0; j < count; ++j) {
    *out = ((separators >> j) & 1) != 0 ? separator : chars[j];
    out += (keep >> j) & 1;
  }
  return out;
}

#if defined(__x86_64__)
// For each mask of 8 characters, the positions of its set bits in order: the shuffle that packs them.
constexpr std::array<std::uint64_t, 256> kPackShuffles = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned mask = 0; mask < table.size(); ++mask) {
    unsigned packed = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((mask >> bit) & 1) table[mask] |= std::uint64_t{bit} << (8 * packed++);
  }
  return table;
}();

// The 16 bits of `mask` as 16 bytes, 0xFF where the bit is set.
QUIRN_TARGET_AVX2 inline __m128i ByteMask(std::uint32_t mask) noexcept {
  const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  __m128i spread = _mm_shuffle_epi8(_mm_set1_epi16(static_cast<short>(mask)),
                                    _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  return _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
}

// CompactByBytes 16 characters a step, each half packed by a shuffle from the table; reads whole parts of
// 16 characters.
QUIRN_TARGET_AVX2 inline char* CompactByShuffles(const char* chars, std::size_t count,
                                                 std::uint64_t separators, std::uint64_t keep, char separator,
                                                 char* out) noexcept {
  const __m128i separatorBytes = _mm_set1_epi8(separator);
  for (std::size_t part = 0; part * 16 < count; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16 * part));
    bytes = _mm_blendv_epi8(bytes, separatorBytes,
                            ByteMask(static_cast<std::uint32_t>(separators >> (16 * part))));
    const auto low = static_cast<unsigned>(keep >> (16 * part)) & 0xFF;
    const auto high = static_cast<unsigned>(keep >> (16 * part + 8)) & 0xFF;
    const __m128i shuffle = _mm_set_epi64x(static_cast<long long>(kPackShuffles[high] + 0x0808080808080808),
                                           static_cast<long long>(kPackShuffles[low]));
    const __m128i packed = _mm_shuffle_epi8(bytes, shuffle);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    out += _mm_popcnt_u32(low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(packed, packed));
    out += _mm_popcnt_u32(high);
  }
  return out;
}

// CompactByBytes in one compress instruction; only the first `count` characters are read.
QUIRN_TARGET_AVX512 inline char* CompactByVector(const char* chars, std::size_t count,
                                                 std::uint64_t separators, std::uint64_t keep, char separator,
                                                 char* out) noexcept {
  __m512i bytes = _mm512_maskz_loadu_epi8(BitsBelow(count), chars);
  bytes = _mm512_mask_blend_epi8(separators, bytes, _mm512_set1_epi8(separator));
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, bytes));
  return out + _mm_popcnt_u64(keep);
}
#endif

// The quoted runs of a line so far: all bits set while one is open, and whether the block before ended
// in a token character or a closing quote.
struct JoinState {
  std::uint64_t inQuote = 0;
  std::uint64_t lastToken = 0;
  std::uint64_t lastClosing = 0;
};

// The separators outside quoted runs and the token characters of a block, or false where the quotes make
// tokens that the splitter alone knows: a quote character that is a separator, or a quoted run that
// touches a token before or after it (the two tokens would need a separator that the text lacks).
template <Isa Use>
QUIRN_HOT bool SplitByQuotes(const BlockMasks& masks, std::uint64_t valid, JoinState& state,
                             std::uint64_t& separators, std::uint64_t& tokenChars) noexcept {
  const std::uint64_t quotes = masks.quotes & valid;
  if ((quotes & masks.separators) != 0) return false;
  const std::uint64_t quoted = ParityOf<Use>(quotes) ^ state.inQuote;
  const std::uint64_t opening = quotes & quoted;
  const std::uint64_t closing = quotes & ~quoted;
  separators = masks.separators & ~quoted & valid;
  tokenChars = ~separators & valid;
  const std::uint64_t afterToken = (tokenChars << 1) | state.lastToken;
  const std::uint64_t afterClosing = (closing << 1) | state.lastClosing;
  if ((opening & afterToken) != 0 || (tokenChars & afterClosing) != 0) return false;
  state.inQuote = 0 - (quoted >> (kBlock - 1));
  state.lastClosing = closing >> (kBlock - 1);
  return true;
}

template <typename Classify, Isa Use>
QUIRN_HOT char* JoinLine(const char* line, std::size_t length, std::size_t readable,
                         const CharClasses& classes, char separator, bool separated, char* out) {
  Classify classify(classes);
  char* const start = out;
  JoinState state;
  std::uint64_t lastToken = 0;  // 1 when the block before ended in a token character
  for (std::size_t base = 0; base < length; base += kBlock) {
    char tail[kBlock];
    const char* block = ReadableBlock(line, base, readable, tail);
    BlockMasks masks = classify(block);
    const std::size_t count = std::min(length - base, kBlock);
    const std::uint64_t valid = BitsBelow(count);
    std::uint64_t separators = masks.separators & valid;
    std::uint64_t tokenChars = ~masks.separators & valid;
    if (((masks.quotes & valid) | state.inQuote | state.lastClosing) != 0) {
      state.lastToken = lastToken;
      if (!SplitByQuotes<Use>(masks, valid, state, separators, tokenChars)) return nullptr;
    }
    std::uint64_t keep = tokenChars;
    if (separated) keep |= separators & ((tokenChars << 1) | lastToken);
#if defined(__x86_64__)
    if constexpr (Use == Isa::Avx512)
      out = CompactByVector(block, count, separators, keep, separator, out);
    else if constexpr (Use == Isa::Avx2)
      out = CompactByShuffles(block, count, separators, keep, separator, out);
    else
      out = CompactByBytes(block, count, separators, keep, separator, out);
#else
    out = CompactByBytes(block, count, separators, keep, separator, out);
#endif
    lastToken = tokenChars >> (kBlock - 1);
  }
  if (state.inQuote != 0) return nullptr;  // the line ends inside a quoted run, whose state goes on
  // A run of separators at the end has left one separator after the last token, if there is one.
  const auto lastChar = static_cast<unsigned char>(line[length - 1]);
  if (separated && out != start && (classes.classOf[lastChar] & CharClasses::kSeparator) != 0) --out;
  return out;
}

template <typename Classify>
char* JoinOnBaseline(const char* line, std::size_t length, std::size_t readable, const CharClasses& classes,
                     char separator, bool separated, char* out) {
  return JoinLine<Classify, Isa::Baseline>(line, length, readable, classes, separator, separated, out);
}

#if defined(__x86_64__)
// Flattened, so that the steps built for AVX2 are inlined here.
template <typename Classify>
QUIRN_TARGET_AVX2 [[gnu::flatten]] char* JoinWithAvx2(const char* line, std::size_t length,
                                                      std::size_t readable, const CharClasses& classes,
                                                      char separator, bool separated, char* out) {
  return JoinLine<typename Avx2Of<Classify>::type, Isa::Avx2>(line, length, readable, classes, separator,
                                                              separated, out);
}

// Flattened, so that the steps built for AVX-512 are inlined here.
template <typename Classify>
QUIRN_TARGET_AVX512 [[gnu::flatten]] char* JoinWithAvx512(const char* line, std::size_t length,
                                                          std::size_t readable, const CharClasses& classes,
                                                          char separator, bool separated, char* out) {
  return JoinLine<typename Avx512Of<Classify>::type, Isa::Avx512>(line, length, readable, classes, separator,
                                                                  separated, out);
}
#endif

template <typename Classify>
struct JoinersOf {
  static constexpr KernelForms<Joiner> value{&JoinOnBaseline<Classify>, std::nullopt,
                                             QUIRN_X86_FORM(&JoinWithAvx2<Classify>),
                                             QUIRN_X86_FORM(&JoinWithAvx512<Classify>)};
  static_assert(MatchesKernelList(Kernel::JoinTokens, value));
};

}  // namespace

Joiner SelectJoiner(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<JoinersOf>(classes), isa);
}

}  // namespace quirn::detail
