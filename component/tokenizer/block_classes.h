// SPDX-License-Identifier: MIT
// Classifying a line 64 characters at a time into bitmasks of its separators and quote characters, for
// the splitter and the counter of tokens, and choosing the classifier that suits the settings.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "component/tokenizer/tokenizer.h"
#include "platform/processor.h"
#include "platform/slack.h"

namespace quirn::detail {

inline constexpr std::size_t kBlock = slack::kTokenizerBlock;
static_assert(kBlock == 64, "a block is one bit of a 64-bit mask per character");

struct BlockMasks {
  std::uint64_t separators = 0;
  std::uint64_t quotes = 0;
};

constexpr std::uint64_t Bit(std::size_t i) {
  return std::uint64_t{1} << i;
}
constexpr std::uint64_t BitsBelow(std::size_t i) {
  return i >= kBlock ? ~std::uint64_t{0} : Bit(i) - 1;
}

// The set bits of a mask, by the instruction that the set `Use` has for it.
template <Isa Use>
QUIRN_HOT std::size_t CountBits(std::uint64_t bits) noexcept {
  if constexpr (Use == Isa::Baseline)
    return static_cast<std::size_t>(std::popcount(bits));
  else
    return static_cast<std::size_t>(__builtin_popcountll(bits));  // one instruction where built for it
}

// Bit i of the result is the parity of bits 0 to i.
QUIRN_HOT std::uint64_t PrefixParity(std::uint64_t bits) noexcept {
  for (unsigned shift = 1; shift < kBlock; shift *= 2)
    bits ^= bits << shift;
  return bits;
}

#if defined(__x86_64__)
// PrefixParity in one carry-less multiplication.
QUIRN_TARGET_AVX2 inline std::uint64_t PrefixParityByClmul(std::uint64_t bits) noexcept {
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

class ClassifyByTable {
 public:
  explicit ClassifyByTable(const CharClasses& classes) noexcept : classes_(classes) {}

  BlockMasks operator()(const char* block) const noexcept {
    BlockMasks masks;
    for (std::size_t j = 0; j < kBlock; ++j) {
      std::uint8_t cls = classes_.classOf[static_cast<unsigned char>(block[j])];
      masks.separators |= static_cast<std::uint64_t>(cls & CharClasses::kSeparator) << j;
      masks.quotes |= static_cast<std::uint64_t>((cls & CharClasses::kQuote) >> 1) << j;
    }
    return masks;
  }

 private:
  const CharClasses& classes_;
};

#if defined(__SSE2__)
// Compares each 16-byte part against every separator and quote character; the counts are template
// arguments so that the comparisons unroll.
template <std::size_t Separators, std::size_t Quotes>
class ClassifyByCompare {
 public:
  explicit ClassifyByCompare(const CharClasses& classes) noexcept : classes_(classes) {}

  BlockMasks operator()(const char* block) const noexcept {
    __m128i separatorChars[Separators + 1], quoteChars[Quotes + 1];
    for (std::size_t k = 0; k < Separators; ++k)
      separatorChars[k] = Row(classes_.separatorRows[k]);
    for (std::size_t k = 0; k < Quotes; ++k)
      quoteChars[k] = Row(classes_.quoteRows[k]);
    BlockMasks masks;
    for (std::size_t part = 0; part < kBlock / 16; ++part) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
      __m128i separators = _mm_setzero_si128();
      __m128i quotes = _mm_setzero_si128();
      for (std::size_t k = 0; k < Separators; ++k)
        separators = _mm_or_si128(separators, _mm_cmpeq_epi8(bytes, separatorChars[k]));
      for (std::size_t k = 0; k < Quotes; ++k)
        quotes = _mm_or_si128(quotes, _mm_cmpeq_epi8(bytes, quoteChars[k]));
      masks.separators |= Lanes(separators) << (16 * part);
      if constexpr (Quotes > 0) masks.quotes |= Lanes(quotes) << (16 * part);
    }
    return masks;
  }

 private:
  static std::uint64_t Lanes(__m128i v) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
  }

  static __m128i Row(const CharClasses::Row& row) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(row.data()));
  }

  const CharClasses& classes_;
};
#endif

#if defined(__x86_64__)
// ClassifyByCompare, 32 characters at a time. A class of its own, not a vector policy of that one: every
// function that holds these 32-character vectors must itself be built for AVX2.
template <std::size_t Separators, std::size_t Quotes>
class ClassifyByCompareAvx2 {
 public:
  explicit ClassifyByCompareAvx2(const CharClasses& classes) noexcept : classes_(classes) {}

  QUIRN_TARGET_AVX2 BlockMasks operator()(const char* block) const noexcept {
    __m256i separatorChars[Separators + 1], quoteChars[Quotes + 1];
    for (std::size_t k = 0; k < Separators; ++k)
      separatorChars[k] = _mm256_set1_epi8(classes_.separatorRows[k][0]);
    for (std::size_t k = 0; k < Quotes; ++k)
      quoteChars[k] = _mm256_set1_epi8(classes_.quoteRows[k][0]);
    BlockMasks masks;
    for (std::size_t part = 0; part < kBlock / 32; ++part) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * part));
      __m256i separators = _mm256_setzero_si256();
      __m256i quotes = _mm256_setzero_si256();
      for (std::size_t k = 0; k < Separators; ++k)
        separators = _mm256_or_si256(separators, _mm256_cmpeq_epi8(bytes, separatorChars[k]));
      for (std::size_t k = 0; k < Quotes; ++k)
        quotes = _mm256_or_si256(quotes, _mm256_cmpeq_epi8(bytes, quoteChars[k]));
      masks.separators |= Lanes(separators) << (32 * part);
      if constexpr (Quotes > 0) masks.quotes |= Lanes(quotes) << (32 * part);
    }
    return masks;
  }

 private:
  QUIRN_TARGET_AVX2 static std::uint64_t Lanes(__m256i v) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
  }

  const CharClasses& classes_;
};
#endif

#if defined(__x86_64__)
// ClassifyByCompare, 64 characters at a time, with the comparisons giving the masks directly.
template <std::size_t Separators, std::size_t Quotes>
class ClassifyByCompareAvx512 {
 public:
  explicit ClassifyByCompareAvx512(const CharClasses& classes) noexcept : classes_(classes) {}

  QUIRN_TARGET_AVX512 BlockMasks operator()(const char* block) const noexcept {
    __m512i bytes = _mm512_loadu_si512(block);
    BlockMasks masks;
    for (std::size_t k = 0; k < Separators; ++k)
      masks.separators |= _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(classes_.separatorRows[k][0]));
    for (std::size_t k = 0; k < Quotes; ++k)
      masks.quotes |= _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(classes_.quoteRows[k][0]));
    return masks;
  }

 private:
  const CharClasses& classes_;
};
#endif

#if defined(__x86_64__)
// The AVX2 and the AVX-512 classifier for each classifier of the baseline; the table stays itself.
template <typename Classify>
struct Avx2Of {
  using type = Classify;
};
template <std::size_t Separators, std::size_t Quotes>
struct Avx2Of<ClassifyByCompare<Separators, Quotes>> {
  using type = ClassifyByCompareAvx2<Separators, Quotes>;
};
template <typename Classify>
struct Avx512Of {
  using type = Classify;
};
template <std::size_t Separators, std::size_t Quotes>
struct Avx512Of<ClassifyByCompare<Separators, Quotes>> {
  using type = ClassifyByCompareAvx512<Separators, Quotes>;
};
#endif

// The block at `base` with all of its characters readable: the line's own, or, where it reaches past
// the readable bytes, `tail` filled with them and zeros after.
[[gnu::always_inline]] inline const char* ReadableBlock(const char* line, std::size_t base,
                                                        std::size_t readable, char (&tail)[kBlock]) noexcept {
  if (base + kBlock <= readable) return line + base;
  std::memset(tail, 0, kBlock);
  std::memcpy(tail, line + base, readable - base);
  return tail;
}

// The masks of the block at `base`, which may reach past the readable bytes.
template <typename Classify>
[[gnu::always_inline]] inline BlockMasks LastBlockMasks(const char* line, std::size_t base,
                                                        std::size_t readable,
                                                        const Classify& classify) noexcept {
  char tail[kBlock];
  return classify(ReadableBlock(line, base, readable, tail));
}

// Entry<Classify>::value for the classifier that suits the classes: comparisons for a few separators and
// quote characters, the table for more.
template <template <typename> class Entry>
auto SelectFor(const CharClasses& classes) noexcept {
#if defined(__SSE2__)
  constexpr std::size_t kQuoteKinds = CharClasses::kMaxFastQuotes + 1;
  constexpr std::size_t kKinds = (CharClasses::kMaxFastSeparators + 1) * kQuoteKinds;
  // One entry for every count of separators (0 to 4) and quote characters (0 to 2).
  static constexpr auto kTable = []<std::size_t... Index>(std::index_sequence<Index...>) {
    return std::array{Entry<ClassifyByCompare<Index / kQuoteKinds, Index % kQuoteKinds>>::value...};
  }
  (std::make_index_sequence<kKinds>{});
  if (classes.FewSpecials()) return kTable[classes.separatorCount * kQuoteKinds + classes.quoteCount];
#endif
  return Entry<ClassifyByTable>::value;
}

}  // namespace quirn::detail
