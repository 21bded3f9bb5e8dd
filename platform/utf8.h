// SPDX-License-Identifier: MIT
// UTF-8 as the component meets it in 8-bit text: telling ASCII and well-formed UTF-8 apart from other
// bytes, and decoding and encoding one character at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quirn {

// Whether no byte of the text has its high bit set; a word at a time, since lines are long.
inline bool IsAscii(const char* text, std::size_t length) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    seen |= word;
  }
  for (; i < length; ++i)
    seen |= static_cast<unsigned char>(text[i]);
  return (seen & kHighBits) == 0;
}
inline bool IsAscii(std::string_view text) noexcept {
  return IsAscii(text.data(), text.size());
}

// The length of the well-formed UTF-8 character at the start of text[0, length), and its code point in
// `code`; 0 when the bytes there are no such character (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate or a code past U+10FFFF). length must be at least 1.
inline std::size_t DecodeUtf8(const char* text, std::size_t length, char32_t& code) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const unsigned lead = bytes[0];
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t size;
  char32_t lowest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (length < size) return 0;
  char32_t value = lead & (0x7Fu >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    value = value << 6 | (bytes[i] & 0x3Fu);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code = value;
  return size;
}

// Whether the whole text is well-formed UTF-8 (ASCII included).
inline bool IsValidUtf8(const char* text, std::size_t length) noexcept {
  std::size_t i = 0;
  while (i < length) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t code = 0;
    std::size_t size = DecodeUtf8(text + i, length - i, code);
    if (size == 0) return false;
    i += size;
  }
  return true;
}
inline bool IsValidUtf8(std::string_view text) noexcept {
  return IsValidUtf8(text.data(), text.size());
}

// Bytes that EncodeUtf8 writes for the code point (which must be at most U+10FFFF).
constexpr std::size_t Utf8Length(char32_t code) noexcept {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Writes the code point as UTF-8 at `out`; returns the number of bytes written.
inline std::size_t EncodeUtf8(char32_t code, char* out) noexcept {
  const std::size_t size = Utf8Length(code);
  if (size == 1) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (std::size_t i = size - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (code & 0x3F));
    code >>= 6;
  }
  out[0] = static_cast<char>(kLeadMarks[size] | code);
  return size;
}

}  // namespace quirn
