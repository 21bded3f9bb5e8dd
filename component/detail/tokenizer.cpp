// The tokenizer's inner loop. Only separators and quote characters change the state, so the line is
// classified 64 bytes at a time into bitmasks of separators, quote characters and the terminating NUL,
// and the loop jumps from one such position to the next. A pending token is always one contiguous run
// of the line, so a token is copied once, when it ends.
#include "component/detail/tokenizer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirn::detail {
namespace {

constexpr std::size_t kBlock = 64;

struct BlockMasks {
  std::uint64_t separators = 0;
  std::uint64_t quotes = 0;
  std::uint64_t ends = 0;  // NUL characters
};

constexpr std::uint64_t Bit(std::size_t i) {
  return std::uint64_t{1} << i;
}
constexpr std::uint64_t BitsBelow(std::size_t i) {
  return i >= kBlock ? ~std::uint64_t{0} : Bit(i) - 1;
}

struct ClassifyByTable {
  BlockMasks operator()(const char* block, const CharClasses& classes) const noexcept {
    BlockMasks masks;
    for (std::size_t j = 0; j < kBlock; ++j) {
      auto c = static_cast<unsigned char>(block[j]);
      std::uint8_t cls = classes.classOf[c];
      masks.separators |= static_cast<std::uint64_t>(cls & CharClasses::kSeparator) << j;
      masks.quotes |= static_cast<std::uint64_t>((cls & CharClasses::kQuote) >> 1) << j;
      masks.ends |= static_cast<std::uint64_t>(c == 0) << j;
    }
    return masks;
  }
};

#if defined(__SSE2__)
template <std::size_t Count>
struct ClassifyByCompare {
  BlockMasks operator()(const char* block, const CharClasses& classes) const noexcept {
    __m128i match[Count ? Count : 1], isSeparator[Count ? Count : 1], isQuote[Count ? Count : 1];
    for (std::size_t k = 0; k < Count; ++k) {
      match[k] = _mm_set1_epi8(classes.specials[k]);
      isSeparator[k] = _mm_set1_epi8(classes.specialClasses[k] & CharClasses::kSeparator ? -1 : 0);
      isQuote[k] = _mm_set1_epi8(classes.specialClasses[k] & CharClasses::kQuote ? -1 : 0);
    }
    BlockMasks masks;
    for (std::size_t part = 0; part < kBlock / 16; ++part) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
      __m128i separators = _mm_setzero_si128();
      __m128i quotes = _mm_setzero_si128();
      for (std::size_t k = 0; k < Count; ++k) {
        __m128i hit = _mm_cmpeq_epi8(bytes, match[k]);
        separators = _mm_or_si128(separators, _mm_and_si128(hit, isSeparator[k]));
        quotes = _mm_or_si128(quotes, _mm_and_si128(hit, isQuote[k]));
      }
      __m128i ends = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
      masks.separators |= Lanes(separators) << (16 * part);
      masks.quotes |= Lanes(quotes) << (16 * part);
      masks.ends |= Lanes(ends) << (16 * part);
    }
    return masks;
  }

  static std::uint64_t Lanes(__m128i v) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
  }
};
#endif

// Where tokens go. Kept in locals of the block loop: the token copies are char stores, which the compiler
// must assume can change any member, so state held in members would be reloaded for every token.
struct TokenOutput {
  ShortString* next;     // the place of the next token, inside room that TStringList::Extend made
  std::size_t readable;  // bytes readable from the line's start
  const char* line;

  // Adds line[begin, end) cut to its first 255 characters; an empty run adds nothing.
  void Emit(std::size_t begin, std::size_t end) noexcept {
    std::size_t length = std::min(end - begin, ShortString::MaxLength);
    constexpr std::size_t kWord = 32;
    if (length <= kWord && begin + kWord <= readable)
      std::memcpy(next->data(), line + begin, kWord);  // one fixed-size move for the usual short token
    else
      std::memcpy(next->data(), line + begin, length);
    next->set_size(length);
    next += length != 0;
  }

  // Like Emit, without the quote characters of the run.
  void EmitFiltered(std::size_t begin, std::size_t end, const CharClasses& classes) noexcept {
    std::size_t length = std::min(end - begin, ShortString::MaxLength);
    next->clear();
    for (std::size_t j = begin; j < begin + length; ++j)
      if (!(classes.classOf[static_cast<unsigned char>(line[j])] & CharClasses::kQuote))
        next->push_back(line[j]);
    next += !next->empty();
  }
};

struct SplitState {
  std::size_t start = 0;  // the pending token is line[start, i)
  bool inQuote = false;
};

class LineSplitter {
 public:
  LineSplitter(const char* line, std::size_t readable, const TokenizeOptions& options)
      : line_(line), readable_(readable), options_(options) {}

  template <typename Classify>
  std::size_t Run(Classify classify, bool& inQuote, TStringList& tokens) {
    SplitState state{0, inQuote};
    for (std::size_t base = 0;; base += kBlock) {
      // A line of N characters holds at most N / 2 + 1 tokens, so a block adds at most 33 of them.
      ShortString* first = tokens.Extend(kBlock / 2 + 1);
      TokenOutput out{first, readable_, line_};
      BlockMasks masks = Masks(base, classify);
      std::uint64_t valid =
          masks.ends ? BitsBelow(static_cast<std::size_t>(std::countr_zero(masks.ends))) : ~0ull;
      SplitBlock(base, masks.separators & valid, masks.quotes & valid, state, out);
      if (masks.ends != 0) {
        std::size_t length = base + static_cast<std::size_t>(std::countr_zero(masks.ends));
        // A run still open at the end of the line becomes the line's last token.
        if (options_.filterQuotes)
          out.EmitFiltered(state.start, length, options_.classes);
        else
          out.Emit(state.start, length);
        tokens.Commit(static_cast<std::size_t>(out.next - first));
        inQuote = state.inQuote;
        return length;
      }
      tokens.Commit(static_cast<std::size_t>(out.next - first));
    }
  }

 private:
  template <typename Classify>
  BlockMasks Masks(std::size_t base, Classify classify) const noexcept {
    if (base + kBlock <= readable_) return classify(line_ + base, options_.classes);
    char tail[kBlock] = {};  // the zeros end the text if the buffer's own NUL is not reached first
    std::memcpy(tail, line_ + base, readable_ - base);
    return classify(tail, options_.classes);
  }

  void SplitBlock(std::size_t base, std::uint64_t separators, std::uint64_t quotes, SplitState& state,
                  TokenOutput& out) const noexcept {
    if (quotes == 0 && !state.inQuote) {  // the usual block: separators alone end tokens
      std::size_t start = state.start;
      for (; separators != 0; separators &= separators - 1) {
        std::size_t i = base + static_cast<std::size_t>(std::countr_zero(separators));
        out.Emit(start, i);
        start = i + 1;
      }
      state.start = start;
      return;
    }
    for (std::uint64_t specials = separators | quotes; specials != 0; specials &= specials - 1) {
      auto bit = static_cast<std::size_t>(std::countr_zero(specials));
      Special(base + bit, (separators >> bit) & 1, (quotes >> bit) & 1, state, out);
    }
  }

  // One separator or quote character at position i.
  void Special(std::size_t i, bool isSeparator, bool isQuote, SplitState& state,
               TokenOutput& out) const noexcept {
    bool closing = false;
    if (isQuote) {
      if (state.inQuote) {
        state.inQuote = false;
        closing = true;
      } else {
        state.inQuote = true;
        out.Emit(state.start, i);
        state.start = i;  // the opening quote is the first character of the quoted token
      }
    }
    if (isSeparator && !state.inQuote) {
      out.Emit(state.start, i);
      state.start = i + 1;
    }
    if (closing) {
      if (options_.filterQuotes)
        out.EmitFiltered(state.start, i + 1, options_.classes);
      else
        out.Emit(state.start, i + 1);
      state.start = i + 1;
    }
  }

  const char* line_;
  std::size_t readable_;
  const TokenizeOptions& options_;
};

}  // namespace

namespace {
// Settings strings are a few characters long: a plain loop beats a library call per line.
bool SameText(const ShortString& a, const ShortString& b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

void CharClasses::Update(const ShortString& FS, const ShortString& QuoteChars, bool MatchQuotes) {
  if (built && matchQuotes == MatchQuotes && SameText(separators, FS) && SameText(quotes, QuoteChars)) return;
  classOf.fill(0);
  for (char c : FS.view())
    classOf[static_cast<unsigned char>(c)] |= kSeparator;
  if (MatchQuotes)
    for (char c : QuoteChars.view())
      classOf[static_cast<unsigned char>(c)] |= kQuote;
  specialCount = 0;
  for (std::size_t code = 1; code < classOf.size(); ++code) {  // NUL ends the text before any test
    if (classOf[code] == 0) continue;
    if (specialCount < kMaxFastSpecials) {
      specials[specialCount] = static_cast<char>(code);
      specialClasses[specialCount] = classOf[code];
    }
    ++specialCount;
  }
  fewSpecials = specialCount <= kMaxFastSpecials;
  separators = FS;
  quotes = QuoteChars;
  matchQuotes = MatchQuotes;
  built = true;
}

std::size_t Tokenize(const char* line, std::size_t readable, const TokenizeOptions& options, bool& inQuote,
                     TStringList& tokens) {
  LineSplitter splitter(line, readable, options);
#if defined(__SSE2__)
  if (options.classes.fewSpecials) {
    switch (options.classes.specialCount) {
      case 0:
        return splitter.Run(ClassifyByCompare<0>{}, inQuote, tokens);
      case 1:
        return splitter.Run(ClassifyByCompare<1>{}, inQuote, tokens);
      case 2:
        return splitter.Run(ClassifyByCompare<2>{}, inQuote, tokens);
      case 3:
        return splitter.Run(ClassifyByCompare<3>{}, inQuote, tokens);
      default:
        return splitter.Run(ClassifyByCompare<4>{}, inQuote, tokens);
    }
  }
#endif
  return splitter.Run(ClassifyByTable{}, inQuote, tokens);
}

}  // namespace quirn::detail
