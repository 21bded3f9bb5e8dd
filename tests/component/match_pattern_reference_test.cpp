// SPDX-License-Identifier: MIT
// MatchPattern against the transcription of its rules in tests/support, on random patterns and tokens
// built from the characters that matter, ASCII alone and mixed with UTF-8 and stray 8-bit bytes.
#include "tests/support/match_pattern_reference.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "component/quirn.h"

namespace quirn {
namespace {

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
    bool expected = reference::MatchPattern(pattern, token, convert);
    ASSERT_EQ(quirn.MatchPattern(token), expected)
        << "pattern <" << pattern << "> token <" << token << "> convert " << static_cast<int>(convert);
    matches += expected;
    utf8Pairs += reference::MatchedOnCodePoints(pattern, token);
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
