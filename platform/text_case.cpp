// SPDX-License-Identifier: MIT
// Line case conversion: ASCII lines on a fast path of their own, UTF-8 lines through utf8proc's simple
// case mapping, all other lines through the Windows-1252 tables.
#include "platform/text_case.h"

#include <utf8proc.h>

#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ansi_case.h"
#include "platform/utf8.h"

namespace quirn {
namespace {

// Unicode's simple case mapping. utf8proc departs from it in one place, upper-casing the sharp s to the
// capital sharp s; Unicode gives the sharp s no single upper-case partner, so it stays.
char32_t MapCharacter(char32_t code, TCaseDirection direction) noexcept {
  constexpr char32_t kSharpS = 0xDF;
  const auto in = static_cast<utf8proc_int32_t>(code);
  if (direction == TCaseDirection::Lower) return static_cast<char32_t>(utf8proc_tolower(in));
  return code == kSharpS ? code : static_cast<char32_t>(utf8proc_toupper(in));
}

// No table lookups, only a compare and a flip of one bit, all in 8-bit arithmetic, so that a loop of it
// becomes vector code on whole bytes.
constexpr char AsciiCase(char c, TCaseDirection direction) noexcept {
  const auto code = static_cast<unsigned char>(c);
  const auto offset = static_cast<unsigned char>(code - (direction == TCaseDirection::Upper ? 'a' : 'A'));
  return static_cast<char>(offset < 26 ? code ^ ('a' - 'A') : code);
}

// Converts text that holds a non-ASCII byte into `converted`, in one pass that also checks that the text
// is valid UTF-8: a character and its case partner may differ in length, so the text itself is left as
// it is. Returns the converted length, or nothing when the text is no valid UTF-8. ASCII characters,
// most of a line as a rule, are converted on the spot.
std::optional<std::size_t> ConvertUtf8(const char* text, std::size_t length, std::size_t capacity,
                                       TCaseDirection direction, char* converted) noexcept {
  std::size_t out = 0;
  bool full = false;  // once a character does not fit, the rest is only checked
  for (std::size_t in = 0; in < length;) {
    if (static_cast<unsigned char>(text[in]) < 0x80) {
      full = full || out == capacity;
      if (!full) converted[out++] = AsciiCase(text[in], direction);
      ++in;
      continue;
    }
    char32_t code = 0;
    std::size_t size = DecodeUtf8(text + in, length - in, code);
    if (size == 0) return std::nullopt;
    in += size;
    char32_t mapped = MapCharacter(code, direction);
    if (full || out + Utf8Length(mapped) > capacity) {
      full = true;  // only whole characters are kept
      continue;
    }
    out += EncodeUtf8(mapped, converted + out);
  }
  return out;
}

// A line with a non-ASCII byte: as UTF-8 when it is, else by the Windows-1252 tables. Apart from the
// ASCII path, which so keeps a small stack frame.
[[gnu::noinline]] std::size_t ConvertNonAscii(char* text, std::size_t length, std::size_t capacity,
                                              TCaseDirection direction) noexcept {
  char converted[CaseLineCapacity];
  if (std::optional<std::size_t> utf8Length = ConvertUtf8(text, length, capacity, direction, converted)) {
    std::memcpy(text, converted, *utf8Length);
    return *utf8Length;
  }
  if (direction == TCaseDirection::Upper)
    AnsiUpperBuff(text, length);
  else
    AnsiLowerBuff(text, length);
  return length;
}

}  // namespace

void ConvertAsciiLetters(char* text, std::size_t length, TCaseDirection direction) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  // AsciiCase 16 bytes at a time: a letter is at most 25 above the first of its case, taken unsigned.
  const __m128i first = _mm_set1_epi8(direction == TCaseDirection::Upper ? 'a' : 'A');
  const __m128i last = _mm_set1_epi8(25);
  const __m128i flip = _mm_set1_epi8('a' - 'A');
  for (; i + 16 <= length; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i offset = _mm_sub_epi8(bytes, first);
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(offset, last), offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i), _mm_xor_si128(bytes, _mm_and_si128(letter, flip)));
  }
#endif
  for (; i < length; ++i)
    text[i] = AsciiCase(text[i], direction);
}

std::size_t ConvertLineCase(char* text, std::size_t length, std::size_t capacity,
                            TCaseDirection direction) noexcept {
  if (IsAscii(text, length))
    ConvertAsciiLetters(text, length, direction);
  else
    length = ConvertNonAscii(text, length, capacity, direction);
  text[length] = '\0';
  return length;
}

}  // namespace quirn
