// SPDX-License-Identifier: MIT
// The token list's room: every line, under every setting, gives at most MaxLineTokens tokens, the densest
// lines reach that bound, and the splitter writes only inside the room it reserved (a list made for one
// line length holds exactly that room, so AddressSanitizer sees a write past it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "component/quirn.h"
#include "component/tokenizer/tokenizer.h"
#include "platform/string_list.h"
#include "tests/support/tokenizer_reference.h"

namespace quirn {
namespace {

// Every line up to this length is tried; QUIRN_EXHAUSTIVE_LENGTH asks for longer ones (10 takes minutes).
std::size_t ExhaustiveLength(std::size_t byDefault) {
  const char* asked = std::getenv("QUIRN_EXHAUSTIVE_LENGTH");
  return asked != nullptr ? static_cast<std::size_t>(std::atoi(asked)) : byDefault;
}

// A separator, two quote characters, a letter, a NUL and a high byte.
constexpr std::string_view kAlphabet(" \"'a\0\xe9", 6);

// Calls `visit` with every line of `length` characters over the alphabet.
template <typename Visit>
void ForEveryLine(std::size_t length, const Visit& visit) {
  const std::string_view alphabet = kAlphabet;
  std::vector<std::size_t> digits(length, 0);
  std::string line(length, alphabet[0]);
  for (;;) {
    visit(line);
    std::size_t i = 0;
    for (; i < length && ++digits[i] == alphabet.size(); ++i) {
      digits[i] = 0;
      line[i] = alphabet[0];
    }
    if (i == length) return;
    line[i] = alphabet[digits[i]];
  }
}

std::size_t TextLength(std::string_view line) {
  return std::min(line.find('\0'), line.size());
}

std::vector<std::string> ListedTokens(const TStringList& list) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < list.Count(); ++i)
    tokens.emplace_back(list.Get(i));
  return tokens;
}

struct SplitSettings {
  bool matchQuotes;
  bool filterQuotes;
  bool inQuote;
};

std::vector<SplitSettings> EverySplitSetting() {
  std::vector<SplitSettings> all;
  for (int bits = 0; bits < 8; ++bits)
    all.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0});
  return all;
}

// The splitter itself, into a list whose room is exactly that of one line length.
TEST(TokenRoom, EveryShortLineFitsTheRoomAndTheDensestReachIt) {
  const std::size_t longest = ExhaustiveLength(7);
  for (SplitSettings settings : EverySplitSetting()) {
    detail::CharClasses classes;
    classes.Update(ShortString(" "), ShortString("\"'"), settings.matchQuotes);
    for (std::size_t length = 0; length <= longest; ++length) {
      TStringList tokens;
      detail::ReserveTokenRoom(length, tokens);
      std::size_t most = 0;
      ForEveryLine(length, [&](const std::string& line) {
        tokens.Clear();
        bool inQuote = settings.inQuote;
        const std::size_t text = TextLength(line);
        detail::Tokenize(line, text, {classes, settings.filterQuotes}, inQuote, tokens);
        ASSERT_LE(tokens.Count(), detail::MaxLineTokens(text)) << "line [" << line << "]";
        most = std::max(most, tokens.Count());
      });
      // Grouping without filtering makes the densest lines, which reach the bound.
      if (settings.matchQuotes && !settings.filterQuotes && settings.inQuote) {
        EXPECT_EQ(most, detail::MaxLineTokens(length)) << "length " << length;
      }
    }
  }
}

// ParseLine, with case conversion, which may turn letters into quote characters ("A" is one), and with
// the counter and the splitter agreeing on the count.
TEST(TokenRoom, EveryShortLineParsesWithinTheBoundUnderEveryConversion) {
  const std::size_t longest = ExhaustiveLength(6);
  TQuirn quirn;
  quirn.FS = " ";
  quirn.QuoteChars = "\"A";
  for (TBrellconvert convert : {ccNone, ccUpper, ccLower}) {
    for (SplitSettings settings : EverySplitSetting()) {
      for (std::size_t length = 0; length <= longest; ++length) {
        ForEveryLine(length, [&](const std::string& line) {
          if (quirn.InQuote() != settings.inQuote) {  // a lone quote character toggles the state
            quirn.MatchQuotes = true;
            quirn.ConvertCase = ccNone;
            quirn.SetLineText("\"");
            quirn.ParseLine();
          }
          quirn.MatchQuotes = settings.matchQuotes;
          quirn.FilterQuotes = settings.filterQuotes;
          quirn.ConvertCase = convert;
          quirn.SetLineText(line);
          quirn.ParseLine();
          const auto counted = static_cast<std::size_t>(quirn.TokenCount());
          ASSERT_LE(counted, detail::MaxLineTokens(TextLength(line))) << "line [" << line << "]";
          ASSERT_EQ(quirn.TokenList().Count(), counted) << "line [" << line << "]";
        });
      }
    }
  }
}

struct DenseLine {
  const char* name;
  std::string_view unit;  // repeated to the line's length
  std::string_view quotes;
  bool inQuote;
  TBrellconvert convert = ccNone;
  std::string_view tail = {};  // ends the line, after the repeats
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DenseLine& line, std::ostream* os) {
  *os << line.name;
}

std::string Repeated(std::string_view unit, std::size_t length, std::string_view tail) {
  std::string line;
  while (line.size() + tail.size() < length)
    line += unit;
  line.resize(length - std::min(tail.size(), length));
  return line + std::string(tail);
}

class DenseLineTest : public testing::TestWithParam<DenseLine> {};

// At 8191, 8192 and 8193 characters and a few around them, so that every remainder of the unit ends the
// line: the splitter into a list made for exactly that length, and ParseLine, which keeps 8192 characters
// and may convert them first, both give the reference's tokens.
TEST_P(DenseLineTest, TokensEqualTheReferenceAtTheLineLimit) {
  const DenseLine& dense = GetParam();
  for (std::size_t length = TQuirn::LineSize - 3; length <= TQuirn::LineSize + 3; ++length) {
    const std::string line = Repeated(dense.unit, length, dense.tail);
    SCOPED_TRACE("length " + std::to_string(length));
    if (dense.convert == ccNone) {
      detail::CharClasses classes;
      classes.Update(ShortString(" "), ShortString(dense.quotes), true);
      TStringList tokens;
      detail::ReserveTokenRoom(length, tokens);
      bool inQuote = dense.inQuote;
      detail::Tokenize(line, length, {classes, false}, inQuote, tokens);
      reference::TokenizeResult expected =
          reference::Tokenize(line, " ", dense.quotes, true, false, dense.inQuote);
      ASSERT_EQ(ListedTokens(tokens), expected.tokens);
      EXPECT_EQ(inQuote, expected.inQuote);
    }
    TQuirn quirn;
    quirn.FS = " ";
    quirn.QuoteChars = dense.quotes;
    quirn.MatchQuotes = true;
    if (dense.inQuote) {
      quirn.SetLineText(std::string(1, dense.quotes[0]));
      quirn.ParseLine();
    }
    quirn.ConvertCase = dense.convert;
    quirn.SetLineText(line);
    quirn.ParseLine();
    // LineText holds the line as converted and cut.
    reference::TokenizeResult expected =
        reference::Tokenize(quirn.LineText, " ", dense.quotes, true, false, dense.inQuote);
    ASSERT_EQ(ListedTokens(quirn.TokenList()), expected.tokens);
    EXPECT_EQ(static_cast<std::size_t>(quirn.TokenCount()), expected.tokens.size());
    EXPECT_EQ(quirn.InQuote(), expected.inQuote);
  }
}

// U+0250 (2 bytes) turns into U+2C6F (3 bytes) in upper case, and U+023A (2) into U+2C65 (3) in lower case:
// one such character makes the line Unicode text, which the conversion lengthens and cuts at 8192.
INSTANTIATE_TEST_SUITE_P(
    TokenRoom, DenseLineTest,
    testing::Values(DenseLine{"EmptyQuotedThenLetter", "\"\"x", "\"", false},
                    DenseLine{"LetterThenEmptyQuoted", "x\"\"", "\"", false},
                    DenseLine{"OnlyQuotes", "\"\"", "\"", false},
                    DenseLine{"AlternatingQuoteCharacters", "\"'x", "\"'", false},
                    DenseLine{"DensestBegunInsideARun", "\"x\"", "\"", true},
                    DenseLine{"LettersThatBecomeQuotesInUpperCase", "qqx", "Q", false, ccUpper, "\xc9\x90"},
                    DenseLine{"LettersThatBecomeQuotesInLowerCase", "QQX", "q", false, ccLower, "\xc8\xba"},
                    DenseLine{"UnicodeTokensThatGrow", "\"\"\xc9\x90\xc9\x90", "\"", false, ccUpper}),
    [](const testing::TestParamInfo<DenseLine>& row) { return std::string(row.param.name); });

// The densest line fills the room to its last entry: MaxLineTokens tokens, then the empty run at its end.
TEST(TokenRoom, DensestLineFillsTheRoomExactly) {
  detail::CharClasses classes;
  classes.Update(ShortString(" "), ShortString("\""), true);
  for (std::size_t length : {TQuirn::LineSize - 1, TQuirn::LineSize, TQuirn::LineSize + 1}) {
    const std::string line = "\"" + Repeated("x\"\"", length - 1, {});
    TStringList tokens;
    detail::ReserveTokenRoom(length, tokens);
    bool inQuote = true;
    detail::Tokenize(line, length, {classes, false}, inQuote, tokens);
    EXPECT_EQ(tokens.Count(), detail::MaxLineTokens(length)) << "length " << length;
  }
}

}  // namespace
}  // namespace quirn
