// SPDX-License-Identifier: MIT
// Case conversion of one line of text: Unicode's simple case mapping for UTF-8 text, the Windows-1252
// tables for any other 8-bit text.
#pragma once

#include <cstddef>

#include "platform/slack.h"

namespace quirn {

enum class TCaseDirection : bool { Lower, Upper };

// The longest text that ConvertLineCase takes; a line buffer holds one character more for its NUL.
inline constexpr std::size_t CaseLineCapacity = slack::kLineChars;

// Converts text[0, length) in place and terminates it with a NUL; returns its new length. A line that is
// valid UTF-8 and holds a non-ASCII character is mapped character by character (its length in bytes
// may change; of a line that grows past `capacity` bytes the characters that fit whole are kept). Any
// other line is converted byte by byte by the Windows-1252 tables and keeps its length. `text` holds
// capacity + 1 characters, and length <= capacity <= CaseLineCapacity.
std::size_t ConvertLineCase(char* text, std::size_t length, std::size_t capacity,
                            TCaseDirection direction) noexcept;

// Converts the letters A-Z or a-z of text[0, length) in place and leaves every other byte: what
// ConvertLineCase does to ASCII text.
void ConvertAsciiLetters(char* text, std::size_t length, TCaseDirection direction) noexcept;

}  // namespace quirn
