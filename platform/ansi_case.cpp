// SPDX-License-Identifier: MIT
// Windows-1252 case tables, built at compile time from the code page's letter pairs.
#include "platform/ansi_case.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quirn {
namespace {

using CaseTable = std::array<std::uint8_t, 256>;

struct CasePair {
  std::uint8_t upper;
  std::uint8_t lower;
};

// The letters outside A-Z whose other case is also in the code page. Letters such as sharp s, mu and
// the ordinal indicators have their other case outside it and stay as they are.
constexpr CasePair kExtraPairs[] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};

constexpr CaseTable BuildTable(bool toUpper) {
  CaseTable table{};
  for (int code = 0; code < 256; ++code)
    table[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(code);
  auto map = [&](int upper, int lower) {
    if (toUpper)
      table[static_cast<std::size_t>(lower)] = static_cast<std::uint8_t>(upper);
    else
      table[static_cast<std::size_t>(upper)] = static_cast<std::uint8_t>(lower);
  };
  for (int letter = 'A'; letter <= 'Z'; ++letter)
    map(letter, letter + 32);
  // Latin-1 letters: 0xC0-0xDE pair with 0xE0-0xFE, except the multiplication and division signs.
  for (int letter = 0xC0; letter <= 0xDE; ++letter)
    if (letter != 0xD7) map(letter, letter + 32);
  for (CasePair pair : kExtraPairs)
    map(pair.upper, pair.lower);
  return table;
}

constexpr CaseTable kUpper = BuildTable(true);
constexpr CaseTable kLower = BuildTable(false);

void Convert(char* buffer, std::size_t length, const CaseTable& table) noexcept {
  auto* bytes = reinterpret_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = table[bytes[i]];
}

}  // namespace

void AnsiUpperBuff(char* buffer, std::size_t length) noexcept {
  Convert(buffer, length, kUpper);
}
void AnsiLowerBuff(char* buffer, std::size_t length) noexcept {
  Convert(buffer, length, kLower);
}

}  // namespace quirn
