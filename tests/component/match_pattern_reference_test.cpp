// MatchPattern against a literal, 1-based transcription of the matching rules, on random patterns and
// tokens built from the characters that matter.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "component/quirn.h"

namespace quirn {
namespace {

// 1-based access, as the rules count positions.
char At(const std::string& s, int position) {
  return s[static_cast<std::size_t>(position - 1)];
}
int Length(const std::string& s) {
  return static_cast<int>(s.size());
}

bool ReferenceClass(char c, const std::string& classText) {
  std::string stripped;
  for (char k : classText)
    if (k != ' ') stripped += k;
  if (stripped.empty()) return false;
  bool negated = Length(stripped) >= 2 && At(stripped, 2) == '!';
  bool in;
  auto code = [](char k) { return static_cast<unsigned char>(k); };
  if (Length(stripped) < 5) {
    int position = negated ? 3 : 2;
    in = position <= Length(stripped) && At(stripped, position) == c;
  } else {
    char low = At(stripped, negated ? 3 : 2);
    char high = At(stripped, negated ? 5 : 4);
    in = code(low) <= code(c) && code(c) <= code(high);
  }
  return in != negated;
}

std::string Ascii(std::string s, TBrellconvert convert) {
  for (char& c : s) {
    if (convert == ccUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (convert == ccLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

bool ReferenceMatch(std::string pattern, std::string token, TBrellconvert convert) {
  pattern = Ascii(pattern, convert);
  token = Ascii(token, convert);
  if (pattern.find_first_of("#*?[") == std::string::npos) return pattern == token;
  int p = 1;
  int t = 1;
  for (;;) {
    bool hasT = t >= 1 && t <= Length(token);
    char pc = At(pattern, p);
    if (pc == '[') {
      std::size_t close = pattern.find(']', static_cast<std::size_t>(p));
      if (close == std::string::npos || !hasT) return false;
      int closePosition = static_cast<int>(close) + 1;
      if (!ReferenceClass(At(token, t), pattern.substr(static_cast<std::size_t>(p - 1),
                                                       static_cast<std::size_t>(closePosition - p + 1))))
        return false;
      p = closePosition;
    } else if (pc == '*') {
      if (p == Length(pattern)) return true;
      char n = At(pattern, p + 1);
      std::string rest = hasT ? token.substr(static_cast<std::size_t>(t - 1)) : "";
      int k = 0;
      for (int i = 1; i <= Length(rest) && k == 0; ++i)
        if (n == '#' ? (At(rest, i) >= '0' && At(rest, i) <= '9') : At(rest, i) == n) k = i;
      if (k == 0) return false;
      t = t + k - 2;
    } else if (pc == '#') {
      if (!hasT || At(token, t) < '0' || At(token, t) > '9') return false;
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

std::string RandomText(std::mt19937& random, const std::string& alphabet, std::size_t most) {
  std::string text(random() % (most + 1), ' ');
  for (char& c : text)
    c = alphabet[random() % alphabet.size()];
  return text;
}

TEST(MatcherReference, AgreesOnRandomPatternsAndTokens) {
  std::mt19937 random(1221);
  const std::string patternAlphabet = "ab1*?#[]!- A";
  const std::string tokenAlphabet = "abAB12[]!-? ";
  TQuirn quirn;
  int matches = 0;
  for (int round = 0; round < 60000; ++round) {
    std::string pattern = RandomText(random, patternAlphabet, 8);
    std::string token = RandomText(random, tokenAlphabet, 7);
    auto convert = static_cast<TBrellconvert>(random() % 3);
    quirn.Pattern = pattern;
    quirn.ConvertCase = convert;
    bool expected = ReferenceMatch(pattern, token, convert);
    ASSERT_EQ(quirn.MatchPattern(token), expected)
        << "pattern <" << pattern << "> token <" << token << "> convert " << static_cast<int>(convert);
    matches += expected;
  }
  EXPECT_GT(matches, 1000);  // enough matches that both outcomes are exercised
}

}  // namespace
}  // namespace quirn
