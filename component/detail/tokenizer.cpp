// The tokenizer's inner loop. Only separators and quote characters change the state, so the line is
// classified 64 bytes at a time into a bitmask of those "special" positions, and the loop jumps from one
// special position to the next; a pending token is always one contiguous run of the line.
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

inline std::uint8_t ClassOf(const CharClasses& classes, char c) noexcept {
  return classes.classOf[static_cast<unsigned char>(c)];
}

std::uint64_t ClassifyByTable(const char* block, const CharClasses& classes) noexcept {
  std::uint64_t mask = 0;
  for (std::size_t j = 0; j < kBlock; ++j)
    mask |= static_cast<std::uint64_t>(ClassOf(classes, block[j]) != 0) << j;
  return mask;
}

#if defined(__SSE2__)
template <std::size_t Count>
std::uint64_t ClassifyByCompare(const char* block, const CharClasses& classes) noexcept {
  std::uint64_t mask = 0;
  for (std::size_t part = 0; part < kBlock / 16; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    __m128i hits = _mm_setzero_si128();
    for (std::size_t k = 0; k < Count; ++k)
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(classes.specials[k])));
    auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    mask |= static_cast<std::uint64_t>(bits) << (16 * part);
  }
  return mask;
}
#endif

class LineSplitter {
 public:
  LineSplitter(const char* line, const TokenizeOptions& options, bool& inQuote, TStringList& tokens)
      : line_(line), options_(options), inQuote_(inQuote), tokens_(tokens) {}

  template <typename Classify>
  void Run(std::size_t length, Classify classify) {
    for (std::size_t base = 0; base < length; base += kBlock) {
      std::uint64_t mask = BlockMask(base, length - base, classify);
      while (mask != 0) {
        Special(base + static_cast<std::size_t>(std::countr_zero(mask)));
        mask &= mask - 1;
      }
    }
    // A run still open at the end of the line becomes the line's last token.
    Emit(start_, length, options_.filterQuotes);
  }

 private:
  template <typename Classify>
  std::uint64_t BlockMask(std::size_t base, std::size_t available, Classify classify) const {
    if (available >= kBlock) return classify(line_ + base, options_.classes);
    char tail[kBlock] = {};
    std::memcpy(tail, line_ + base, available);
    return classify(tail, options_.classes) & ((std::uint64_t{1} << available) - 1);
  }

  // One separator or quote character at position i; the pending token is line_[start_, i).
  void Special(std::size_t i) {
    std::uint8_t cls = ClassOf(options_.classes, line_[i]);
    bool closing = false;
    if (cls & CharClasses::kQuote) {
      if (inQuote_) {
        inQuote_ = false;
        closing = true;
      } else {
        inQuote_ = true;
        Emit(start_, i, false);
        start_ = i;  // the opening quote is the first character of the quoted token
      }
    }
    if ((cls & CharClasses::kSeparator) && !inQuote_) {
      Emit(start_, i, false);
      start_ = i + 1;
    }
    if (closing) {
      Emit(start_, i + 1, options_.filterQuotes);
      start_ = i + 1;
    }
  }

  // Adds line_[begin, end) cut to its first 255 characters, without quote characters when filtering.
  void Emit(std::size_t begin, std::size_t end, bool filter) {
    std::size_t length = std::min(end - begin, ShortString::MaxLength);
    if (length == 0) return;
    const char* text = line_ + begin;
    if (!filter) {
      tokens_.Add({text, length});
      return;
    }
    ShortString kept;
    for (std::size_t j = 0; j < length; ++j)
      if (!(ClassOf(options_.classes, text[j]) & CharClasses::kQuote)) kept.push_back(text[j]);
    if (!kept.empty()) tokens_.Add(kept);
  }

  const char* line_;
  const TokenizeOptions& options_;
  bool& inQuote_;
  TStringList& tokens_;
  std::size_t start_ = 0;
};

}  // namespace

void CharClasses::Update(const ShortString& FS, const ShortString& QuoteChars, bool MatchQuotes) {
  if (built && matchQuotes == MatchQuotes && separators == FS && quotes == QuoteChars) return;
  classOf.fill(0);
  specialCount = 0;
  auto mark = [&](char c, std::uint8_t flag) {
    std::uint8_t& entry = classOf[static_cast<unsigned char>(c)];
    if (entry == 0 && specialCount < kMaxFastSpecials + 1) {
      if (specialCount < kMaxFastSpecials) specials[specialCount] = c;
      ++specialCount;
    }
    entry |= flag;
  };
  for (char c : FS.view()) mark(c, kSeparator);
  if (MatchQuotes)
    for (char c : QuoteChars.view()) mark(c, kQuote);
  fewSpecials = specialCount <= kMaxFastSpecials;
  separators = FS;
  quotes = QuoteChars;
  matchQuotes = MatchQuotes;
  built = true;
}

void Tokenize(const char* line, std::size_t length, const TokenizeOptions& options, bool& inQuote,
              TStringList& tokens) {
  LineSplitter splitter(line, options, inQuote, tokens);
  const CharClasses& classes = options.classes;
#if defined(__SSE2__)
  if (classes.fewSpecials) {
    switch (classes.specialCount) {
      case 0:
        return splitter.Run(length, [](const char*, const CharClasses&) { return std::uint64_t{0}; });
      case 1:
        return splitter.Run(length, ClassifyByCompare<1>);
      case 2:
        return splitter.Run(length, ClassifyByCompare<2>);
      case 3:
        return splitter.Run(length, ClassifyByCompare<3>);
      default:
        return splitter.Run(length, ClassifyByCompare<4>);
    }
  }
#endif
  splitter.Run(length, ClassifyByTable);
}

}  // namespace quirn::detail
