// Counting tokens without building them, and marking where they begin and end. Without quote filtering a
// token is a run of token characters: every character of a quoted run, from its opening quote to its closing
// one, and every other character that is not a separator. A run also breaks at each opening quote and after
// each closing quote, which end the token before them. So the tokens of a block are counted from its masks
// alone, with no step per token. The marker keeps each block's starts and breaks (token_marks.h) besides
// counting.
// Kernel forms (platform/processor.h): the reference form of each is the splitter's count, which
// tests/component/tokenizer_reference_test.cpp (CounterAgreesWithSplitterForEveryInstructionSet),
// marked_match_test.cpp and block_scan_test.cpp (BlockCounterCountsAsTheLineCounterOnEverySet) hold every
// set's forms against.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "component/tokenizer/block_classes.h"
#include "component/tokenizer/token_marks.h"
#include "component/tokenizer/tokenizer.h"

namespace quirn::detail {
namespace {

struct CountState {
  std::uint64_t inQuote;          // all bits set while a quoted run is open
  std::uint64_t lastToken = 0;    // 1 when the previous block ended in a token character
  std::uint64_t lastClosing = 0;  // 1 when it ended in a closing quote
  std::size_t count = 0;
};

// Bit i of the result is the parity of bits 0 to i.
QUIRN_HOT std::uint64_t PrefixParity(std::uint64_t bits) noexcept {
  for (unsigned shift = 1; shift < kBlock; shift *= 2)
    bits ^= bits << shift;
  return bits;
}

#if defined(__x86_64__)
// PrefixParity in one carry-less multiplication.
QUIRN_TARGET_AVX2 std::uint64_t PrefixParityByClmul(std::uint64_t bits) noexcept {
  __m128i product =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}
#endif

template <Isa Use>
QUIRN_HOT std::uint64_t ParityOf(std::uint64_t bits) noexcept {
#if defined(__x86_64__)
  if constexpr (Use >= Isa::Avx2) return PrefixParityByClmul(bits);
#endif
  return PrefixParity(bits);
}

// Where a block's tokens begin, and the breaks that end them.
struct BlockStarts {
  std::uint64_t starts;
  std::uint64_t breaks;
};

// `separators` and `quotes` hold no bits at or past `valid`'s end.
template <Isa Use>
QUIRN_HOT BlockStarts CountBlock(std::uint64_t separators, std::uint64_t quotes, std::uint64_t valid,
                                 CountState& state) noexcept {
  // Set from an opening quote up to, not including, its closing one.
  std::uint64_t quoted = ParityOf<Use>(quotes) ^ state.inQuote;
  std::uint64_t tokenChars = (quoted | ~separators) & valid;
  std::uint64_t opening = quotes & quoted;
  std::uint64_t closing = quotes & ~quoted;
  std::uint64_t continues = (tokenChars << 1) | state.lastToken;
  std::uint64_t afterClosing = (closing << 1) | state.lastClosing;
  std::uint64_t starts = tokenChars & (~continues | opening | afterClosing);
  state.count += CountBits<Use>(starts);
  state.inQuote = 0 - (quoted >> (kBlock - 1));
  state.lastToken = tokenChars >> (kBlock - 1);
  state.lastClosing = closing >> (kBlock - 1);
  return {starts, starts | ~tokenChars};
}

// Without marks, only the count is kept.
struct NoMarks {};

template <typename Marks>
QUIRN_HOT void Keep(Marks& marks, std::size_t block, BlockStarts found) noexcept {
  if constexpr (std::is_same_v<Marks, TokenMarks>) {
    marks.starts[block] = found.starts;
    marks.breaks[block] = found.breaks;
  }
}

// Marks is NoMarks or TokenMarks, which gets the line's starts and breaks.
template <typename Classify, Isa Use, typename Marks>
QUIRN_HOT std::size_t CountLine(const char* line, std::size_t length, std::size_t readable,
                                const CharClasses& classes, bool& inQuote, Marks& marks) {
  Classify classify(classes);
  CountState state{0 - std::uint64_t{inQuote}};
  std::size_t base = 0;
  for (; length - base > kBlock; base += kBlock) {
    BlockMasks masks = classify(line + base);
    Keep(marks, base / kBlock, CountBlock<Use>(masks.separators, masks.quotes, ~std::uint64_t{0}, state));
  }
  BlockMasks masks = LastBlockMasks(line, base, readable, classify);
  std::uint64_t valid = BitsBelow(length - base);
  Keep(marks, base / kBlock, CountBlock<Use>(masks.separators & valid, masks.quotes & valid, valid, state));
  if constexpr (std::is_same_v<Marks, TokenMarks>) {
    marks.blocks = base / kBlock + 1;
    marks.length = length;
  }
  inQuote = state.inQuote != 0;
  return state.count;
}

// CountLine for whole lines of a reader's block: `chunks` starts a 64-character word of the block, whose
// stop bits `ends` are; the lines lie in [begin, end), begin within the first word. A stop there is a
// line end, which is outside every token and no quote character; the quote state goes on across it, as
// from one line to the next.
template <typename Classify, Isa Use, typename Marks>
QUIRN_HOT std::size_t CountBlockLines(const char* chunks, std::size_t begin, std::size_t end,
                                      const std::uint64_t* ends, const CharClasses& classes, bool& inQuote,
                                      Marks& marks) {
  Classify classify(classes);
  CountState state{0 - std::uint64_t{inQuote}};
  const std::size_t blocks = (end + kBlock - 1) / kBlock;
  std::uint64_t outside = BitsBelow(begin);  // the characters before the first line
  for (std::size_t block = 0; block < blocks; ++block) {
    if (block + 1 == blocks) outside |= ~BitsBelow(end - block * kBlock);
    const std::uint64_t valid = ~(ends[block] | outside);
    BlockMasks masks = classify(chunks + block * kBlock);
    Keep(marks, block, CountBlock<Use>(masks.separators & valid, masks.quotes & valid, valid, state));
    outside = 0;
  }
  if constexpr (std::is_same_v<Marks, TokenMarks>) {
    marks.blocks = blocks;
    marks.length = end;
  }
  inQuote = state.inQuote != 0;
  return state.count;
}

// With marks given, `end` is at most TokenMarks::kMaxBlocks words.
template <typename Classify, Isa Use>
QUIRN_HOT std::size_t CountOrMarkBlockLines(const char* chunks, std::size_t begin, std::size_t end,
                                            const std::uint64_t* ends, const CharClasses& classes,
                                            bool& inQuote, TokenMarks* marks) {
  if (marks != nullptr)
    return CountBlockLines<Classify, Use>(chunks, begin, end, ends, classes, inQuote, *marks);
  NoMarks none;
  return CountBlockLines<Classify, Use>(chunks, begin, end, ends, classes, inQuote, none);
}

template <typename Classify>
std::size_t CountLinesOnBaseline(const char* chunks, std::size_t begin, std::size_t end,
                                 const std::uint64_t* ends, const CharClasses& classes, bool& inQuote,
                                 TokenMarks* marks) {
  return CountOrMarkBlockLines<Classify, Isa::Baseline>(chunks, begin, end, ends, classes, inQuote, marks);
}

template <typename Classify, Isa Use>
QUIRN_HOT std::size_t CountOnly(const char* line, std::size_t length, std::size_t readable,
                                const CharClasses& classes, bool& inQuote) {
  NoMarks none;
  return CountLine<Classify, Use>(line, length, readable, classes, inQuote, none);
}

template <typename Classify>
std::size_t CountOnBaseline(const char* line, std::size_t length, std::size_t readable,
                            const CharClasses& classes, bool& inQuote) {
  return CountOnly<Classify, Isa::Baseline>(line, length, readable, classes, inQuote);
}

template <typename Classify>
std::size_t MarkOnBaseline(const char* line, std::size_t length, std::size_t readable,
                           const CharClasses& classes, bool& inQuote, TokenMarks& marks) {
  return CountLine<Classify, Isa::Baseline>(line, length, readable, classes, inQuote, marks);
}

#if defined(__x86_64__)
template <typename Classify>
QUIRN_TARGET_POPCNT std::size_t MarkWithPopcnt(const char* line, std::size_t length, std::size_t readable,
                                               const CharClasses& classes, bool& inQuote, TokenMarks& marks) {
  return CountLine<Classify, Isa::Popcnt>(line, length, readable, classes, inQuote, marks);
}

template <typename Classify>
QUIRN_TARGET_POPCNT std::size_t CountWithPopcnt(const char* line, std::size_t length, std::size_t readable,
                                                const CharClasses& classes, bool& inQuote) {
  return CountOnly<Classify, Isa::Popcnt>(line, length, readable, classes, inQuote);
}

template <typename Classify>
QUIRN_TARGET_POPCNT std::size_t CountLinesWithPopcnt(const char* chunks, std::size_t begin, std::size_t end,
                                                     const std::uint64_t* ends, const CharClasses& classes,
                                                     bool& inQuote, TokenMarks* marks) {
  return CountOrMarkBlockLines<Classify, Isa::Popcnt>(chunks, begin, end, ends, classes, inQuote, marks);
}

template <typename Classify>
QUIRN_TARGET_AVX2 [[gnu::flatten]] std::size_t CountLinesWithAvx2(const char* chunks, std::size_t begin,
                                                                  std::size_t end, const std::uint64_t* ends,
                                                                  const CharClasses& classes, bool& inQuote,
                                                                  TokenMarks* marks) {
  return CountOrMarkBlockLines<typename Avx2Of<Classify>::type, Isa::Avx2>(chunks, begin, end, ends, classes,
                                                                           inQuote, marks);
}

template <typename Classify>
QUIRN_TARGET_AVX512 [[gnu::flatten]] std::size_t CountLinesWithAvx512(const char* chunks, std::size_t begin,
                                                                      std::size_t end,
                                                                      const std::uint64_t* ends,
                                                                      const CharClasses& classes,
                                                                      bool& inQuote, TokenMarks* marks) {
  return CountOrMarkBlockLines<typename Avx512Of<Classify>::type, Isa::Avx512>(chunks, begin, end, ends,
                                                                               classes, inQuote, marks);
}

// Flattened, so that the steps built for AVX2, which a function for the baseline may not inline, are
// inlined here.
template <typename Classify>
QUIRN_TARGET_AVX2 [[gnu::flatten]] std::size_t CountWithAvx2(const char* line, std::size_t length,
                                                             std::size_t readable, const CharClasses& classes,
                                                             bool& inQuote) {
  return CountOnly<typename Avx2Of<Classify>::type, Isa::Avx2>(line, length, readable, classes, inQuote);
}

template <typename Classify>
QUIRN_TARGET_AVX2 [[gnu::flatten]] std::size_t MarkWithAvx2(const char* line, std::size_t length,
                                                            std::size_t readable, const CharClasses& classes,
                                                            bool& inQuote, TokenMarks& marks) {
  return CountLine<typename Avx2Of<Classify>::type, Isa::Avx2>(line, length, readable, classes, inQuote,
                                                               marks);
}

// The same with the classifier that compares 64 characters at once.
template <typename Classify>
QUIRN_TARGET_AVX512 [[gnu::flatten]] std::size_t CountWithAvx512(const char* line, std::size_t length,
                                                                 std::size_t readable,
                                                                 const CharClasses& classes, bool& inQuote) {
  return CountOnly<typename Avx512Of<Classify>::type, Isa::Avx512>(line, length, readable, classes, inQuote);
}

template <typename Classify>
QUIRN_TARGET_AVX512 [[gnu::flatten]] std::size_t MarkWithAvx512(const char* line, std::size_t length,
                                                                std::size_t readable,
                                                                const CharClasses& classes, bool& inQuote,
                                                                TokenMarks& marks) {
  return CountLine<typename Avx512Of<Classify>::type, Isa::Avx512>(line, length, readable, classes, inQuote,
                                                                   marks);
}
#endif

template <typename Classify>
struct CountersOf {
#if defined(__x86_64__)
  static constexpr KernelForms<Counter> value{&CountOnBaseline<Classify>, &CountWithPopcnt<Classify>,
                                              &CountWithAvx2<Classify>, &CountWithAvx512<Classify>};
#else
  static constexpr KernelForms<Counter> value{&CountOnBaseline<Classify>, std::nullopt, std::nullopt,
                                              std::nullopt};
#endif
  static_assert(MatchesKernelList(Kernel::CountTokens, value));
};

// The marker is a form of the counter and has its forms for the same sets.
template <typename Classify>
struct MarkersOf {
#if defined(__x86_64__)
  static constexpr KernelForms<Marker> value{&MarkOnBaseline<Classify>, &MarkWithPopcnt<Classify>,
                                             &MarkWithAvx2<Classify>, &MarkWithAvx512<Classify>};
#else
  static constexpr KernelForms<Marker> value{&MarkOnBaseline<Classify>, std::nullopt, std::nullopt,
                                             std::nullopt};
#endif
  static_assert(MatchesKernelList(Kernel::CountTokens, value));
};

// The counter of block lines has its forms for the same sets as well.
template <typename Classify>
struct BlockLineCountersOf {
#if defined(__x86_64__)
  static constexpr KernelForms<BlockLineCounter> value{
      &CountLinesOnBaseline<Classify>, &CountLinesWithPopcnt<Classify>, &CountLinesWithAvx2<Classify>,
      &CountLinesWithAvx512<Classify>};
#else
  static constexpr KernelForms<BlockLineCounter> value{&CountLinesOnBaseline<Classify>, std::nullopt,
                                                       std::nullopt, std::nullopt};
#endif
  static_assert(MatchesKernelList(Kernel::CountTokens, value));
};

}  // namespace

BlockLineCounter SelectBlockLineCounter(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<BlockLineCountersOf>(classes), isa);
}

Counter SelectCounter(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<CountersOf>(classes), isa);
}

Marker SelectMarker(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<MarkersOf>(classes), isa);
}

}  // namespace quirn::detail
