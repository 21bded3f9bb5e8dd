// SPDX-License-Identifier: MIT
// The general walk of a wildcard pattern, which the compiled pattern answers as and falls back to, and
// the small helpers of the wildcard language.
#pragma once

#include <cstdint>
#include <string_view>

#include "component/quirn_types.h"

namespace quirn {

// Whether the text holds one of the wildcard characters "#", "*", "?" or "[".
bool HasWildcards(std::string_view text) noexcept;
// One-based position of the first digit of the text, 0 when it has none.
std::int16_t FirstDigitPos(std::string_view text) noexcept;
// Whether the character is one of the digits "0" to "9".
constexpr bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

}  // namespace quirn

namespace quirn::detail {

// What a case-converted pattern's characters may be, which decides how the general walk compares.
enum class PatternCharacters : std::uint8_t {
  Bytes,     // not UTF-8; or ASCII without "?" and classes, which walks UTF-8 alike either way
  AsciiOne,  // ASCII with "?" or a class: code points once such a step meets a non-ASCII byte
  Utf8,      // holds a non-ASCII byte: code points when pattern and token are both UTF-8
};
PatternCharacters CharactersOf(std::string_view convertedPattern) noexcept;

// The general walk: the token, case-converted, against the case-converted pattern.
bool WalkMatches(std::string_view convertedPattern, PatternCharacters characters, TBrellconvert conversion,
                 std::string_view token) noexcept;
// The same for a pattern known to hold wildcards.
bool WalkWildcards(std::string_view convertedPattern, PatternCharacters characters, TBrellconvert conversion,
                   std::string_view token) noexcept;

// Whether the character, the first of `character`, is in the class text (from "[" to its first "]"); by
// code point when both are valid UTF-8 and not both ASCII.
bool CharInClassText(std::string_view character, std::string_view classText) noexcept;

}  // namespace quirn::detail
