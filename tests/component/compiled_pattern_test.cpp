// SPDX-License-Identifier: MIT
// CompiledPattern against the general walk and the transcription of the rules in tests/support, on
// random patterns of every shape and random tokens, ASCII alone and mixed with UTF-8 and stray bytes.
#include "component/matcher/compiled_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/match_pattern_reference.h"
#include "tests/support/processor_isas.h"

namespace quirn::detail {
namespace {

std::string RandomText(std::mt19937& random, const std::vector<std::string>& pieces, std::size_t most) {
  std::string text;
  for (std::size_t count = random() % (most + 1); count > 0; --count)
    text += pieces[random() % pieces.size()];
  return text;
}

std::string Converted(std::string text, TBrellconvert conversion) {
  return reference::ConvertAscii(text, conversion);
}

bool GeneralWalk(const std::string& pattern, TBrellconvert conversion, std::string_view token) {
  std::string converted = Converted(pattern, conversion);
  return WalkMatches(converted, CharactersOf(converted), conversion, token);
}

// A pattern made of a head, a body and a tail, so that every shape comes often: plain text, a literal
// or class first character with a length rule, fixed steps, inner and final stars.
struct Alphabets {
  const char* name;
  std::vector<std::string> head;
  std::vector<std::string> body;
  std::vector<std::string> tail;
  std::vector<std::string> token;
  int leastCodePointPairs;  // pairs matched on code points, so that the UTF-8 rule is exercised
};

void PrintTo(const Alphabets& alphabets, std::ostream* out) {
  *out << alphabets.name;
}

class CompiledPatternTest : public testing::TestWithParam<Alphabets> {};

TEST_P(CompiledPatternTest, AgreesWithTheGeneralWalkOnRandomPairs) {
  const Alphabets& alphabets = GetParam();
  std::mt19937 random(4711);
  CompiledPattern compiled;
  int matches = 0;
  int codePointPairs = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string pattern = RandomText(random, alphabets.head, 1) + RandomText(random, alphabets.body, 4) +
                          RandomText(random, alphabets.tail, 1);
    auto conversion = static_cast<TBrellconvert>(random() % 3);
    compiled.Update(pattern, conversion);
    for (int tokenRound = 0; tokenRound < 25; ++tokenRound) {
      std::string token = RandomText(random, alphabets.token, 8);
      bool expected = reference::MatchPattern(pattern, token, conversion);
      ASSERT_EQ(GeneralWalk(pattern, conversion, token), expected)
          << "general walk: pattern <" << pattern << "> token <" << token << "> convert "
          << static_cast<int>(conversion);
      ASSERT_EQ(compiled.Matches(token), expected) << "compiled: pattern <" << pattern << "> token <" << token
                                                   << "> convert " << static_cast<int>(conversion);
      matches += expected;
      codePointPairs += reference::MatchedOnCodePoints(pattern, token);
    }
  }
  EXPECT_GT(matches, 2000);
  EXPECT_GE(codePointPairs, alphabets.leastCodePointPairs);
}

TEST_P(CompiledPatternTest, NextMatchFindsTheTokensThatMatch) {
  const Alphabets& alphabets = GetParam();
  std::mt19937 random(815);
  CompiledPattern compiled;
  for (int round = 0; round < 1000; ++round) {
    std::string pattern = RandomText(random, alphabets.head, 1) + RandomText(random, alphabets.body, 3) +
                          RandomText(random, alphabets.tail, 1);
    auto conversion = static_cast<TBrellconvert>(random() % 3);
    compiled.Update(pattern, conversion);
    TStringList tokens;
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < 12; ++i) {
      std::string token = RandomText(random, alphabets.token, 6);
      tokens.Add(token);
      if (reference::MatchPattern(pattern, token, conversion)) expected.push_back(i);
    }
    std::vector<std::size_t> found;
    for (std::size_t i = compiled.NextMatch(tokens, 0, 12); i < 12; i = compiled.NextMatch(tokens, i + 1, 12))
      found.push_back(i);
    ASSERT_EQ(found, expected) << "pattern <" << pattern << "> convert " << static_cast<int>(conversion);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CompiledPatternTest,
    testing::Values(Alphabets{"Ascii",
                              {"a", "A", "#", "?", "*", "[a-m]", "[!a]", "[b]", "[", "ab"},
                              {"a", "b", "B", "1", "#", "?", "*", "[a-c]", "[!b]", "[ ]", "]", "!", " "},
                              {"*", "#", "?", "a", "[0-9]"},
                              {"a", "b", "A", "B", "1", "7", "?", "*", "[", "]", "!", "-", " "},
                              0},
                    Alphabets{
                        "Utf8AndBytes",
                        {"a", "#", "?", "*", "[a-m]", "\u00E9", "[!\u00E9]", "[a-\u00FF]", "\xE9"},
                        {"a", "b", "1", "#", "?", "*", "[a-c]", "[!b]", "\u00E9", "\u20AC", "\xE9"},
                        {"*", "#", "?", "\u00E9", "[0-9]"},
                        {"a", "b", "A", "1", "?", "[", "\u00E9", "\u20AC", "\u00E8", "\xC3", "\xA9", "\xE9"},
                        5000}),
    [](const testing::TestParamInfo<Alphabets>& row) { return std::string(row.param.name); });

// Pattern and conversion are compared as they stand: a pattern of the same length, or a conversion
// alone, that changed since the last compile is compiled again.
TEST(CompiledPattern, IsMadeAgainWhenPatternOrConversionChange) {
  CompiledPattern compiled;
  compiled.Update("a?", ccNone);
  EXPECT_TRUE(compiled.Matches("ab"));
  compiled.Update("b?", ccNone);
  EXPECT_FALSE(compiled.Matches("ab"));
  EXPECT_TRUE(compiled.Matches("ba"));
  EXPECT_FALSE(compiled.Matches("Ba"));
  compiled.Update("b?", ccLower);
  EXPECT_TRUE(compiled.Matches("Ba"));
  compiled.Update("", ccLower);
  EXPECT_FALSE(compiled.Matches("Ba"));
  EXPECT_TRUE(compiled.Matches(""));
}

// The literal search of every instruction set this processor has against the library's, on texts of few
// letters, so that first and last characters often stand without the rest, and ranges of every length.
TEST(CompiledPattern, LiteralSearchOfEverySetAgreesWithTheLibrary) {
  std::mt19937 random(2026);
  const LiteralSearch reference = SelectLiteralSearch(Isa::Baseline);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 200, 'a');
    for (char& c : text)
      c = "abc\r"[random() % 4];
    std::string literal(1 + random() % 5, 'a');
    for (char& c : literal)
      c = "abc"[random() % 3];
    const std::size_t from = text.empty() ? 0 : random() % text.size();
    const std::size_t to = from + random() % (text.size() - from + 1);
    if (to - from < literal.size()) continue;  // FindLiteral answers these itself
    for (Isa isa : testing_support::ProcessorIsas())
      ASSERT_EQ(SelectLiteralSearch(isa)(text.data(), from, to, literal),
                reference(text.data(), from, to, literal))
          << "isa " << static_cast<int>(isa) << " text [" << text << "] literal [" << literal << "] from "
          << from << " to " << to;
  }
}

// The literal marks of every instruction set this processor has against the library's, on lines of whole
// blocks, held in exactly those blocks so that a read past them shows under the sanitizers: literals of
// the lengths compared at once, longer ones that are compared in part, and those longer than a block,
// often copied into the line, and every length of the line within its blocks.
TEST(CompiledPattern, LiteralMarksOfEverySetAgreeWithTheLibrary) {
  std::mt19937 random(2027);
  const LiteralMarker reference = SelectLiteralMarker(Isa::Baseline);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t blocks = 1 + random() % 4;
    std::vector<char> line(blocks * TokenMarks::kBlock);
    for (char& c : line)
      c = "abc\r"[random() % 4];
    const std::size_t sizes[] = {1, 2, 3, 4, 5, 6, 9, 63, 64, 65, 70};
    std::string literal(sizes[random() % std::size(sizes)], 'a');
    for (char& c : literal)
      c = "abc"[random() % 3];
    for (int copies = static_cast<int>(random() % 4); copies > 0 && literal.size() <= line.size(); --copies)
      std::copy(literal.begin(), literal.end(),
                line.begin() + static_cast<std::ptrdiff_t>(random() % (line.size() - literal.size() + 1)));
    const std::size_t length = line.size() - random() % TokenMarks::kBlock;
    LiteralMarks expected;
    reference(line.data(), blocks, length, literal, expected);
    for (Isa isa : testing_support::ProcessorIsas()) {
      LiteralMarks found;
      SelectLiteralMarker(isa)(line.data(), blocks, length, literal, found);
      for (std::size_t block = 0; block < blocks; ++block)
        ASSERT_EQ(found[block], expected[block]) << "isa " << static_cast<int>(isa) << " literal [" << literal
                                                 << "] length " << length << " block " << block;
    }
  }
}

}  // namespace
}  // namespace quirn::detail
