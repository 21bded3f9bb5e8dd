// SPDX-License-Identifier: MIT
// Deterministic, realistic sample lines for the benchmarks: words, numbers, commas, quoted phrases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quirn::bench {

// About 60 characters and 8 tokens a line (split at space and comma, quotes grouped); every few lines
// hold a double-quoted phrase.
std::vector<std::string> SampleLines(std::size_t count, std::uint32_t seed = 1);

// Tokens of the kind a pattern is tested against: words, numbers and mixtures.
std::vector<std::string> SampleTokens(std::size_t count, std::uint32_t seed = 2);

// The same lines and tokens with six of the words in UTF-8 (Latin, Greek and Cyrillic letters of two
// bytes), so that about two lines in three hold a non-ASCII character.
std::vector<std::string> SampleUtf8Lines(std::size_t count, std::uint32_t seed = 1);
std::vector<std::string> SampleUtf8Tokens(std::size_t count, std::uint32_t seed = 2);

}  // namespace quirn::bench
