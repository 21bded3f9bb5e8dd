// SPDX-License-Identifier: MIT
// The line count of the floor programs: the LFs of a block, with AVX2 where the processor has it.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace quirn::bench {

[[gnu::target("avx2,popcnt")]] inline std::uint64_t CountLineFeedsAvx2(const char* text, std::size_t count) {
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  std::uint64_t lines = 0;
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lineFeed)));
    lines += static_cast<std::uint64_t>(__builtin_popcount(hits));
  }
  for (; i < count; ++i)
    lines += text[i] == '\n' ? 1 : 0;
  return lines;
}

inline std::uint64_t CountLineFeedsPlain(const char* text, std::size_t count) {
  std::uint64_t lines = 0;
  for (std::size_t i = 0; i < count; ++i)
    lines += text[i] == '\n' ? 1 : 0;
  return lines;
}

// The LFs of the first `count` characters of the text. The choice is made once, on the first call.
inline std::uint64_t CountLineFeeds(const char* text, std::size_t count) {
  static const bool hasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return hasAvx2 ? CountLineFeedsAvx2(text, count) : CountLineFeedsPlain(text, count);
}

}  // namespace quirn::bench
