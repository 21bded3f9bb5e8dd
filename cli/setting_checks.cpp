// SPDX-License-Identifier: MIT
// The checks of the command's settings, shared by the command and the Python package.
#include "cli/setting_checks.h"

#include <cstddef>

#include "cli/messages.h"
#include "component/quirn.h"
#include "platform/short_string.h"
#include "platform/utf8.h"

namespace quirn::cli {

// Maps a case name to its enum value and words the reasons for refusing a setting. The checks hold
// no state and can run in any order; each returns null for an acceptable value, otherwise a
// message without the setting's name, which the caller has to supply.
std::optional<TBrellconvert> CaseFromName(std::string_view name) noexcept {
  // The index becomes the enum value, so "upper" at index 1 gives value 1; the comparison is
  // exact, so "Upper" gives null.
  for (std::size_t i = 0; i < kCaseNames.size(); ++i)
    if (kCaseNames[i] == name) return static_cast<TBrellconvert>(i);
  return std::nullopt;
}

std::optional<std::string> MultiByteCharacterProblem(std::string_view value) {
  // Stepping one byte is enough, because the first longer character returns at once.
  for (std::size_t i = 0; i < value.size(); ++i) {
    char32_t code = 0;
    std::size_t length = DecodeUtf8(value.data() + i, value.size() - i, code);
    if (length > 1)
      return "'" + std::string(value.substr(i, length)) +
             "' is a multi-byte UTF-8 character, but separators and quote characters are single bytes; "
             "give an 8-bit code as \\xHH";
  }
  return std::nullopt;
}

std::optional<std::string> OverlongValueProblem(std::string_view value) {
  // Sizes count bytes, not characters: 255 pass, 256 are refused, and so are 128 two-byte
  // characters.
  if (value.size() <= ShortString::MaxLength) return std::nullopt;
  return "value longer than " + std::to_string(ShortString::MaxLength) + " characters";
}

std::optional<std::string> OverlongTokenProblem(std::string_view token) {
  if (token.size() <= ShortString::MaxLength) return std::nullopt;
  return "token longer than " + std::to_string(ShortString::MaxLength) + " characters";
}

std::optional<std::string> OverlongLineProblem(std::string_view line) {
  // The limit is inclusive: a line of exactly 8192 bytes passes.
  if (line.size() <= TQuirn::LineSize) return std::nullopt;
  return "value longer than " + std::to_string(TQuirn::LineSize) + " characters";
}

std::optional<std::string> OverlongFileNameProblem(std::string_view name) {
  if (name.size() <= ShortString::MaxLength) return std::nullopt;
  return "file name longer than " + std::to_string(ShortString::MaxLength) +
         " characters: " + QuotedName(name);
}

}  // namespace quirn::cli
