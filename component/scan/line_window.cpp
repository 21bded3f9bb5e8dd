// SPDX-License-Identifier: MIT
// Finding a window of whole lines in a line reader's block 64 characters at a time: a line end begins
// at each stop that is no LF after a CR, so the lines of a word are counted from its masks, with no step
// per line.
// Kernel forms (component/kernels.h): the reference form is the line-by-line walk over the stops, which
// tests/component/block_scan_test.cpp (WindowFinderFindsTheLinesOfTheSearchLineByLineOnEverySet) holds
// every set's form against.
#include "component/scan/line_window.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "component/kernels.h"
#include "component/tokenizer/block_classes.h"

namespace quirn::detail {
namespace {

// The CRs and the LFs of a word, a bit each.
struct LineEndChars {
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
};

#if defined(__x86_64__)
QUIRN_TARGET_AVX512 inline LineEndChars LineEndCharsByAvx512(const char* chars) noexcept {
  const __m512i bytes = _mm512_loadu_si512(chars);
  return {_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')),
          _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'))};
}

QUIRN_TARGET_AVX2 inline std::uint64_t Lanes(__m256i equal) noexcept {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(equal));
}

QUIRN_TARGET_AVX2 inline LineEndChars LineEndCharsByAvx2(const char* chars) noexcept {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + 32));
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  return {Lanes(_mm256_cmpeq_epi8(low, cr)) | Lanes(_mm256_cmpeq_epi8(high, cr)) << 32,
          Lanes(_mm256_cmpeq_epi8(low, lf)) | Lanes(_mm256_cmpeq_epi8(high, lf)) << 32};
}
#endif

// 16 characters at a time where SSE2 is, else one at a time.
QUIRN_HOT LineEndChars LineEndCharsOnBaseline(const char* chars) noexcept {
  LineEndChars found;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16 * part));
    const auto crs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const auto lfs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    found.crs |= std::uint64_t{crs} << (16 * part);
    found.lfs |= std::uint64_t{lfs} << (16 * part);
  }
#else
  for (std::size_t j = 0; j < kBlock; ++j) {
    found.crs |= std::uint64_t{chars[j] == '\r'} << j;
    found.lfs |= std::uint64_t{chars[j] == '\n'} << j;
  }
#endif
  return found;
}

template <Isa Use>
QUIRN_HOT LineEndChars LineEndCharsOf(const char* chars) noexcept {
#if defined(__x86_64__)
  if constexpr (Use == Isa::Avx512) return LineEndCharsByAvx512(chars);
  if constexpr (Use == Isa::Avx2) return LineEndCharsByAvx2(chars);
#endif
  return LineEndCharsOnBaseline(chars);
}

template <Isa Use>
QUIRN_HOT std::int64_t BitCount(std::uint64_t bits) noexcept {
  if constexpr (Use == Isa::Baseline)
    return std::popcount(bits);
  else
    return __builtin_popcountll(bits);  // one instruction where built for it
}

// The lowest `count` of the set bits of `bits`.
QUIRN_HOT std::uint64_t LowestBits(std::uint64_t bits, std::int64_t count) noexcept {
  std::uint64_t kept = 0;
  for (; count > 0 && bits != 0; --count) {
    kept |= bits & (0 - bits);
    bits &= bits - 1;
  }
  return kept;
}

// The stops of the block in [from, end).
template <Isa Use>
QUIRN_HOT std::int64_t StopsIn(const TBlockText& block, std::size_t from, std::size_t end) noexcept {
  std::int64_t count = 0;
  std::uint64_t inRange = ~BitsBelow(from % kBlock);
  for (std::size_t base = from / kBlock * kBlock; base < end; base += kBlock) {
    if (end - base < kBlock) inRange &= BitsBelow(end - base);
    count += BitCount<Use>(block.stops[base / kBlock] & inRange);
    inRange = ~std::uint64_t{0};
  }
  return count;
}

// How far ahead of the word being searched its text is fetched: the block was filled on the reader's
// thread, and a fetch from another core's cache takes long.
constexpr std::size_t kPrefetchAhead = 4096;

// Where the highest set bit of `bits`, which has one, is.
QUIRN_HOT std::size_t Highest(std::uint64_t bits) noexcept {
  return static_cast<std::size_t>(std::bit_width(bits)) - 1;
}

// The search's bounds: line ends begin at or after `from` and before `endsBefore`.
struct Bounds {
  std::size_t from;
  std::size_t endsBefore;
};

// The stops of the word at `base` within the bounds.
QUIRN_HOT std::uint64_t StopsWithin(const TBlockText& block, std::size_t base, Bounds bounds) noexcept {
  std::uint64_t stops = block.stops[base / kBlock];
  if (base < bounds.from) stops &= ~BitsBelow(bounds.from - base);
  if (bounds.endsBefore - base < kBlock) stops &= BitsBelow(bounds.endsBefore - base);
  return stops;
}

// The line ends that begin in the word at `base`, a bit each, a word with no NUL; again, to find the
// line end before the last.
template <Isa Use>
QUIRN_HOT std::uint64_t EndsAgain(const TBlockText& block, std::size_t base, Bounds bounds) noexcept {
  const LineEndChars chars = LineEndCharsOf<Use>(block.text + base);
  const std::uint64_t crBefore = base > bounds.from && block.text[base - 1] == '\r' ? 1 : 0;
  const std::uint64_t stops = StopsWithin(block, base, bounds);
  return stops & ~(chars.lfs & (((stops & chars.crs) << 1) | crBefore));
}

// Where the line end before the last begins, of at least two; the last is in the word at `lastBase`,
// whose line ends are `lastEnds`.
template <Isa Use>
QUIRN_HOT std::size_t BeforeLastEnd(const TBlockText& block, std::size_t lastBase, std::uint64_t lastEnds,
                                    Bounds bounds) noexcept {
  const std::uint64_t rest = lastEnds ^ Bit(Highest(lastEnds));
  if (rest != 0) return lastBase + Highest(rest);
  for (std::size_t base = lastBase - kBlock;; base -= kBlock)
    if (const std::uint64_t ends = EndsAgain<Use>(block, base, bounds); ends != 0)
      return base + Highest(ends);
}

// Every line end taken is followed by a character at or before `last`.
template <Isa Use>
QUIRN_HOT LineWindow FindWindow(const TBlockText& block, std::size_t from, std::int64_t budget,
                                std::size_t last) noexcept {
  LineWindow window{from, from};
  // Line ends begin before `endsBefore`, which leaves out a CR just before `last` whose LF is at `last`.
  Bounds bounds{from, last};
  if (block.text[last - 1] == '\r' && block.text[last] == '\n') --bounds.endsBefore;
  std::uint64_t crBefore = 0;  // 1 when the word before ended in a CR
  std::size_t lastBase = 0;    // the last word with line ends taken, and its line ends
  std::uint64_t lastEnds = 0;
  for (std::size_t base = from / kBlock * kBlock; base < bounds.endsBefore; base += kBlock) {
    const std::uint64_t stops = StopsWithin(block, base, bounds);
    __builtin_prefetch(block.text + base + kPrefetchAhead);
    const LineEndChars chars = LineEndCharsOf<Use>(block.text + base);
    const std::uint64_t nuls = stops & ~(chars.crs | chars.lfs);
    const std::uint64_t crs = stops & chars.crs;  // none before `from`
    std::uint64_t ends = stops & ~(chars.lfs & ((crs << 1) | crBefore));
    crBefore = crs >> (kBlock - 1);
    const std::int64_t count = BitCount<Use>(ends);
    if (nuls != 0 || count >= budget - window.lines) [[unlikely]] {
      // A line with a NUL is left to the line scan.
      if (nuls != 0) ends &= BitsBelow(static_cast<std::size_t>(std::countr_zero(nuls)));
      ends = LowestBits(ends, budget - window.lines);
      if (ends != 0) {
        lastBase = base;
        lastEnds = ends;
      }
      window.lines += BitCount<Use>(ends);
      break;
    }
    // Without a branch: whether a word has a line end is as good as random.
    const std::uint64_t none = 0 - std::uint64_t{ends == 0};
    lastBase = (lastBase & none) | (base & ~none);
    lastEnds = (lastEnds & none) | ends;
    window.lines += count;
  }
  if (window.lines == 0) return window;
  const std::size_t lastEnd = lastBase + Highest(lastEnds);
  window.end = AfterLineEnd(block, lastEnd);
  window.lastBegin =
      window.lines > 1 ? AfterLineEnd(block, BeforeLastEnd<Use>(block, lastBase, lastEnds, bounds)) : from;
  window.lastChars = static_cast<std::int64_t>(lastEnd - window.lastBegin);
  window.textChars = static_cast<std::int64_t>(window.end - from) - StopsIn<Use>(block, from, window.end);
  return window;
}

template <Isa Use>
QUIRN_HOT LineWindow FindWindowWithin(const TBlockText& block, std::size_t from, std::int64_t budget,
                                      std::size_t until) noexcept {
  if (budget <= 0 || from + 1 >= block.filled) return {from, from};
  const std::size_t last = std::min({until, from / kBlock * kBlock + kWindowChars, block.filled - 1});
  if (last <= from) return {from, from};
  return FindWindow<Use>(block, from, budget, last);
}

LineWindow FindOnBaseline(const TBlockText& block, std::size_t from, std::int64_t budget,
                          std::size_t until) noexcept {
  return FindWindowWithin<Isa::Baseline>(block, from, budget, until);
}

#if defined(__x86_64__)
QUIRN_TARGET_POPCNT LineWindow FindWithPopcnt(const TBlockText& block, std::size_t from, std::int64_t budget,
                                              std::size_t until) noexcept {
  return FindWindowWithin<Isa::Popcnt>(block, from, budget, until);
}

QUIRN_TARGET_AVX2 [[gnu::flatten]] LineWindow FindWithAvx2(const TBlockText& block, std::size_t from,
                                                           std::int64_t budget, std::size_t until) noexcept {
  return FindWindowWithin<Isa::Avx2>(block, from, budget, until);
}

QUIRN_TARGET_AVX512 [[gnu::flatten]] LineWindow FindWithAvx512(const TBlockText& block, std::size_t from,
                                                               std::int64_t budget,
                                                               std::size_t until) noexcept {
  return FindWindowWithin<Isa::Avx512>(block, from, budget, until);
}

#endif

constexpr KernelForms<LineWindowFinder> kFinders{&FindOnBaseline, QUIRN_X86_FORM(&FindWithPopcnt),
                                                 QUIRN_X86_FORM(&FindWithAvx2),
                                                 QUIRN_X86_FORM(&FindWithAvx512)};
static_assert(MatchesKernelList(Kernel::FindLines, kFinders));

}  // namespace

LineWindowFinder SelectLineWindowFinder(Isa isa) noexcept {
  return FormFor(kFinders, isa);
}

}  // namespace quirn::detail
