// The joiners. A line whose tokens are plain runs, or quoted runs that stand apart from the tokens around
// them, becomes its output line by keeping every token character and, of each run of separators outside
// quotes between two tokens, the first one, turned into the output separator; so each block of 64
// characters is compacted by one mask, with no step per token.
// Kernel forms (component/kernels.h): the reference form is the splitter's tokens joined by the element
// writer, which tests/component/tokenizer_reference_test.cpp (JoinerAgreesWithSplitterForEveryInstructionSet)
// holds every set's form against.
#include "component/tokenizer/token_join.h"

#include <array>
#include <bit>
#include <cstdint>

#include "component/kernels.h"
#include "component/tokenizer/block_classes.h"

namespace quirn::detail {
namespace {

// What a block's characters become before they are compacted: separators the output separator, line
// ends the output line end.
struct Replacements {
  std::uint64_t separators = 0;
  char separator = 0;
  std::uint64_t lineEnds = 0;
  char lineEnd = 0;
};

// The block's characters, replaced, compacted to those that `keep` marks.
QUIRN_HOT char* CompactByBytes(const char* chars, std::size_t count, const Replacements& replace,
                               std::uint64_t keep, char* out) noexcept {
  for (std::size_t j = 0; j < count; ++j) {
    *out = ((replace.separators >> j) & 1) != 0 ? replace.separator
           : ((replace.lineEnds >> j) & 1) != 0 ? replace.lineEnd
                                                : chars[j];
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
                                                 const Replacements& replace, std::uint64_t keep,
                                                 char* out) noexcept {
  const __m128i separatorBytes = _mm_set1_epi8(replace.separator);
  const __m128i lineEndBytes = _mm_set1_epi8(replace.lineEnd);
  for (std::size_t part = 0; part * 16 < count; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16 * part));
    bytes = _mm_blendv_epi8(bytes, separatorBytes,
                            ByteMask(static_cast<std::uint32_t>(replace.separators >> (16 * part))));
    if (replace.lineEnds != 0)
      bytes = _mm_blendv_epi8(bytes, lineEndBytes,
                              ByteMask(static_cast<std::uint32_t>(replace.lineEnds >> (16 * part))));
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
                                                 const Replacements& replace, std::uint64_t keep,
                                                 char* out) noexcept {
  __m512i bytes = _mm512_maskz_loadu_epi8(BitsBelow(count), chars);
  bytes = _mm512_mask_blend_epi8(replace.separators, bytes, _mm512_set1_epi8(replace.separator));
  bytes = _mm512_mask_blend_epi8(replace.lineEnds, bytes, _mm512_set1_epi8(replace.lineEnd));
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, bytes));
  return out + _mm_popcnt_u64(keep);
}
#endif

// The block's characters, replaced, compacted by the form of `Use`.
template <Isa Use>
QUIRN_HOT char* Compact(const char* chars, std::size_t count, const Replacements& replace, std::uint64_t keep,
                        char* out) noexcept {
#if defined(__x86_64__)
  if constexpr (Use == Isa::Avx512) return CompactByVector(chars, count, replace, keep, out);
  if constexpr (Use == Isa::Avx2) return CompactByShuffles(chars, count, replace, keep, out);
#endif
  return CompactByBytes(chars, count, replace, keep, out);
}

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
    out = Compact<Use>(block, count, {separators, separator, 0, 0}, keep, out);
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

#if defined(__x86_64__)
QUIRN_TARGET_AVX512 inline std::uint64_t CrsByAvx512(const char* chars) noexcept {
  return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(chars), _mm512_set1_epi8('\r'));
}

QUIRN_TARGET_AVX2 inline std::uint64_t CrsByAvx2(const char* chars) noexcept {
  const __m256i cr = _mm256_set1_epi8('\r');
  const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars)), cr)));
  const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + 32)), cr)));
  return std::uint64_t{low} | std::uint64_t{high} << 32;
}
#endif

// The CRs of a block, a bit each.
template <Isa Use>
QUIRN_HOT std::uint64_t CrsOf(const char* chars) noexcept {
#if defined(__x86_64__)
  if constexpr (Use == Isa::Avx512) return CrsByAvx512(chars);
  if constexpr (Use == Isa::Avx2) return CrsByAvx2(chars);
#endif
  std::uint64_t crs = 0;
  for (std::size_t j = 0; j < kBlock; ++j)
    crs |= std::uint64_t{chars[j] == '\r'} << j;
  return crs;
}

// A block of a window, classified; it is compacted once the next block is, since a separator is kept at
// the end of its run, which the token after it, perhaps in the next block, decides.
struct WindowBlock {
  const char* chars = nullptr;
  std::uint64_t separators = 0;     // outside quoted runs
  std::uint64_t keep = 0;           // but the separators that end a run between two tokens of a line
  std::uint64_t lineEnds = 0;       // the first characters of the line ends kept
  std::uint64_t lastEnds = 0;       // the last characters of the line ends kept
  std::uint64_t tokenAfterRun = 0;  // token characters just past a run of separators kept
};

// What a window carries from one block to the next, of the block before.
struct WindowState {
  std::uint64_t inQuote = 0;  // all bits set while a quoted run is open
  std::uint64_t lastClosing = 0;
  std::uint64_t lastToken = 0;
  std::uint64_t lastSeparator = 0;
  std::uint64_t goodRun = 0;  // 1 while a run of separators after a token of its line goes on
  std::uint64_t lastCr = 0;   // 1 when it ended in the CR of a line end
  std::uint64_t lastKeptEnd = 0;
  std::size_t lastEndAt = 0;  // one past the first character of the last line end
};

// Classifies the block at `base` (its characters `chars`), or returns false where the window is not the
// joiner's (token_join.h).
template <Isa Use>
QUIRN_HOT bool ClassifyWindowBlock(const BlockMasks& masks, std::uint64_t stops, std::uint64_t crs,
                                   std::uint64_t valid, std::size_t base, bool crLf, WindowState& state,
                                   WindowBlock& block) noexcept {
  const std::uint64_t ends = stops & valid;
  const std::uint64_t inText = valid & ~ends;
  const std::uint64_t quotes = masks.quotes & inText;
  if ((quotes & masks.separators) != 0) return false;
  // Most blocks of most texts hold no quote character: their parity is skipped.
  const std::uint64_t quoted = (quotes | state.inQuote) != 0 ? ParityOf<Use>(quotes) ^ state.inQuote : 0;
  if ((quoted & ends) != 0) return false;  // a line ends inside a quoted run
  const std::uint64_t separators = masks.separators & inText & ~quoted;
  const std::uint64_t tokens = inText & ~separators;
  const std::uint64_t afterToken = (tokens << 1) | state.lastToken;
  if (quotes != 0 || state.lastClosing != 0) {
    const std::uint64_t closing = quotes & ~quoted;
    const std::uint64_t afterClosing = (closing << 1) | state.lastClosing;
    if ((quotes & quoted & afterToken) != 0 || (tokens & afterClosing) != 0) return false;
    state.lastClosing = closing >> (kBlock - 1);
  }
  state.inQuote = 0 - (quoted >> (kBlock - 1));
  // Line ends: a CR, a CR LF or a LF; for CR LF output, CR LF only.
  const std::uint64_t lfs = ends & ~crs;
  const std::uint64_t afterCr = ((ends & crs) << 1) | state.lastCr;
  const std::uint64_t firsts = ends & ~(lfs & afterCr);
  if (crLf && ((firsts & lfs) != 0 || (afterCr & ~lfs) != 0)) return false;
  state.lastCr = (ends & crs) >> (kBlock - 1);
  if (firsts != 0) {
    const auto first = base + static_cast<std::size_t>(std::countr_zero(firsts));
    if (first + 1 - state.lastEndAt > kLineEndsApart) return false;
    state.lastEndAt = base + static_cast<std::size_t>(std::bit_width(firsts));
  }
  // A run of separators is kept, as one separator, when a token of its line is before and after it:
  // the carry of adding its first bit, where a token is before it, lands just past it.
  const std::uint64_t runStarts = separators & ~((separators << 1) | state.lastSeparator);
  std::uint64_t sum = 0;
  const bool carried = __builtin_add_overflow(separators, runStarts & afterToken, &sum);
  const bool carriedAgain = __builtin_add_overflow(sum, state.goodRun, &sum);
  const std::uint64_t afterGoodRun = sum & ~separators;
  const std::uint64_t keptFirsts = firsts & (afterToken | afterGoodRun);
  const std::uint64_t keptSeconds = crLf ? (ends & ~firsts) & ((keptFirsts << 1) | state.lastKeptEnd) : 0;
  state.lastKeptEnd = keptFirsts >> (kBlock - 1);
  state.goodRun = (carried || carriedAgain) ? 1 : 0;
  state.lastToken = tokens >> (kBlock - 1);
  state.lastSeparator = separators >> (kBlock - 1);
  block.tokenAfterRun = afterGoodRun & tokens;
  block.separators = separators;
  block.keep = tokens | keptFirsts | keptSeconds;
  block.lineEnds = keptFirsts;
  block.lastEnds = crLf ? keptSeconds : keptFirsts;
  return true;
}

// Compacts the block, whose separators `kept` are kept, at `out`, and notes where the output lines after
// its last two line ends start.
template <Isa Use>
QUIRN_HOT char* CompactWindowBlock(const WindowBlock& block, std::uint64_t kept, char separator, bool crLf,
                                   char* start, char* out, std::size_t (&lineStarts)[2]) noexcept {
  const std::uint64_t keep = block.keep | kept;
  const auto at = static_cast<std::size_t>(out - start);
  std::uint64_t lastEnds = block.lastEnds;
  if (lastEnds != 0) {
    const std::size_t high = static_cast<std::size_t>(std::bit_width(lastEnds)) - 1;
    lastEnds ^= Bit(high);
    lineStarts[0] =
        lastEnds != 0 ? at + CountBits<Use>(keep & BitsBelow(std::bit_width(lastEnds))) : lineStarts[1];
    lineStarts[1] = at + CountBits<Use>(keep & BitsBelow(high + 1));
  }
  const Replacements replace{block.separators, separator, crLf ? 0 : block.lineEnds, '\n'};
  return Compact<Use>(block.chars, kBlock, replace, keep, out);
}

template <typename Classify, Isa Use>
QUIRN_HOT char* JoinWindow(const char* chunks, std::size_t begin, std::size_t end, const std::uint64_t* ends,
                           const CharClasses& classes, char separator, bool separated, bool crLf, char* out,
                           JoinedWindow& last) {
  Classify classify(classes);
  char* const start = out;
  WindowState state;
  state.lastEndAt = begin;
  std::size_t lineStarts[2] = {0, 0};
  WindowBlock before;  // the block before, waiting to be compacted
  const std::size_t blocks = (end + kBlock - 1) / kBlock;
  for (std::size_t index = 0; index <= blocks; ++index) {
    WindowBlock block;
    if (index < blocks) {
      const std::size_t base = index * kBlock;
      std::uint64_t valid = ~std::uint64_t{0};
      if (index == 0) valid &= ~BitsBelow(begin);
      if (index + 1 == blocks) valid &= BitsBelow(end - base);
      block.chars = chunks + base;
      if (!ClassifyWindowBlock<Use>(classify(block.chars), ends[index], CrsOf<Use>(block.chars), valid, base,
                                    crLf, state, block))
        return nullptr;
    }
    if (index > 0) {
      const std::uint64_t kept =
          separated
              ? before.separators & ((before.tokenAfterRun >> 1) | (block.tokenAfterRun << (kBlock - 1)))
              : 0;
      out = CompactWindowBlock<Use>(before, kept, separator, crLf, start, out, lineStarts);
    }
    before = block;
  }
  if (crLf && state.lastCr != 0) return nullptr;  // the last line ends in a lone CR
  last = {lineStarts[0], lineStarts[1] == 0 ? 0 : lineStarts[1] - lineStarts[0] - (crLf ? 2 : 1)};
  return out;
}

template <typename Classify>
char* JoinWindowOnBaseline(const char* chunks, std::size_t begin, std::size_t end, const std::uint64_t* ends,
                           const CharClasses& classes, char separator, bool separated, bool crLf, char* out,
                           JoinedWindow& last) {
  return JoinWindow<Classify, Isa::Baseline>(chunks, begin, end, ends, classes, separator, separated, crLf,
                                             out, last);
}

#if defined(__x86_64__)
// Flattened, so that the steps built for AVX2 are inlined here.
template <typename Classify>
QUIRN_TARGET_AVX2 [[gnu::flatten]] char* JoinWindowWithAvx2(const char* chunks, std::size_t begin,
                                                            std::size_t end, const std::uint64_t* ends,
                                                            const CharClasses& classes, char separator,
                                                            bool separated, bool crLf, char* out,
                                                            JoinedWindow& last) {
  return JoinWindow<typename Avx2Of<Classify>::type, Isa::Avx2>(chunks, begin, end, ends, classes, separator,
                                                                separated, crLf, out, last);
}

// Flattened, so that the steps built for AVX-512 are inlined here.
template <typename Classify>
QUIRN_TARGET_AVX512 [[gnu::flatten]] char* JoinWindowWithAvx512(const char* chunks, std::size_t begin,
                                                                std::size_t end, const std::uint64_t* ends,
                                                                const CharClasses& classes, char separator,
                                                                bool separated, bool crLf, char* out,
                                                                JoinedWindow& last) {
  return JoinWindow<typename Avx512Of<Classify>::type, Isa::Avx512>(chunks, begin, end, ends, classes,
                                                                    separator, separated, crLf, out, last);
}
#endif

template <typename Classify>
struct WindowJoinersOf {
  static constexpr KernelForms<WindowJoiner> value{&JoinWindowOnBaseline<Classify>, std::nullopt,
                                                   QUIRN_X86_FORM(&JoinWindowWithAvx2<Classify>),
                                                   QUIRN_X86_FORM(&JoinWindowWithAvx512<Classify>)};
  static_assert(MatchesKernelList(Kernel::JoinTokens, value));
};

}  // namespace

Joiner SelectJoiner(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<JoinersOf>(classes), isa);
}

WindowJoiner SelectWindowJoiner(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<WindowJoinersOf>(classes), isa);
}

}  // namespace quirn::detail
