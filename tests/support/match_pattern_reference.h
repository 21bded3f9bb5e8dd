// SPDX-License-Identifier: MIT
// A literal, 1-based transcription of the matching rules of MatchPattern, which the unit tests and the
// fuzz target hold the one-pass matcher against. Only the ASCII letters change case; the characters are
// code points when pattern and token are both valid UTF-8, bytes otherwise (`Characters` decides).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "component/quirn.h"
#include "platform/utf8.h"

namespace quirn::reference {

// The texts as sequences of characters: code points or bytes.
using Chars = std::vector<unsigned>;

inline Chars Bytes(std::string_view text) {
  Chars chars;
  for (char c : text)
    chars.push_back(static_cast<unsigned char>(c));
  return chars;
}

// False when the text is not valid UTF-8.
inline bool CodePoints(std::string_view text, Chars& chars) {
  chars.clear();
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    std::size_t length = DecodeUtf8(text.data() + i, text.size() - i, code);
    if (length == 0) return false;
    chars.push_back(code);
    i += length;
  }
  return true;
}

inline std::string ConvertAscii(std::string_view text, TBrellconvert convert) {
  std::string converted(text);
  for (char& c : converted) {
    if (convert == ccUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (convert == ccLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return converted;
}

// Both texts case-converted and split into the characters the rules walk over.
inline void Characters(std::string_view patternText, std::string_view tokenText, TBrellconvert convert,
                       Chars& pattern, Chars& token) {
  std::string convertedPattern = ConvertAscii(patternText, convert);
  std::string convertedToken = ConvertAscii(tokenText, convert);
  if (CodePoints(convertedPattern, pattern) && CodePoints(convertedToken, token)) return;
  pattern = Bytes(convertedPattern);
  token = Bytes(convertedToken);
}

// Whether the pair is matched on code points with at least one non-ASCII character.
inline bool MatchedOnCodePoints(std::string_view pattern, std::string_view token) {
  Chars ignored;
  bool ascii = true;
  for (char c : std::string(pattern) + std::string(token))
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  return !ascii && CodePoints(pattern, ignored) && CodePoints(token, ignored);
}

// 1-based access, as the rules count positions.
inline unsigned At(const Chars& s, int position) {
  return s[static_cast<std::size_t>(position - 1)];
}
inline int Length(const Chars& s) {
  return static_cast<int>(s.size());
}
inline bool IsDigitChar(unsigned c) {
  return c >= '0' && c <= '9';
}

// The class text from "[" to its "]": spaces are removed; "[x]" holds x, "[!x]" all but x, five or more
// characters "[a-z]" or "[!a-z]" the range from the second (third) to the fourth (fifth) character.
inline bool MatchClass(unsigned c, const Chars& classText) {
  Chars stripped;
  for (unsigned k : classText)
    if (k != ' ') stripped.push_back(k);
  if (stripped.empty()) return false;
  bool negated = Length(stripped) >= 2 && At(stripped, 2) == '!';
  bool in;
  if (Length(stripped) < 5) {
    int position = negated ? 3 : 2;
    in = position <= Length(stripped) && At(stripped, position) == c;
  } else {
    unsigned low = At(stripped, negated ? 3 : 2);
    unsigned high = At(stripped, negated ? 5 : 4);
    in = low <= c && c <= high;
  }
  return in != negated;
}

inline bool HasWildcard(const Chars& pattern) {
  for (unsigned c : pattern)
    if (c == '#' || c == '*' || c == '?' || c == '[') return true;
  return false;
}

// Whether the token matches the pattern: "?" any character, "#" a digit, "[...]" a class, "*" skips to
// the first occurrence in the rest of the token of the pattern character after it (a digit for "#").
inline bool MatchPattern(std::string_view patternText, std::string_view tokenText, TBrellconvert convert) {
  Chars pattern;
  Chars token;
  Characters(patternText, tokenText, convert, pattern, token);
  if (!HasWildcard(pattern)) return pattern == token;
  int p = 1;
  int t = 1;
  for (;;) {
    bool hasT = t >= 1 && t <= Length(token);
    unsigned pc = At(pattern, p);
    if (pc == '[') {
      int close = 0;
      for (int i = p + 1; i <= Length(pattern) && close == 0; ++i)
        if (At(pattern, i) == ']') close = i;
      if (close == 0 || !hasT) return false;
      Chars classText(pattern.begin() + (p - 1), pattern.begin() + close);
      if (!MatchClass(At(token, t), classText)) return false;
      p = close;
    } else if (pc == '*') {
      if (p == Length(pattern)) return true;
      unsigned n = At(pattern, p + 1);
      int k = 0;
      for (int i = hasT ? t : Length(token) + 1; i <= Length(token) && k == 0; ++i)
        if (n == '#' ? IsDigitChar(At(token, i)) : At(token, i) == n) k = i - t + 1;
      if (k == 0) return false;
      t = t + k - 2;
    } else if (pc == '#') {
      if (!hasT || !IsDigitChar(At(token, t))) return false;
    } else if (pc != '?') {
      if (!hasT || At(token, t) != pc) return false;
    }
    ++p;
    ++t;
    bool patternDone = p > Length(pattern);
    bool tokenDone = t > Length(token);
    if (patternDone && tokenDone) return true;
    if (patternDone || tokenDone) return false;
  }
}

}  // namespace quirn::reference
