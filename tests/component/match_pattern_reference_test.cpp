// MatchPattern against a literal, 1-based transcription of the matching rules, on random patterns and
// tokens built from the characters that matter, ASCII alone and mixed with UTF-8 and stray 8-bit bytes.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "component/quirn.h"
#include "platform/utf8.h"

namespace quirn {
namespace {

// The rules' characters: code points when pattern and token are both valid UTF-8, else bytes.
using Text = std::u32string;

// 1-based access, as the rules count positions.
char32_t At(const Text& s, int position) {
  return s[static_cast<std::size_t>(position - 1)];
}
int Length(const Text& s) {
  return static_cast<int>(s.size());
}

bool ReferenceClass(char32_t c, const Text& classText) {
  Text stripped;
  for (char32_t k : classText)
    if (k != U' ') stripped += k;
  if (stripped.empty()) return false;
  bool negated = Length(stripped) >= 2 && At(stripped, 2) == U'!';
  bool in;
  if (Length(stripped) < 5) {
    int position = negated ? 3 : 2;
    in = position <= Length(stripped) && At(stripped, position) == c;
  } else {
    char32_t low = At(stripped, negated ? 3 : 2);
    char32_t high = At(stripped, negated ? 5 : 4);
    in = low <= c && c <= high;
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

bool DecodesAsUtf8(const std::string& bytes, Text& codes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code = 0;
    std::size_t length = DecodeUtf8(bytes.data() + i, bytes.size() - i, code);
    if (length == 0) return false;
    codes += code;
    i += length;
  }
  return true;
}

Text Bytes(const std::string& bytes) {
  Text codes;
  for (char c : bytes)
    codes += static_cast<unsigned char>(c);
  return codes;
}

bool ReferenceMatch(const std::string& patternBytes, const std::string& tokenBytes, TBrellconvert convert) {
  std::string convertedPattern = Ascii(patternBytes, convert);
  std::string convertedToken = Ascii(tokenBytes, convert);
  if (convertedPattern.find_first_of("#*?[") == std::string::npos) return convertedPattern == convertedToken;
  Text pattern;
  Text token;
  if (!DecodesAsUtf8(convertedPattern, pattern) || !DecodesAsUtf8(convertedToken, token)) {
    pattern = Bytes(convertedPattern);
    token = Bytes(convertedToken);
  }
  int p = 1;
  int t = 1;
  for (;;) {
    bool hasT = t >= 1 && t <= Length(token);
    char32_t pc = At(pattern, p);
    if (pc == U'[') {
      std::size_t close = pattern.find(U']', static_cast<std::size_t>(p));
      if (close == Text::npos || !hasT) return false;
      int closePosition = static_cast<int>(close) + 1;
      if (!ReferenceClass(At(token, t), pattern.substr(static_cast<std::size_t>(p - 1),
                                                       static_cast<std::size_t>(closePosition - p + 1))))
        return false;
      p = closePosition;
    } else if (pc == U'*') {
      if (p == Length(pattern)) return true;
      char32_t n = At(pattern, p + 1);
      Text rest = hasT ? token.substr(static_cast<std::size_t>(t - 1)) : Text();
      int k = 0;
      for (int i = 1; i <= Length(rest) && k == 0; ++i)
        if (n == U'#' ? (At(rest, i) >= U'0' && At(rest, i) <= U'9') : At(rest, i) == n) k = i;
      if (k == 0) return false;
      t = t + k - 2;
    } else if (pc == U'#') {
      if (!hasT || At(token, t) < U'0' || At(token, t) > U'9') return false;
    } else if (pc != U'?') {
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

// Pieces that random texts are made of: single characters, or a whole UTF-8 character.
std::vector<std::string> Pieces(const std::string& singles, std::vector<std::string> more = {}) {
  for (char c : singles)
    more.emplace_back(1, c);
  return more;
}

std::string RandomText(std::mt19937& random, const std::vector<std::string>& pieces, std::size_t most) {
  std::string text;
  for (std::size_t count = random() % (most + 1); count > 0; --count)
    text += pieces[random() % pieces.size()];
  return text;
}

struct Alphabets {
  const char* name;
  std::vector<std::string> pattern;
  std::vector<std::string> token;
  int leastMatches;    // enough matches that both outcomes are exercised
  int leastUtf8Pairs;  // and enough pairs that are matched on code points
};

void PrintTo(const Alphabets& alphabets, std::ostream* out) {
  *out << alphabets.name;
}

class MatcherReference : public testing::TestWithParam<Alphabets> {};

TEST_P(MatcherReference, AgreesOnRandomPatternsAndTokens) {
  const Alphabets& alphabets = GetParam();
  std::mt19937 random(1221);
  TQuirn quirn;
  int matches = 0;
  int utf8Pairs = 0;
  for (int round = 0; round < 60000; ++round) {
    std::string pattern = RandomText(random, alphabets.pattern, 8);
    std::string token = RandomText(random, alphabets.token, 7);
    auto convert = static_cast<TBrellconvert>(random() % 3);
    quirn.Pattern = pattern;
    quirn.ConvertCase = convert;
    bool expected = ReferenceMatch(pattern, token, convert);
    ASSERT_EQ(quirn.MatchPattern(token), expected)
        << "pattern <" << pattern << "> token <" << token << "> convert " << static_cast<int>(convert);
    matches += expected;
    Text ignored;
    utf8Pairs +=
        !IsAscii(pattern + token) && DecodesAsUtf8(pattern, ignored) && DecodesAsUtf8(token, ignored);
  }
  EXPECT_GT(matches, alphabets.leastMatches);
  EXPECT_GE(utf8Pairs, alphabets.leastUtf8Pairs);
}

// The second row mixes whole UTF-8 characters of two and three bytes with stray lead and continuation
// bytes (a Windows-1252 "é" among them), so that some pairs are valid UTF-8 and others fall back to bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, MatcherReference,
    testing::Values(Alphabets{"Ascii", Pieces("ab1*?#[]!- A"), Pieces("abAB12[]!-? "), 1000, 0},
                    Alphabets{"Utf8AndBytes", Pieces("ab1*?#[]!- ", {"\u00E9", "\u20AC", "\xE9"}),
                              Pieces("abA1[!? ", {"\u00E9", "\u20AC", "\u00E8", "\xC3", "\xA9"}), 1000,
                              10000}),
    [](const testing::TestParamInfo<Alphabets>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quirn
