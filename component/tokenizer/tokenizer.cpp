// The tokenizer's inner loop. Only separators and quote characters change the state, so the line is
// classified 64 bytes at a time into bitmasks of separators and quote characters, and the loop jumps from
// one such position to the next. A pending token is always one contiguous run of the line, so a token is
// copied once, when it ends.
#include "component/tokenizer/tokenizer.h"

#include <algorithm>
#include <cstring>

#include "component/kernels.h"
#include "component/tokenizer/block_classes.h"
#include "component/tokenizer/token_join.h"

namespace quirn::detail {
namespace {

// The index of the lowest set bit of a mask that is known to have one, which spares the test for zero
// that std::countr_zero makes.
inline std::size_t LowestBit(std::uint64_t mask) noexcept {
  return static_cast<std::size_t>(__builtin_ctzll(mask));
}

// The room a line of `length` characters takes in the list: characters for its copy, made in whole
// blocks, and for the filtered tokens; and entries for its tokens (MaxLineTokens), plus one, since Emit
// writes one entry more than it keeps when its run is empty.
constexpr std::size_t CopyRoom(std::size_t length) {
  return length + slack::kLineCopyPast;
}
static_assert(slack::kLineCopyPast >= kBlock, "the copy's last block may start at its last character");
constexpr std::size_t TextRoom(std::size_t length) {
  return CopyRoom(length) + length;
}
constexpr std::size_t SpanRoom(std::size_t length) {
  return MaxLineTokens(length) + 1;
}

// Where tokens go: spans of the list's own copy of the line. Kept in locals of the block loop, so that
// the loop's state stays in registers.
struct TokenOutput {
  TStringList::Span* next;   // the next entry, inside room that TStringList::ReserveSpans made
  std::uint32_t lineOffset;  // where the copy of the line starts in the list's characters
  char* filtered;            // where the next filtered token's characters go
  std::uint32_t filteredOffset;
  const char* line;

  // Adds line[begin, end) cut to its first 255 characters; an empty run adds nothing.
  QUIRN_HOT void Emit(std::size_t begin, std::size_t end) noexcept {
    std::size_t length = std::min(end - begin, ShortString::MaxLength);
    *next = {lineOffset + static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length)};
    next += length != 0;
  }

  // Emit for a run of 1 to 63 characters at block positions [begin, end), the block starting at `origin`
  // in the list's characters.
  QUIRN_HOT void EmitInBlock(std::uint32_t origin, std::size_t begin, std::size_t end) noexcept {
    *next = {origin + static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)};
    ++next;
  }

  // Like Emit, without the quote characters of the run; these characters are stored apart from the line.
  void EmitFiltered(std::size_t begin, std::size_t end, const CharClasses& classes) noexcept {
    std::size_t length = std::min(end - begin, ShortString::MaxLength);
    std::uint32_t kept = 0;
    for (std::size_t j = begin; j < begin + length; ++j)
      if (!(classes.classOf[static_cast<unsigned char>(line[j])] & CharClasses::kQuote))
        filtered[kept++] = line[j];
    if (kept == 0) return;
    *next++ = {filteredOffset, kept};
    filtered += kept;
    filteredOffset += kept;
  }
};

struct SplitState {
  std::size_t start = 0;  // the pending token is line[start, i)
  bool inQuote = false;
};

// FilterQuotes is a template argument so that the splitter without filtering carries no tests for it.
template <bool FilterQuotes>
class LineSplitter {
 public:
  LineSplitter(const char* line, std::size_t length, std::size_t readable, const TokenizeOptions& options)
      : line_(line), length_(length), readable_(readable), options_(options) {}

  // With OneBlock the line is known to fit in one block, and the loop over the blocks before the last
  // one goes away.
  template <bool OneBlock, typename Classify>
  QUIRN_HOT void Run(const Classify& classify, bool& inQuote, TStringList& tokens) {
    // The list's characters get a copy of the line, made block by block, and after it room for the
    // filtered tokens, which together are never longer than the line.
    const std::size_t copyRoom = CopyRoom(length_);
    const auto lineOffset = static_cast<std::uint32_t>(tokens.TextSize());
    char* copy = tokens.ReserveText(TextRoom(length_));
    TStringList::Span* first = tokens.ReserveSpans(SpanRoom(length_));
    TokenOutput out{first, lineOffset, copy + copyRoom, lineOffset + static_cast<std::uint32_t>(copyRoom),
                    line_};
    SplitState state{0, inQuote};
    std::size_t base = 0;
    if constexpr (!OneBlock) {
      for (; length_ - base > kBlock; base += kBlock) {
        BlockMasks masks = classify(line_ + base);
        std::memcpy(copy + base, line_ + base, kBlock);
        SplitBlock(base, masks.separators, masks.quotes, state, out);
      }
    }
    BlockMasks masks = LastBlockMasks(line_, base, readable_, classify);
    CopyLastBlock(copy, base);
    std::uint64_t valid = BitsBelow(length_ - base);
    SplitBlock(base, masks.separators & valid, masks.quotes & valid, state, out);
    // A run still open at the end of the line becomes the line's last token.
    if constexpr (FilterQuotes)
      out.EmitFiltered(state.start, length_, options_.classes);
    else
      out.Emit(state.start, length_);
    tokens.CommitSpans(static_cast<std::size_t>(out.next - first));
    tokens.CommitText(out.filteredOffset - lineOffset);
    inQuote = state.inQuote;
  }

 private:
  // The copy has room for whole blocks, so only the source needs its bound checked.
  QUIRN_HOT void CopyLastBlock(char* copy, std::size_t base) const noexcept {
    if (base + kBlock <= readable_)
      std::memcpy(copy + base, line_ + base, kBlock);
    else
      std::memcpy(copy + base, line_ + base, readable_ - base);
  }

  // Outside a quoted run, separators end tokens up to the next quote character, which opens a run;
  // inside one, only the next quote character matters, since separators there belong to the token.
  QUIRN_HOT void SplitBlock(std::size_t base, std::uint64_t separators, std::uint64_t quotes,
                            SplitState& state, TokenOutput& out) const noexcept {
    for (;;) {
      if (!state.inQuote) {
        std::uint64_t beforeQuote = (quotes & (0 - quotes)) - 1;  // all bits when there is no quote
        SplitAtSeparators(base, separators & beforeQuote, state, out);
        if (quotes == 0) return;
      } else if (quotes == 0) {
        return;  // the run goes on in the next block
      }
      std::size_t bit = LowestBit(quotes);
      quotes &= quotes - 1;
      bool isSeparator = (separators >> bit) & 1;
      separators &= ~BitsBelow(bit + 1);
      if (state.inQuote)
        CloseQuote(base + bit, isSeparator, state, out);
      else
        OpenQuote(base + bit, state, out);
    }
  }

  // The first separator ends the pending token, which may have begun in an earlier block. Every later
  // token of the block lies between two runs of separators: it begins after one run and ends at the next
  // run's first separator, so it is never empty and never longer than the block.
  QUIRN_HOT static void SplitAtSeparators(std::size_t base, std::uint64_t separators, SplitState& state,
                                          TokenOutput& out) noexcept {
    if (separators == 0) return;
    out.Emit(state.start, base + LowestBit(separators));
    std::uint64_t runStarts = separators & ~(separators << 1);
    std::uint64_t runEnds = (separators << 1) & ~separators;  // the first character after each run
    const std::uint32_t origin = out.lineOffset + static_cast<std::uint32_t>(base);
    for (runStarts &= runStarts - 1; runStarts != 0; runStarts &= runStarts - 1, runEnds &= runEnds - 1) {
      // Every run but the last is followed by a character, so runEnds has a bit for each later runStart.
      out.EmitInBlock(origin, LowestBit(runEnds), LowestBit(runStarts));
    }
    // A run that reaches the end of the block leaves no bit in runEnds.
    state.start = base + (runEnds != 0 ? LowestBit(runEnds) : kBlock);
  }

  // The opening quote ends the token before it and is the first character of the quoted token, even
  // when it is also a separator.
  QUIRN_HOT static void OpenQuote(std::size_t i, SplitState& state, TokenOutput& out) noexcept {
    state.inQuote = true;
    out.Emit(state.start, i);
    state.start = i;
  }

  // A closing quote that is also a separator ends the token without itself and without filtering.
  QUIRN_HOT void CloseQuote(std::size_t i, bool isSeparator, SplitState& state,
                            TokenOutput& out) const noexcept {
    state.inQuote = false;
    if (isSeparator)
      out.Emit(state.start, i);
    else if constexpr (FilterQuotes)
      out.EmitFiltered(state.start, i + 1, options_.classes);
    else
      out.Emit(state.start, i + 1);
    state.start = i + 1;
  }

  const char* line_;
  std::size_t length_;
  std::size_t readable_;
  const TokenizeOptions& options_;
};

// Lines longer than one block, out of line so that the runners' common path stays short.
template <typename Classify, bool FilterQuotes>
[[gnu::noinline]] void SplitLongLine(const char* line, std::size_t length, std::size_t readable,
                                     const TokenizeOptions& options, bool& inQuote, TStringList& tokens) {
  LineSplitter<FilterQuotes>(line, length, readable, options)
      .template Run<false>(Classify(options.classes), inQuote, tokens);
}

// Each runner splits with one classifier, filtering or not, in a function of its own; lines of one block,
// the most common, get a copy of the splitter without the block loop.
template <typename Classify, bool FilterQuotes>
void RunSplitter(const char* line, std::size_t length, std::size_t readable, const TokenizeOptions& options,
                 bool& inQuote, TStringList& tokens) {
  if (length > kBlock)
    return SplitLongLine<Classify, FilterQuotes>(line, length, readable, options, inQuote, tokens);
  LineSplitter<FilterQuotes>(line, length, readable, options)
      .template Run<true>(Classify(options.classes), inQuote, tokens);
}

template <typename Classify>
struct RunnersOf {
  static constexpr CharClasses::Runners value{&RunSplitter<Classify, false>, &RunSplitter<Classify, true>};
};

}  // namespace

void CharClasses::Rebuild(const ShortString& FS, const ShortString& QuoteChars, bool MatchQuotes) {
  classOf.fill(0);
  separatorCount = 0;
  quoteCount = 0;
  auto mark = [&](char c, std::uint8_t flag, auto& rows, std::size_t& count) {
    std::uint8_t& entry = classOf[static_cast<unsigned char>(c)];
    if (c == '\0' || (entry & flag)) return;
    entry |= flag;
    if (count < rows.size()) rows[count].fill(c);
    ++count;
  };
  for (char c : FS.view())
    mark(c, kSeparator, separatorRows, separatorCount);
  if (MatchQuotes)
    for (char c : QuoteChars.view())
      mark(c, kQuote, quoteRows, quoteCount);
  separators = FS;
  quotes = QuoteChars;
  ClearStorage(separators);
  ClearStorage(quotes);
  matchQuotes = MatchQuotes;
  headsCompare = FS.size() <= kHeadChars && QuoteChars.size() <= kHeadChars;
  separatorsMask = HeadMask(FS.size());
  separatorsHead = Head(separators) & separatorsMask;
  quotesMask = HeadMask(QuoteChars.size());
  quotesHead = Head(quotes) & quotesMask;
  runners = SelectFor<RunnersOf>(*this);
  counter = SelectCounter(*this, ChosenIsa());
  marker = SelectMarker(*this, ChosenIsa());
  blockLineCounter = SelectBlockLineCounter(*this, ChosenIsa());
  filteredBlockLineCounter = SelectFilteredBlockLineCounter(*this, ChosenIsa());
  joiner = UsesKernel(Kernel::JoinTokens, ChosenIsa()) ? SelectJoiner(*this, ChosenIsa()) : nullptr;
  windowJoiner =
      UsesKernel(Kernel::JoinTokens, ChosenIsa()) ? SelectWindowJoiner(*this, ChosenIsa()) : nullptr;
  built = true;
}

void ReserveTokenRoom(std::size_t length, TStringList& tokens) {
  (void)tokens.ReserveText(TextRoom(length));
  (void)tokens.ReserveSpans(SpanRoom(length));
}

}  // namespace quirn::detail
