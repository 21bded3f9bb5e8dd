// SPDX-License-Identifier: MIT
// The general walk of a wildcard pattern over a token: the wildcard language of Pattern, matched in one
// pass without backtracking ("*" looks ahead to the single pattern character after it; classes are read
// at fixed positions). Characters are bytes, or code points when pattern and token are both valid UTF-8.
// CompiledPattern answers as this walk does, and falls back to it.
#include "component/matcher/pattern_walk.h"

#include <cstddef>
#include <string_view>

#include "platform/short_string.h"
#include "platform/utf8.h"

namespace quirn {
namespace {

constexpr char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Only the 26 ASCII letters change; accented letters are left alone.
void ConvertAscii(ShortString& text, TBrellconvert conversion) noexcept {
  char* chars = text.data();
  for (std::size_t i = 0; i < text.size(); ++i)
    chars[i] = conversion == ccUpper ? AsciiUpper(chars[i]) : AsciiLower(chars[i]);
}

// A pattern or token as code points, when it is valid UTF-8; short strings hold at most 255 of them.
class CodePoints {
 public:
  // False, and nothing kept, when the text is no valid UTF-8 or longer than a short string: patterns
  // and tokens are short strings or cut to 255 bytes, so the codes, one per byte at most, always fit.
  bool Decode(std::string_view text) noexcept {
    size_ = 0;
    if (text.size() > ShortString::MaxLength) [[unlikely]]
      return false;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t length = DecodeUtf8(text.data() + i, text.size() - i, codes_[size_]);
      if (length == 0) return false;
      i += length;
      ++size_;
    }
    return true;
  }
  [[nodiscard]] std::u32string_view view() const noexcept { return {codes_, size_}; }

 private:
  char32_t codes_[ShortString::MaxLength];
  std::size_t size_ = 0;
};

// A character of a pattern or token as the matcher compares it: bytes compare as unsigned 8-bit codes.
constexpr char32_t CodeOf(char c) noexcept {
  return static_cast<unsigned char>(c);
}
constexpr char32_t CodeOf(char32_t c) noexcept {
  return c;
}

// The first five characters of a class text with its spaces removed, and how many it has (up to 5).
struct StrippedClass {
  char32_t chars[5] = {};
  std::size_t length = 0;
};

template <typename Char>
StrippedClass StripClass(std::basic_string_view<Char> classText) noexcept {
  StrippedClass stripped;
  for (Char c : classText) {
    if (c == ' ') continue;
    if (stripped.length == 5) {
      stripped.length = 6;  // "5 or more" is all that matters beyond this point
      break;
    }
    stripped.chars[stripped.length++] = CodeOf(c);
  }
  return stripped;
}

template <typename Char>
bool CharInClass(char32_t c, std::basic_string_view<Char> classText) noexcept {
  StrippedClass stripped = StripClass(classText);
  if (stripped.length == 0) return false;
  bool negated = stripped.length >= 2 && stripped.chars[1] == '!';
  std::size_t first = negated ? 2 : 1;  // zero-based: the second character, or the third when negated
  bool inClass;
  if (stripped.length < 5)
    inClass = first < stripped.length && c == stripped.chars[first];
  else
    inClass = stripped.chars[first] <= c && c <= stripped.chars[first + 2];
  return inClass != negated;
}

template <typename Char>
std::size_t FirstDigitIn(std::basic_string_view<Char> text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') return i + 1;
  return 0;
}

// Notes that a walk on bytes stopped at a byte of 0x80 or more; its answer then does not count.
bool StopAtHighByte(bool* metHighByte) noexcept {
  *metHighByte = true;
  return false;
}

// The walk over a pattern that holds wildcards, on bytes (Char is char) or on the code points of UTF-8
// text (char32_t). Positions are zero-based here; the token position may stand one before the token's
// start after a "*" that finds its character at once. Given `metHighByte`, a walk on bytes stops where
// "?" or a class would take a byte of 0x80 or more, and says so there: for an ASCII pattern that is the
// only step at which bytes and code points can part.
template <typename Char>
bool WalkPattern(std::basic_string_view<Char> pattern, std::basic_string_view<Char> token,
                 bool* metHighByte = nullptr) noexcept {
  using View = std::basic_string_view<Char>;
  const auto tokenSize = static_cast<std::ptrdiff_t>(token.size());
  std::size_t p = 0;
  std::ptrdiff_t t = 0;
  for (;;) {
    bool hasChar = t < tokenSize;
    Char tc = hasChar ? token[static_cast<std::size_t>(t)] : Char{};
    switch (pattern[p]) {
      case '[': {
        std::size_t close = pattern.find(']', p + 1);
        if (close == View::npos || !hasChar) return false;
        if (metHighByte != nullptr && CodeOf(tc) >= 0x80) return StopAtHighByte(metHighByte);
        if (!CharInClass(CodeOf(tc), pattern.substr(p, close - p + 1))) return false;
        p = close;
        break;
      }
      case '*': {
        if (p + 1 == pattern.size()) return true;
        Char next = pattern[p + 1];
        View rest = hasChar ? token.substr(static_cast<std::size_t>(t)) : View();
        std::size_t found = next == '#' ? FirstDigitIn(rest) : rest.find(next) + 1;
        if (found == 0) return false;                 // npos + 1 wraps to 0: not found
        t += static_cast<std::ptrdiff_t>(found) - 2;  // one before the found character
        break;
      }
      case '?':
        if (metHighByte != nullptr && hasChar && CodeOf(tc) >= 0x80) return StopAtHighByte(metHighByte);
        break;
      case '#':
        if (!hasChar || !(tc >= '0' && tc <= '9')) return false;
        break;
      default:
        if (!hasChar || tc != pattern[p]) return false;
        break;
    }
    ++p;
    ++t;
    bool patternDone = p >= pattern.size();
    bool tokenDone = t >= tokenSize;
    if (patternDone || tokenDone) return patternDone && tokenDone;
  }
}

// Walks pattern and token on code points when both are UTF-8; false when one is not. The pattern,
// mostly short, is decoded each time.
[[gnu::noinline]] bool WalkCodePoints(std::string_view pattern, std::string_view token,
                                      bool& matched) noexcept {
  CodePoints patternCodes, tokenCodes;
  if (!patternCodes.Decode(pattern) || !tokenCodes.Decode(token)) return false;
  matched = WalkPattern(patternCodes.view(), tokenCodes.view());
  return true;
}

bool WalkConverted(std::string_view pattern, detail::PatternCharacters characters,
                   std::string_view token) noexcept {
  using detail::PatternCharacters;
  bool matched = false;
  if (characters == PatternCharacters::AsciiOne) {
    bool metHighByte = false;
    matched = WalkPattern(pattern, token, &metHighByte);
    if (!metHighByte) return matched;
  }
  if (characters != PatternCharacters::Bytes && WalkCodePoints(pattern, token, matched)) return matched;
  return WalkPattern(pattern, token);
}

}  // namespace

namespace detail {

PatternCharacters CharactersOf(std::string_view convertedPattern) noexcept {
  if (!IsAscii(convertedPattern)) {
    CodePoints codes;
    return codes.Decode(convertedPattern) ? PatternCharacters::Utf8 : PatternCharacters::Bytes;
  }
  for (char c : convertedPattern)  // a plain loop: find_first_of costs a library call per character
    if (c == '?' || c == '[') return PatternCharacters::AsciiOne;
  return PatternCharacters::Bytes;
}

bool WalkMatches(std::string_view convertedPattern, PatternCharacters characters, TBrellconvert conversion,
                 std::string_view token) noexcept {
  if (!HasWildcards(convertedPattern)) {  // equal bytes are equal characters
    if (conversion == ccNone) return convertedPattern == token;
    ShortString converted = token;
    ConvertAscii(converted, conversion);
    return convertedPattern == converted.view();
  }
  return WalkWildcards(convertedPattern, characters, conversion, token);
}

bool WalkWildcards(std::string_view convertedPattern, PatternCharacters characters, TBrellconvert conversion,
                   std::string_view token) noexcept {
  if (conversion == ccNone) return WalkConverted(convertedPattern, characters, token);
  ShortString converted = token;
  ConvertAscii(converted, conversion);
  return WalkConverted(convertedPattern, characters, converted.view());
}

bool CharInClassText(std::string_view character, std::string_view classText) noexcept {
  if (character.empty()) return false;
  // A character and class that are both UTF-8, not both ASCII, compare by code point, as in MatchPattern.
  CodePoints characterCodes, classCodes;
  if (!(IsAscii(character) && IsAscii(classText)) && characterCodes.Decode(character) &&
      classCodes.Decode(classText))
    return CharInClass(characterCodes.view()[0], classCodes.view());
  return CharInClass(CodeOf(character[0]), classText);
}

}  // namespace detail

bool HasWildcards(std::string_view text) noexcept {
  for (char c : text)
    if (c == '#' || c == '*' || c == '?' || c == '[') return true;
  return false;
}

std::int16_t FirstDigitPos(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (IsDigit(text[i])) return static_cast<std::int16_t>(i + 1);
  return 0;
}

}  // namespace quirn
