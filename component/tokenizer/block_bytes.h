// SPDX-License-Identifier: MIT
// The classes of the bytes of one 64-character block as bit masks, for the kernels that count or test
// the tokens of a marked line a block at a time: a byte in one of a few ranges, a byte of 0x80 or more,
// each on every instruction set (the count of a mask's bits is block_classes.h's CountBits).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "component/tokenizer/block_classes.h"
#include "component/tokenizer/token_marks.h"
#include "platform/processor.h"

namespace quirn::detail {

// A set of byte values as one or two ranges, the second the first again when there is one: a byte is in
// a range when its distance above the range's low end, taken unsigned, is at most the range's span.
struct ByteRange {
  unsigned char low = 0;
  unsigned char span = 0;  // the range's last byte less its first
};
using ByteRanges = std::array<ByteRange, 2>;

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
QUIRN_TARGET_AVX2 inline std::uint64_t InRangesAvx2(const char* chars, const ByteRanges& ranges) noexcept {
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

QUIRN_TARGET_AVX2 inline std::uint64_t HighBytesAvx2(const char* chars) noexcept {
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + 32));
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(first))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(second))) << 32;
}

QUIRN_TARGET_AVX512 inline std::uint64_t InRangesAvx512(const char* chars,
                                                        const ByteRanges& ranges) noexcept {
  const __m512i bytes = _mm512_loadu_si512(chars);
  const __mmask64 in0 =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(ranges[0].low))),
                             _mm512_set1_epi8(static_cast<char>(ranges[0].span)));
  const __mmask64 in1 =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(ranges[1].low))),
                             _mm512_set1_epi8(static_cast<char>(ranges[1].span)));
  return in0 | in1;
}

QUIRN_TARGET_AVX512 inline std::uint64_t HighBytesAvx512(const char* chars) noexcept {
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

}  // namespace quirn::detail
