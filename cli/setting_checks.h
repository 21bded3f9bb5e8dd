// SPDX-License-Identifier: MIT
// The checks that the command's settings pass before a scan, as reasons a user can act on; the command
// and the Python package both ask them, each naming the setting its own way.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "component/quirn_types.h"

namespace quirn::cli {

// The names of the case conversions, in the order of TBrellconvert.
inline constexpr std::array<std::string_view, 3> kCaseNames = {"none", "upper", "lower"};

// The conversion of a name in kCaseNames; null for any other text.
std::optional<TBrellconvert> CaseFromName(std::string_view name) noexcept;

// Why a value of separators or quote characters cannot be used: it holds a multi-byte UTF-8 character,
// which the component would split into bytes that each act alone. Null when every character is a byte.
std::optional<std::string> MultiByteCharacterProblem(std::string_view value);

// Why a value that the component keeps in a 255-character string cannot be used: it is longer, and would
// be cut without a word. Null when it fits.
std::optional<std::string> OverlongValueProblem(std::string_view value);

// Why a token cannot be tested against a pattern: it is longer than the 255 characters it is kept in.
std::optional<std::string> OverlongTokenProblem(std::string_view token);

// Why a line cannot be tokenized: it is longer than the 8192 characters the component keeps of a line,
// and the rest would be lost without a word.
std::optional<std::string> OverlongLineProblem(std::string_view line);

// Why a file name cannot be scanned: it is longer than the 255 characters the component keeps, so that
// it would name another file. Null when it fits.
std::optional<std::string> OverlongFileNameProblem(std::string_view name);

}  // namespace quirn::cli
