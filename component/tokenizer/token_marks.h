// SPDX-License-Identifier: MIT
// TokenMarks: where the tokens of a counted line begin and end, one bitmask per 64-character block, so
// that its tokens can be visited in place without splitting the line; and a cursor over them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/slack.h"

namespace quirn::detail {

struct TokenMarks {
  static constexpr std::size_t kBlock = slack::kTokenizerBlock;
  static constexpr std::size_t kMaxBlocks = slack::kLineChars / kBlock;

  // Bit i of block b stands for character 64 * b + i. A start is a token's first character; a break is
  // a start or a character outside every token, and so ends the token before it.
  std::array<std::uint64_t, kMaxBlocks> starts{};
  std::array<std::uint64_t, kMaxBlocks> breaks{};
  std::size_t blocks = 0;
  std::size_t length = 0;

  // The end, one past its last character, of the token that starts at bit `bit` of block `block`.
  [[nodiscard]] std::size_t TokenEnd(std::size_t block, std::size_t bit) const noexcept {
    std::uint64_t after = bit + 1 < kBlock ? breaks[block] & (~std::uint64_t{0} << (bit + 1)) : 0;
    while (after == 0) {
      if (++block == blocks) return length;
      after = breaks[block];
    }
    return block * kBlock + static_cast<std::size_t>(std::countr_zero(after));
  }
};

// A place among a line's marked tokens: the block it is in, the first bit of that block not yet visited,
// and which of the block's later starts passed the first-byte test of the pattern as compiled at
// `filteredFor`.
struct MarkCursor {
  std::size_t block = 0;
  std::size_t nextBit = 0;
  std::uint64_t candidates = 0;
  std::uint64_t filteredFor = 0;  // no compiled pattern has this number

  // The zero-based index of the token visited last.
  [[nodiscard]] std::size_t LastIndex(const TokenMarks& marks) const noexcept {
    std::uint64_t visited =
        nextBit < TokenMarks::kBlock ? (std::uint64_t{1} << nextBit) - 1 : ~std::uint64_t{0};
    auto count = static_cast<std::size_t>(std::popcount(marks.starts[block] & visited));
    for (std::size_t b = 0; b < block; ++b)
      count += static_cast<std::size_t>(std::popcount(marks.starts[b]));
    return count - 1;
  }
};

}  // namespace quirn::detail
