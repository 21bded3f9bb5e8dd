// SPDX-License-Identifier: MIT
// Counting tokens without building them, and marking where they begin and end. Without quote filtering a
// token is a run of token characters: every character of a quoted run, from its opening quote to its closing
// one, and every other character that is not a separator. A run also breaks at each opening quote and after
// each closing quote, which end the token before them. So the tokens of a block are counted from its masks
// alone, with no step per token. The marker keeps each block's starts and breaks (token_marks.h) besides
// counting.
// Kernel forms (component/kernels.h): the reference form of each is the splitter's count, which
// tests/component/tokenizer_reference_test.cpp (CounterAgreesWithSplitterForEveryInstructionSet),
// marked_match_test.cpp and block_scan_test.cpp (BlockCounterCountsAsTheLineCounterOnEverySet) hold every
// set's forms against.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "component/kernels.h"
#include "component/tokenizer/block_classes.h"
#include "component/tokenizer/token_marks.h"
#include "component/tokenizer/tokenizer.h"

namespace quirn::detail {
namespace {

struct CountState {
  std::uint64_t inQuote;          // all bits set while a quoted run is open
  std::uint64_t lastToken = 0;    // 1 when the previous block ended in a token character
  std::uint64_t lastClosing = 0;  // 1 when it ended in a closing quote
  std::uint64_t lastOpening = 0;  // 1 when it ended in an opening quote (kept while filtering)
  std::size_t count = 0;
};

// Where a block's tokens begin, and the breaks that end them.
struct BlockStarts {
  std::uint64_t starts;
  std::uint64_t breaks;
};

// The tokens that quote filtering empties, which hold only quote characters: an opening quote followed by
// a closing one that is no separator (that one ends the token without filtering), or by the end of its line;
// and a closing quote that starts a token, first in a line begun inside a run. An opening quote last in
// the block is decided by the next block's first character, or by FinishFiltered.
template <Isa Use>
QUIRN_HOT std::size_t EmptiedTokens(std::uint64_t opening, std::uint64_t closing, std::uint64_t tokenChars,
                                    std::uint64_t starts, std::uint64_t valid, CountState& state) noexcept {
  const std::uint64_t emptiesBefore = (closing & tokenChars) | ~valid;  // what empties an opening before it
  const std::uint64_t emptied = (opening & (emptiesBefore >> 1)) | (starts & closing);
  const std::size_t carried = static_cast<std::size_t>(state.lastOpening & emptiesBefore);
  state.lastOpening = opening >> (kBlock - 1);
  return CountBits<Use>(emptied) + carried;
}

// The count of a line or window whose last character may be an opening quote, which its end empties.
QUIRN_HOT std::size_t FinishFiltered(const CountState& state) noexcept {
  return state.count - static_cast<std::size_t>(state.lastOpening);
}

// `separators` and `quotes` hold no bits at or past `valid`'s end. Filtered, the count leaves out the tokens
// that quote filtering empties.
template <Isa Use, bool Filtered = false>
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
  if constexpr (Filtered)
    state.count -= EmptiedTokens<Use>(opening, closing, tokenChars, starts, valid, state);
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
template <typename Classify, Isa Use, bool Filtered, typename Marks>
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
    Keep(marks, block,
         CountBlock<Use, Filtered>(masks.separators & valid, masks.quotes & valid, valid, state));
    outside = 0;
  }
  if constexpr (std::is_same_v<Marks, TokenMarks>) {
    marks.blocks = blocks;
    marks.length = end;
  }
  inQuote = state.inQuote != 0;
  return Filtered ? FinishFiltered(state) : state.count;
}

// With marks given, `end` is at most TokenMarks::kMaxBlocks words. The filtered count takes no marks: the
// tokens that filtering changes are not matched from the text.
template <typename Classify, Isa Use, bool Filtered>
QUIRN_HOT std::size_t CountOrMarkBlockLines(const char* chunks, std::size_t begin, std::size_t end,
                                            const std::uint64_t* ends, const CharClasses& classes,
                                            bool& inQuote, TokenMarks* marks) {
  if constexpr (!Filtered) {
    if (marks != nullptr)
      return CountBlockLines<Classify, Use, false>(chunks, begin, end, ends, classes, inQuote, *marks);
  }
  NoMarks none;
  return CountBlockLines<Classify, Use, Filtered>(chunks, begin, end, ends, classes, inQuote, none);
}

template <typename Classify, bool Filtered>
std::size_t CountLinesOnBaseline(const char* chunks, std::size_t begin, std::size_t end,
                                 const std::uint64_t* ends, const CharClasses& classes, bool& inQuote,
                                 TokenMarks* marks) {
  return CountOrMarkBlockLines<Classify, Isa::Baseline, Filtered>(chunks, begin, end, ends, classes, inQuote,
                                                                  marks);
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

template <typename Classify, bool Filtered>
QUIRN_TARGET_POPCNT std::size_t CountLinesWithPopcnt(const char* chunks, std::size_t begin, std::size_t end,
                                                     const std::uint64_t* ends, const CharClasses& classes,
                                                     bool& inQuote, TokenMarks* marks) {
  return CountOrMarkBlockLines<Classify, Isa::Popcnt, Filtered>(chunks, begin, end, ends, classes, inQuote,
                                                                marks);
}

template <typename Classify, bool Filtered>
QUIRN_TARGET_AVX2 [[gnu::flatten]] std::size_t CountLinesWithAvx2(const char* chunks, std::size_t begin,
                                                                  std::size_t end, const std::uint64_t* ends,
                                                                  const CharClasses& classes, bool& inQuote,
                                                                  TokenMarks* marks) {
  return CountOrMarkBlockLines<typename Avx2Of<Classify>::type, Isa::Avx2, Filtered>(chunks, begin, end, ends,
                                                                                     classes, inQuote, marks);
}

template <typename Classify, bool Filtered>
QUIRN_TARGET_AVX512 [[gnu::flatten]] std::size_t CountLinesWithAvx512(const char* chunks, std::size_t begin,
                                                                      std::size_t end,
                                                                      const std::uint64_t* ends,
                                                                      const CharClasses& classes,
                                                                      bool& inQuote, TokenMarks* marks) {
  return CountOrMarkBlockLines<typename Avx512Of<Classify>::type, Isa::Avx512, Filtered>(
      chunks, begin, end, ends, classes, inQuote, marks);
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
  static constexpr KernelForms<Counter> value{
      &CountOnBaseline<Classify>, QUIRN_X86_FORM(&CountWithPopcnt<Classify>),
      QUIRN_X86_FORM(&CountWithAvx2<Classify>), QUIRN_X86_FORM(&CountWithAvx512<Classify>)};
  static_assert(MatchesKernelList(Kernel::CountTokens, value));
};

// The marker is a form of the counter and has its forms for the same sets.
template <typename Classify>
struct MarkersOf {
  static constexpr KernelForms<Marker> value{
      &MarkOnBaseline<Classify>, QUIRN_X86_FORM(&MarkWithPopcnt<Classify>),
      QUIRN_X86_FORM(&MarkWithAvx2<Classify>), QUIRN_X86_FORM(&MarkWithAvx512<Classify>)};
  static_assert(MatchesKernelList(Kernel::CountTokens, value));
};

// The counter of block lines, plain and filtered, has its forms for the same sets as well.
template <typename Classify, bool Filtered>
struct BlockLineCountersOf {
  static constexpr KernelForms<BlockLineCounter> value{
      &CountLinesOnBaseline<Classify, Filtered>, QUIRN_X86_FORM(&CountLinesWithPopcnt<Classify, Filtered>),
      QUIRN_X86_FORM(&CountLinesWithAvx2<Classify, Filtered>),
      QUIRN_X86_FORM(&CountLinesWithAvx512<Classify, Filtered>)};
  static_assert(MatchesKernelList(Kernel::CountTokens, value));
};
template <typename Classify>
struct PlainBlockLineCountersOf : BlockLineCountersOf<Classify, false> {};
template <typename Classify>
struct FilteredBlockLineCountersOf : BlockLineCountersOf<Classify, true> {};

}  // namespace

BlockLineCounter SelectBlockLineCounter(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<PlainBlockLineCountersOf>(classes), isa);
}

BlockLineCounter SelectFilteredBlockLineCounter(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<FilteredBlockLineCountersOf>(classes), isa);
}

Counter SelectCounter(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<CountersOf>(classes), isa);
}

Marker SelectMarker(const CharClasses& classes, Isa isa) noexcept {
  return FormFor(SelectFor<MarkersOf>(classes), isa);
}

}  // namespace quirn::detail
