// SPDX-License-Identifier: MIT
// Windows-1252 ("ANSI") character helpers: lstrlen and in-place upper/lower case conversion.
#pragma once

#include <cstddef>
#include <cstring>

namespace quirn {

// Length of a null-terminated string; inline, since every line of a scan may be measured.
inline std::size_t lstrlen(const char* text) noexcept {
  return std::strlen(text);
}

// Convert the first `length` characters of `buffer` in place by the Windows-1252 case rules.
void AnsiUpperBuff(char* buffer, std::size_t length) noexcept;
void AnsiLowerBuff(char* buffer, std::size_t length) noexcept;

}  // namespace quirn
