// SPDX-License-Identifier: MIT
// Backslash escapes in option values: \t, \n, \r, \\ and \xHH; a backslash before anything else stays.
#pragma once

#include <string>
#include <string_view>

namespace quirn::cli {

// The text with its escapes replaced by the bytes they stand for.
std::string DecodeEscapes(std::string_view text);

}  // namespace quirn::cli
