// SPDX-License-Identifier: MIT
// DecodeEscapes: turns the backslash escapes of option values into the bytes they stand for.
#include "cli/escapes.h"

#include <cstddef>
#include <optional>

namespace quirn::cli {
namespace {

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::string DecodeEscapes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      result.push_back(c);
      continue;
    }
    char next = text[i + 1];
    switch (next) {
      case 't':
        result.push_back('\t');
        ++i;
        continue;
      case 'n':
        result.push_back('\n');
        ++i;
        continue;
      case 'r':
        result.push_back('\r');
        ++i;
        continue;
      case '\\':
        result.push_back('\\');
        ++i;
        continue;
      default:
        break;
    }
    if (next == 'x' && i + 3 < text.size()) {
      std::optional<int> high = HexDigit(text[i + 2]);
      std::optional<int> low = HexDigit(text[i + 3]);
      if (high && low) {
        result.push_back(static_cast<char>(*high * 16 + *low));
        i += 3;
        continue;
      }
    }
    result.push_back(c);  // an unknown escape keeps its backslash; the next character follows as usual
  }
  return result;
}

}  // namespace quirn::cli
