// SPDX-License-Identifier: MIT
// Matching in place from the marker's token marks against splitting the line and matching the token list,
// for every instruction set this processor has, on random lines, settings and patterns of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "component/matcher/compiled_pattern.h"
#include "component/quirn_p.h"
#include "component/tokenizer/token_marks.h"
#include "component/tokenizer/tokenizer.h"
#include "platform/processor.h"
#include "platform/short_string.h"
#include "platform/string_list.h"
#include "tests/support/processor_isas.h"

namespace quirn::detail {
namespace {

std::string Pick(std::mt19937& random, const std::vector<std::string>& pieces) {
  return pieces[random() % pieces.size()];
}

std::string RandomText(std::mt19937& random, const std::vector<std::string>& pieces, std::size_t most) {
  std::string text;
  for (std::size_t count = random() % (most + 1); count > 0; --count)
    text += Pick(random, pieces);
  return text;
}

// Words of the token alphabet between separators and quote characters; now and then a word longer than
// a block or than the 255 characters a token keeps.
std::string RandomLine(std::mt19937& random, const std::vector<std::string>& word,
                       const std::string& specials, const std::string& separators) {
  std::string line;
  std::size_t pieces = random() % (random() % 8 == 0 ? 200 : 30);
  for (std::size_t i = 0; i < pieces; ++i) {
    if (random() % 2 == 0) {
      // Quote characters are rarer, so that most lines have many tokens.
      bool special = random() % 8 == 0 || separators.empty();
      line += special ? specials[random() % specials.size()] : separators[random() % separators.size()];
    } else {
      std::size_t most = random() % 20 == 0 ? 300 : 4;
      line += RandomText(random, word, most);
    }
  }
  return line.substr(0, std::min<std::size_t>(line.size(), 8192));
}

std::string RandomSet(std::mt19937& random, const std::string& from, std::size_t most) {
  std::string set;
  for (std::size_t n = random() % (most + 1); n > 0; --n)
    set += from[random() % from.size()];
  return set;
}

// The indexes of the matching tokens, as the scan finds them in the token list.
std::vector<std::size_t> ListedMatches(const CompiledPattern& pattern, const TStringList& tokens) {
  std::vector<std::size_t> found;
  for (std::size_t i = pattern.NextMatch(tokens, 0, tokens.Count()); i < tokens.Count();
       i = pattern.NextMatch(tokens, i + 1, tokens.Count()))
    found.push_back(i);
  return found;
}

std::vector<std::size_t> MarkedMatches(const CompiledPattern& pattern, const char* line,
                                       const TokenMarks& marks) {
  std::vector<std::size_t> found;
  MarkCursor cursor;
  while (pattern.NextMarkedMatch(line, marks, cursor))
    found.push_back(cursor.LastIndex(marks));
  return found;
}

// A token of the line with some characters made "?", or its start and a final "*": it matches at least
// that token.
std::string PatternFromToken(std::mt19937& random, std::string_view token) {
  std::string pattern(token);
  for (char& c : pattern)
    if (random() % 4 == 0) c = IsDigit(c) && random() % 2 == 0 ? '#' : '?';
  if (random() % 3 == 0) pattern = pattern.substr(0, random() % (pattern.size() + 1)) + '*';
  return pattern;
}

struct Alphabets {
  std::vector<std::string> patternHead, patternBody, patternTail, word, asciiWord;
};

const Alphabets kAlphabets{
    {"a", "A", "#", "?", "*", "[a-m]", "[!a]", "[b]", "[", "ab", "\u00E9", "[a-\u00FF]", "\xE9", "'", "x"},
    {"a", "b", "B", "1", "#", "?", "*", "[a-c]", "[!b]", "]", "!", "\u00E9", "\u20AC", "\xE9", "'"},
    {"*", "#", "?", "a", "[0-9]", "\u00E9"},
    {"a", "b", "A", "B", "1", "7", "?", "[", "]", "!", "-", "\u00E9", "\u20AC", "\xC3", "\xA9", "\xE9",
     "\xFF"},
    {"a", "b", "A", "B", "1", "7", "ing", "m", "z"},
};

TEST(MarkedMatch, AgreesWithTheTokenListForEveryInstructionSet) {
  std::mt19937 random(20261224);
  const std::string specials = " ,;\t'\"*x";
  const std::vector<Isa> isas = testing_support::ProcessorIsas();
  CompiledPattern pattern;
  int matches = 0, longLines = 0, cutTokens = 0;
  for (int round = 0; round < 6000; ++round) {
    CharClasses classes;
    // Now and then up to 7 separators, so that the table classifies too, or quote characters that are
    // also separators.
    ShortString fs(round % 10 == 0 ? RandomSet(random, specials, 7) : " " + RandomSet(random, " ,;\t", 2));
    ShortString quotes(RandomSet(random, round % 5 == 0 ? specials : "'\"", 2));
    classes.Update(fs, quotes, random() % 4 != 0);
    std::string text =
        RandomLine(random, round % 3 == 0 ? kAlphabets.word : kAlphabets.asciiWord, specials, fs.str());
    if (text.empty()) continue;
    // The marked line is read in whole blocks, as the pending line's buffer allows.
    std::string line = text;
    line.resize((text.size() / TokenMarks::kBlock + 1) * TokenMarks::kBlock, random() % 2 ? 'a' : ' ');
    bool startsQuoted = random() % 3 == 0;
    TStringList tokens;
    bool splitQuote = startsQuoted;
    Tokenize(line, text.size(), {classes, false}, splitQuote, tokens);
    std::string patternText = RandomText(random, kAlphabets.patternHead, 1) +
                              RandomText(random, kAlphabets.patternBody, 4) +
                              RandomText(random, kAlphabets.patternTail, 1);
    if (round % 2 == 0 && tokens.Count() > 0)
      patternText = PatternFromToken(random, tokens.Get(random() % tokens.Count()));
    pattern.Update(ShortString(patternText), static_cast<TBrellconvert>(random() % 3));
    const std::vector<std::size_t> expected = ListedMatches(pattern, tokens);
    for (Isa isa : isas) {
      TokenMarks marks;
      bool markQuote = startsQuoted;
      std::size_t count =
          SelectMarker(classes, isa)(line.data(), text.size(), line.size(), classes, markQuote, marks);
      ASSERT_EQ(count, tokens.Count()) << "isa " << static_cast<int>(isa) << " round " << round;
      ASSERT_EQ(markQuote, splitQuote) << "isa " << static_cast<int>(isa) << " round " << round;
      ASSERT_EQ(MarkedMatches(pattern, line.data(), marks), expected)
          << "isa " << static_cast<int>(isa) << " round " << round << " line [" << text << "] FS ["
          << fs.str() << "] quotes [" << quotes.str() << "] inQuote " << startsQuoted << " pattern <"
          << patternText << ">";
      ASSERT_EQ(pattern.CountMarkedMatchesOn(isa, line.data(), marks), expected.size())
          << "isa " << static_cast<int>(isa) << " round " << round << " pattern <" << patternText << ">";
    }
    matches += static_cast<int>(expected.size());
    longLines += text.size() > TokenMarks::kBlock;
    for (std::size_t i = 0; i < tokens.Count(); ++i)
      cutTokens += tokens.Get(i).size() == ShortString::MaxLength;
  }
  // The random lines reach every case that matters.
  EXPECT_GT(matches, 3000);
  EXPECT_GT(longLines, 1000);
  EXPECT_GT(cutTokens, 50);
}

// A token that ends exactly at a block's end, or runs on past several blocks, ends where the list's does.
TEST(MarkedMatch, TokensAtBlockEdgesAndTheLongestLine) {
  CharClasses classes;
  classes.Update(ShortString(" "), ShortString(), false);
  CompiledPattern pattern;
  pattern.Update(ShortString("a*b"), ccNone);
  for (std::size_t length : {63u, 64u, 65u, 127u, 128u, 300u, 8191u, 8192u}) {
    std::string line(length, 'a');
    line[length - 1] = 'b';
    if (length > 100) line[length / 2] = ' ';
    line.resize((length / 64 + 1) * 64, 'b');
    TokenMarks marks;
    bool inQuote = false;
    ASSERT_EQ(SelectMarker(classes, ChosenIsa())(line.data(), length, line.size(), classes, inQuote, marks),
              length > 100 ? 2u : 1u);
    TStringList tokens;
    inQuote = false;
    Tokenize(line, length, {classes, false}, inQuote, tokens);
    EXPECT_EQ(MarkedMatches(pattern, line.data(), marks), ListedMatches(pattern, tokens))
        << "length " << length;
  }
}

// The patterns that the classes of their first characters and the length decide, and "*" and then a
// short literal, are counted from the marks at once: tokens that end at a block's end, at the line's end
// and across blocks, that hold the literal's first character before it, that are longer than the 255
// characters a token keeps, and characters of 0x80 or more under "?" and classes, count as the list's
// matches; the longest line fills the marks' blocks, and the rooms of the counters, to their bound. Fixed
// steps count from the marks up to MarkRule::kMostPositions of them, with up to kMostClasses that are not
// "?"; so do such steps with one inner "*". The patterns past either bound are walked.
TEST(MarkedMatch, CountsFromTheMarksAtBlockEdges) {
  CharClasses classes;
  classes.Update(ShortString(" "), ShortString(), false);
  const std::string kMost(MarkRule::kMostPositions, '?');
  const std::string kPatterns[] = {"#*",
                                   "#",
                                   "7",
                                   "77",
                                   "#?",
                                   "?*",
                                   "?",
                                   "*",
                                   "[0-9]#*",
                                   "[!a]",
                                   "7?*",
                                   "\xE9",
                                   "*7",
                                   "*a7",
                                   "*7a7",
                                   "*a7a7",
                                   "777",
                                   "7a7",
                                   "a7a7",
                                   "7a7*",
                                   "?7?",
                                   "[a7]7a#?*",
                                   "?????",
                                   "7????*",
                                   "??#??[a7]?",
                                   "?7a7?",
                                   "7?7?7?7?7",
                                   "7?a?7?a*",
                                   kMost,
                                   kMost + "?",
                                   kMost.substr(1) + "7",
                                   kMost.substr(1) + "*",
                                   "7" + kMost + "*",
                                   "7*a",
                                   "*a7",
                                   "7*?",
                                   "?*7a",
                                   "7?*a?7",
                                   "*?",
                                   "a*7",
                                   "7*[a7]",
                                   "*\xE9",
                                   "?*7",
                                   "#*#",
                                   kMost + "*7",
                                   "7*" + kMost,
                                   "7*7" + kMost};
  const std::string kTokens[] = {"7",
                                 "77",
                                 "777",
                                 "7a",
                                 "a7",
                                 "a7a7",
                                 "7a7a7",
                                 "\xE9",
                                 "\xC3\xA9",
                                 "7\xE9",
                                 "\xE9\xE9\xE9",
                                 std::string(260, 'x') + "7a7",
                                 "xxxxxa7",
                                 std::string(252, 'x') + "a7a7xxx",
                                 "7a7a7a",
                                 "7\xE9"
                                 "a7a",
                                 std::string(62, '7'),
                                 std::string(63, '7'),
                                 std::string(64, '7'),
                                 std::string(62, 'a') + "\xE9"};
  CompiledPattern pattern;
  for (std::size_t length : {62u, 63u, 64u, 65u, 127u, 128u, 129u, 700u, 8192u}) {
    for (const std::string& token : kTokens) {
      if (token.size() > length) continue;
      // The token ends the line and, where there is room, stands across the first block's end.
      std::string text(length, ' ');
      text.replace(length - token.size(), token.size(), token);
      const std::size_t across = 64 * (1 + token.size() / 64) - token.size() / 2;
      if (across + 2 * token.size() + 1 < length) text.replace(across, token.size(), token);
      std::string line = text;
      line.resize((length / 64 + 1) * 64, '7');
      TStringList tokens;
      bool inQuote = false;
      Tokenize(line, length, {classes, false}, inQuote, tokens);
      for (const std::string& patternText : kPatterns) {
        pattern.Update(ShortString(patternText), ccNone);
        for (Isa isa : testing_support::ProcessorIsas()) {
          TokenMarks marks;
          inQuote = false;
          (void)SelectMarker(classes, isa)(line.data(), length, line.size(), classes, inQuote, marks);
          ASSERT_EQ(marks.blocks == TokenMarks::kMaxBlocks, length == 8192);
          EXPECT_EQ(pattern.CountMarkedMatchesOn(isa, line.data(), marks),
                    ListedMatches(pattern, tokens).size())
              << "length " << length << " token [" << token.substr(0, 20) << "] pattern <" << patternText
              << "> isa " << static_cast<int>(isa);
        }
      }
    }
  }
}

// A pattern compiled again between two calls applies from the next token on, also within one block.
TEST(MarkedMatch, ACursorGoesOnWithAPatternCompiledMeanwhile) {
  CharClasses classes;
  classes.Update(ShortString(" "), ShortString(), false);
  const std::string text = "ab cd ab cd ab";
  std::string line = text;
  line.resize(64, ' ');
  TokenMarks marks;
  bool inQuote = false;
  (void)SelectMarker(classes, ChosenIsa())(line.data(), text.size(), line.size(), classes, inQuote, marks);
  CompiledPattern pattern;
  pattern.Update(ShortString("ab"), ccNone);
  MarkCursor cursor;
  ASSERT_TRUE(pattern.NextMarkedMatch(line.data(), marks, cursor));
  EXPECT_EQ(cursor.LastIndex(marks), 0u);
  pattern.Update(ShortString("c?"), ccNone);
  ASSERT_TRUE(pattern.NextMarkedMatch(line.data(), marks, cursor));
  EXPECT_EQ(cursor.LastIndex(marks), 1u);
  pattern.Update(ShortString("ab"), ccNone);
  ASSERT_TRUE(pattern.NextMarkedMatch(line.data(), marks, cursor));
  EXPECT_EQ(cursor.LastIndex(marks), 2u);
  ASSERT_TRUE(pattern.NextMarkedMatch(line.data(), marks, cursor));
  EXPECT_EQ(cursor.LastIndex(marks), 4u);
  EXPECT_FALSE(pattern.NextMarkedMatch(line.data(), marks, cursor));
}

}  // namespace
}  // namespace quirn::detail
