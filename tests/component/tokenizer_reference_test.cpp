// SPDX-License-Identifier: MIT
// ParseLine against the plain character-by-character tokenizer of tests/support, on many random lines and
// settings.
#include "tests/support/tokenizer_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "component/quirn.h"
#include "component/tokenizer/output_elements.h"
#include "component/tokenizer/token_join.h"
#include "component/tokenizer/tokenizer.h"
#include "platform/string_list.h"
#include "tests/support/processor_isas.h"

namespace quirn {
namespace {

// Lines built mostly from the characters that matter, so that runs, quotes and block edges are common.
std::string RandomLine(std::mt19937& random, const std::string& alphabet) {
  std::uniform_int_distribution<std::size_t> lengthOf(0, random() % 8 == 0 ? 700 : 140);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string line(lengthOf(random), ' ');
  for (char& c : line)
    c = alphabet[pick(random)];
  if (random() % 16 == 0 && !line.empty()) line[random() % line.size()] = '\0';
  return line;
}

std::string RandomSet(std::mt19937& random, const std::string& from, std::size_t most) {
  std::string set;
  for (std::size_t n = random() % (most + 1); n > 0; --n)
    set += from[random() % from.size()];
  return set;
}

TEST(TokenizerReference, AgreesOnRandomLinesAndSettings) {
  std::mt19937 random(20261221);
  const std::string specials = " ,;\t'\"*x";
  for (int round = 0; round < 4000; ++round) {
    TQuirn quirn;
    std::string fs = RandomSet(random, specials, round % 10 == 0 ? 7 : 3);
    std::string quotes = RandomSet(random, specials, 3);
    quirn.FS = fs;
    quirn.QuoteChars = quotes;
    quirn.MatchQuotes = random() % 4 != 0;
    quirn.FilterQuotes = random() % 2 == 0;
    std::string alphabet = "ab" + specials + (round % 7 == 0 ? std::string("\xe9\xff") : "");
    bool inQuote = false;
    for (int lineIndex = 0; lineIndex < 4; ++lineIndex) {  // quoted runs carry over from line to line
      std::string line = RandomLine(random, alphabet);
      reference::TokenizeResult expected =
          reference::Tokenize(line, fs, quotes, quirn.MatchQuotes, quirn.FilterQuotes, inQuote);
      quirn.SetLineText(line);
      quirn.ParseLine();
      std::vector<std::string> actual;
      for (std::int16_t i = 0; i < quirn.TokenCount(); ++i)
        actual.push_back(quirn.GetToken(i).str());
      ASSERT_EQ(actual, expected.tokens)
          << "round " << round << " line [" << line << "] FS [" << fs << "] quotes [" << quotes << "] match "
          << quirn.MatchQuotes << " filter " << quirn.FilterQuotes << " inQuote " << inQuote;
      ASSERT_EQ(quirn.InQuote(), expected.inQuote) << "round " << round;
      inQuote = expected.inQuote;
    }
  }
}

// The counter of every instruction set this processor has against the splitter: the same count and the
// same quote state left behind, with the line's buffer ending right after it or reaching on.
TEST(TokenizerReference, CounterAgreesWithSplitterForEveryInstructionSet) {
  std::mt19937 random(20261222);
  const std::string specials = " ,;\t'\"*x";
  const std::vector<detail::Isa> isas = testing_support::ProcessorIsas();
  for (int round = 0; round < 3000; ++round) {
    detail::CharClasses classes;
    // Up to 7 separators and 3 quote characters, so that the table classifies too.
    ShortString fs(RandomSet(random, specials, round % 10 == 0 ? 7 : 3));
    ShortString quotes(RandomSet(random, specials, 3));
    classes.Update(fs, quotes, random() % 4 != 0);
    std::string line = RandomLine(random, "ab" + specials);
    std::size_t length = std::min(line.find('\0'), line.size());
    if (round % 2 == 0) line.resize(line.size() + 64, 'a');  // readable beyond the end
    bool startsQuoted = random() % 3 == 0;
    TStringList tokens;
    bool splitQuote = startsQuoted;
    detail::Tokenize(line, length, {classes, false}, splitQuote, tokens);
    for (detail::Isa isa : isas) {
      bool countQuote = startsQuoted;
      std::size_t count =
          detail::SelectCounter(classes, isa)(line.data(), length, line.size(), classes, countQuote);
      ASSERT_EQ(count, tokens.Count())
          << "isa " << static_cast<int>(isa) << " round " << round << " line [" << line.substr(0, length)
          << "] FS [" << fs.str() << "] quotes [" << quotes.str() << "] inQuote " << startsQuoted;
      ASSERT_EQ(countQuote, splitQuote) << "isa " << static_cast<int>(isa) << " round " << round;
    }
  }
}

// The joiner of every instruction set this processor has against the splitter's tokens joined by the
// element writer: the same output line (empty for a line without tokens), or a refusal exactly when the
// line holds a quote character.
TEST(TokenizerReference, JoinerAgreesWithSplitterForEveryInstructionSet) {
  std::mt19937 random(20261224);
  const std::string specials = " ,;\t'\"*x\xe9";
  const std::vector<detail::Isa> isas = testing_support::ProcessorIsas();
  const std::string outputSeparators[] = {"", ",", "\xe9", "x"};
  int joinedWithQuotes = 0, refused = 0;
  for (int round = 0; round < 4000; ++round) {
    detail::CharClasses classes;
    // Up to 7 separators, so that the table classifies too; quote characters in a third of the rounds.
    ShortString fs(RandomSet(random, specials, round % 10 == 0 ? 7 : 3));
    ShortString quotes(RandomSet(random, specials, 2));
    classes.Update(fs, quotes, round % 3 == 0);
    std::string line = RandomLine(random, "ab\x80" + specials);
    std::size_t length = std::min({line.find('\0'), line.size(), detail::kLongestJoinedLine});
    if (length == 0) continue;
    if (round % 2 == 0) line.resize(line.size() + 64, 'a');  // readable beyond the end
    TStringList tokens;
    bool inQuote = false;
    detail::Tokenize(line, length, {classes, false}, inQuote, tokens);
    const std::string& separator =
        outputSeparators[static_cast<std::size_t>(round) % std::size(outputSeparators)];
    bool embrace = false;
    const detail::ElementFrame frame = detail::ElementFrameOf("", separator, embrace);
    std::string expected(tokens.Count() * ShortString::MaxLength + 1, '\0');
    char* expectedEnd = detail::PutElements<false>(expected.data(), tokens, tokens.Count(), frame);
    expected.resize(static_cast<std::size_t>(expectedEnd - expected.data()));
    const bool hasQuote =
        std::any_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(length), [&](char c) {
          return (classes.classOf[static_cast<unsigned char>(c)] & detail::CharClasses::kQuote) != 0;
        });
    for (detail::Isa isa : isas) {
      std::string joined(length + detail::kJoinPast, '?');
      char* end = detail::SelectJoiner(classes, isa)(line.data(), length, line.size(), classes,
                                                     separator.empty() ? '\0' : separator[0],
                                                     !separator.empty(), joined.data());
      const std::string context = "isa " + std::to_string(static_cast<int>(isa)) + " round " +
                                  std::to_string(round) + " line [" + line.substr(0, length) + "] FS [" +
                                  fs.str() + "] quotes [" + quotes.str() + "]";
      // Only quote characters make a line the splitter's alone.
      if (end == nullptr) {
        ASSERT_TRUE(hasQuote) << context;
        ++refused;
        continue;
      }
      joinedWithQuotes += hasQuote;
      joined.resize(static_cast<std::size_t>(end - joined.data()));
      ASSERT_EQ(joined, expected) << context;
    }
  }
  // The random lines reach both: lines with quotes joined, and refused.
  EXPECT_GT(joinedWithQuotes, 5);
  EXPECT_GT(refused, 100);
}

// The joiner's output for the lines whose quoted runs stand apart, and which lines it leaves to the splitter,
// on every instruction set this processor has.
struct QuotedJoinCase {
  const char* name;
  const char* line;
  const char* fs;
  const char* quotes;
  bool joined;
};

void PrintTo(const QuotedJoinCase& row, std::ostream* out) {
  *out << row.name;
}

const QuotedJoinCase kQuotedJoinCases[] = {
    {"RunBetweenSeparators", "say \"hello, world\"  now", " ,", "\"", true},
    {"RunsSideBySideApart", "\"x\" \"y\",'z z'", " ,", "\"'", true},
    {"EmptyRun", "a \"\" b", " ", "\"", true},
    {"RunEndsLine", "a \"b c\"", " ", "\"", true},
    {"RunEndsAtOtherQuote", "a 'b c\" d", " ", "\"'", true},
    {"RunAcrossBlocks", "w  \"0123456789012345678901234567890123456789012345678901234567890123456789\" v",
     " ", "\"", true},
    {"TokenBeforeRun", "ab\"cd ef\" gh", " ", "\"", false},
    {"TokenAfterRun", "ab \"cd ef\"gh", " ", "\"", false},
    {"TwoRunsTouch", "\"a\"\"b\"", " ", "\"", false},
    {"RunOpenAtEnd", "x \"open end", " ", "\"", false},
    {"QuoteIsSeparator", "a 'b c' d", " '", "'", false},
};

class QuotedJoinTest : public testing::TestWithParam<QuotedJoinCase> {};

TEST_P(QuotedJoinTest, JoinsWhatTheSplitterWouldOrLeavesIt) {
  const QuotedJoinCase& row = GetParam();
  detail::CharClasses classes;
  classes.Update(ShortString(row.fs), ShortString(row.quotes), true);
  std::string line = row.line;
  const std::size_t length = line.size();
  line.resize(length + 64, 'a');
  TStringList tokens;
  bool inQuote = false;
  detail::Tokenize(line, length, {classes, false}, inQuote, tokens);
  bool embrace = false;
  const detail::ElementFrame frame = detail::ElementFrameOf("", ";", embrace);
  std::string expected(tokens.Count() * ShortString::MaxLength + 1, '\0');
  expected.resize(static_cast<std::size_t>(
      detail::PutElements<false>(expected.data(), tokens, tokens.Count(), frame) - expected.data()));
  for (detail::Isa isa : testing_support::ProcessorIsas()) {
    std::string joined(length + detail::kJoinPast, '?');
    char* end = detail::SelectJoiner(classes, isa)(line.data(), length, line.size(), classes, ';', true,
                                                   joined.data());
    ASSERT_EQ(end != nullptr, row.joined) << "isa " << static_cast<int>(isa);
    if (end == nullptr) continue;
    joined.resize(static_cast<std::size_t>(end - joined.data()));
    EXPECT_EQ(joined, expected) << "isa " << static_cast<int>(isa);
  }
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, QuotedJoinTest, testing::ValuesIn(kQuotedJoinCases),
                         [](const testing::TestParamInfo<QuotedJoinCase>& row) { return row.param.name; });

}  // namespace
}  // namespace quirn
