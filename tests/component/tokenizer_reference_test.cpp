// ParseLine against a plain character-by-character tokenizer, on many random lines and settings. The
// fast tokenizer works on block bitmasks; this reference follows the rules one character at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "component/quirn.h"

namespace quirn {
namespace {

struct ReferenceResult {
  std::vector<std::string> tokens;
  bool inQuote;
};

bool Contains(const std::string& set, char c) {
  return set.find(c) != std::string::npos;
}

std::string WithoutQuotes(const std::string& token, const std::string& quotes) {
  std::string kept;
  for (char c : token)
    if (!Contains(quotes, c)) kept += c;
  return kept;
}

ReferenceResult ReferenceTokenize(const std::string& line, const std::string& fs, const std::string& quotes,
                                  bool matchQuotes, bool filterQuotes, bool inQuote) {
  std::vector<std::string> tokens;
  std::string pending;
  bool filter = matchQuotes && filterQuotes;
  auto flush = [&](bool filtered) {
    if (filtered) pending = WithoutQuotes(pending, quotes);
    if (!pending.empty()) tokens.push_back(pending);
    pending.clear();
  };
  for (char c : line) {
    if (c == '\0') break;
    bool closing = false;
    if (matchQuotes && Contains(quotes, c)) {
      if (inQuote) {
        inQuote = false;
        closing = true;
      } else {
        inQuote = true;
        flush(false);
      }
    }
    if (!Contains(fs, c) || inQuote) {
      if (pending.size() < 255) pending += c;
    } else {
      flush(false);
    }
    if (closing) flush(filter);
  }
  flush(filter);
  return {tokens, inQuote};
}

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
      ReferenceResult expected =
          ReferenceTokenize(line, fs, quotes, quirn.MatchQuotes, quirn.FilterQuotes, inQuote);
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

}  // namespace
}  // namespace quirn
