// SPDX-License-Identifier: MIT
// Random text that a JSON or output writer could get wrong: every byte value, valid UTF-8 of every length
// (the C1 controls among it), cut and malformed sequences, Windows-1252 text and the characters JSON escapes.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace quirn::testing_support {

// `length` bytes or a few more, none of them in `excluded`.
inline std::string HostileText(std::mt19937& rng, std::size_t length, std::string_view excluded = {}) {
  static constexpr std::string_view kPieces[] = {"plain",
                                                 "\"",
                                                 "\\",
                                                 "\b\f\n\r\t",
                                                 std::string_view("\0\x1f\x7f", 3),
                                                 "\xc2\x80",
                                                 "\xc2\x9f",
                                                 "\xc2\xa0",
                                                 "\xc3\xa9",
                                                 "\xe2\x82\xac",
                                                 "\xe2\x80\xa8",
                                                 "\xf0\x9f\x98\x80",
                                                 "\xef\xbf\xbf",
                                                 "\xc3",
                                                 "\xe2\x82",
                                                 "\xed\xa0\x80",
                                                 "\xc0\xaf",
                                                 "\xf4\x90\x80\x80",
                                                 "\x80\x93\x94",
                                                 "caf\xe9",
                                                 "\x81\x8d\x8f\x90\x9d"};
  std::string text;
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  while (text.size() < length) {
    switch (kind(rng)) {
      case 0:
        text += static_cast<char>(byte(rng));
        break;
      case 1:
        text += kPieces[piece(rng)];
        break;
      default:
        text += static_cast<char>('a' + byte(rng) % 26);
        break;
    }
  }
  for (char& c : text)
    if (excluded.find(c) != std::string_view::npos) c = 'x';
  return text;
}

}  // namespace quirn::testing_support
