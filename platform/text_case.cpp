// Line case conversion: ASCII lines on a fast path of their own, UTF-8 lines through utf8proc's simple
// case mapping, all other lines through the Windows-1252 tables.
#include "platform/text_case.h"

#include <utf8proc.h>

#include <cstring>

#include "platform/ansi_case.h"
#include "platform/utf8.h"

namespace quirn {
namespace {

// Written so that the compiler turns it into vector code: no table lookups, only a compare and a subtract.
void ConvertAscii(char* text, std::size_t length, TCaseDirection direction) noexcept {
  const unsigned char first = direction == TCaseDirection::Upper ? 'a' : 'A';
  const unsigned char flip = 'a' - 'A';
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = bytes[i];
    bytes[i] = static_cast<unsigned char>(static_cast<unsigned>(c - first) < 26u ? c ^ flip : c);
  }
}

// Unicode's simple case mapping. utf8proc departs from it in one place, upper-casing the sharp s to the
// capital sharp s; Unicode gives the sharp s no single upper-case partner, so it stays.
char32_t MapCharacter(char32_t code, TCaseDirection direction) noexcept {
  constexpr char32_t kSharpS = 0xDF;
  const auto in = static_cast<utf8proc_int32_t>(code);
  if (direction == TCaseDirection::Lower) return static_cast<char32_t>(utf8proc_tolower(in));
  return code == kSharpS ? code : static_cast<char32_t>(utf8proc_toupper(in));
}

// The text must be valid UTF-8. It is converted into a scratch line and copied back, since a character
// and its case partner may differ in length.
std::size_t ConvertUtf8(char* text, std::size_t length, std::size_t capacity,
                        TCaseDirection direction) noexcept {
  char converted[CaseLineCapacity];
  std::size_t out = 0;
  for (std::size_t in = 0; in < length;) {
    char32_t code = 0;
    in += DecodeUtf8(text + in, length - in, code);
    char32_t mapped = MapCharacter(code, direction);
    if (out + Utf8Length(mapped) > capacity) break;  // only whole characters are kept
    out += EncodeUtf8(mapped, converted + out);
  }
  std::memcpy(text, converted, out);
  return out;
}

}  // namespace

std::size_t ConvertLineCase(char* text, std::size_t length, std::size_t capacity,
                            TCaseDirection direction) noexcept {
  if (IsAscii(text, length)) {
    ConvertAscii(text, length, direction);
  } else if (IsValidUtf8(text, length)) {
    length = ConvertUtf8(text, length, capacity, direction);
  } else if (direction == TCaseDirection::Upper) {
    AnsiUpperBuff(text, length);
  } else {
    AnsiLowerBuff(text, length);
  }
  text[length] = '\0';
  return length;
}

}  // namespace quirn
