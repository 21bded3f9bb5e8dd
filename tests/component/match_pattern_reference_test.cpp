// MatchPattern against the transcription of its rules in tests/support, on random patterns and tokens
// built from the characters that matter.
#include "tests/support/match_pattern_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "component/quirn.h"

namespace quirn {
namespace {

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
    bool expected = reference::MatchPattern(pattern, token, convert);
    ASSERT_EQ(quirn.MatchPattern(token), expected)
        << "pattern <" << pattern << "> token <" << token << "> convert " << static_cast<int>(convert);
    matches += expected;
  }
  EXPECT_GT(matches, 1000);  // enough matches that both outcomes are exercised
}

}  // namespace
}  // namespace quirn
