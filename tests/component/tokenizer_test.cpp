// SPDX-License-Identifier: MIT
// ParseLine: separators, quoted runs, quote filtering, case conversion, limits and events.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "component/quirn.h"

namespace quirn {
namespace {

std::vector<std::string> Tokens(const TQuirn& quirn) {
  std::vector<std::string> tokens;
  for (std::int16_t i = 0; i < quirn.TokenCount(); ++i)
    tokens.push_back(quirn.GetToken(i).str());
  return tokens;
}

struct Settings {
  std::string fs = " \t";
  std::string quotes = "'";
  bool matchQuotes = false;
  bool filterQuotes = false;
  TBrellconvert convert = ccNone;
};

struct LineCase {
  const char* name;
  Settings settings;
  std::vector<std::string> lines;  // parsed in order on one component; the last line's result is checked
  std::vector<std::string> tokens;
  bool inQuoteAfter;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const LineCase& row, std::ostream* os) {
  *os << row.name;
}

void Apply(TQuirn& quirn, const Settings& settings) {
  quirn.FS = settings.fs;
  quirn.QuoteChars = settings.quotes;
  quirn.MatchQuotes = settings.matchQuotes;
  quirn.FilterQuotes = settings.filterQuotes;
  quirn.ConvertCase = settings.convert;
}

Settings Quotes(bool filter = false) {
  return {.matchQuotes = true, .filterQuotes = filter};
}

const LineCase kLineCases[] = {
    {"ThreeSpaces", {}, {"   "}, {}, false},
    {"SpacesAndTab", {}, {"  alpha   beta\tgamma  "}, {"alpha", "beta", "gamma"}, false},
    {"SpaceAndComma", {.fs = " ,"}, {" , a,,b ,"}, {"a", "b"}, false},
    {"QuotesOrdinary", {}, {"say 'hello world' now"}, {"say", "'hello", "world'", "now"}, false},
    {"FilterWithoutMatchIgnored",
     {.filterQuotes = true},
     {"say 'hello world' now"},
     {"say", "'hello", "world'", "now"},
     false},
    {"QuotedRun", Quotes(), {"say 'hello world' now"}, {"say", "'hello world'", "now"}, false},
    {"QuotedRunFiltered", Quotes(true), {"say 'hello world' now"}, {"say", "hello world", "now"}, false},
    {"QuoteInsideWord", Quotes(), {"ab'cd ef'gh"}, {"ab", "'cd ef'", "gh"}, false},
    {"QuoteInsideWordFiltered", Quotes(true), {"ab'cd ef'gh"}, {"ab", "cd ef", "gh"}, false},
    {"QuoteAtStart", Quotes(), {"'a b'c d"}, {"'a b'", "c", "d"}, false},
    {"ApostropheOpensRun", Quotes(), {"it's fine"}, {"it", "'s fine"}, true},
    {"ApostropheOpensRunFiltered", Quotes(true), {"it's fine"}, {"it", "s fine"}, true},
    {"OpenAtLineEnd", Quotes(), {"x 'open end"}, {"x", "'open end"}, true},
    {"RunContinuesOnNextLine", Quotes(), {"x 'open end", "more' done"}, {"more'", "done"}, false},
    {"OpenAtLineEndFiltered", Quotes(true), {"x 'open end"}, {"x", "open end"}, true},
    {"RunContinuesFiltered", Quotes(true), {"x 'open end", "more' done"}, {"more", "done"}, false},
    {"EmptyQuotes", Quotes(), {"a '' b"}, {"a", "''", "b"}, false},
    {"EmptyQuotesFiltered", Quotes(true), {"a '' b"}, {"a", "b"}, false},
    {"AnyQuoteCloses", {.quotes = "'*", .matchQuotes = true}, {"a 'b c* d"}, {"a", "'b c*", "d"}, false},
    {"AnyQuoteClosesFiltered",
     {.quotes = "'*", .matchQuotes = true, .filterQuotes = true},
     {"a 'b c* d"},
     {"a", "b c", "d"},
     false},
    {"QuoteIsSeparator", {.fs = " '", .matchQuotes = true}, {"a 'b c' d"}, {"a", "'b c", "d"}, false},
    {"QuoteIsSeparatorFiltered",
     {.fs = " '", .matchQuotes = true, .filterQuotes = true},
     {"a 'b c' d"},
     {"a", "'b c", "d"},
     false},
    {"Upper", {.convert = ccUpper}, {"Mixed Case"}, {"MIXED", "CASE"}, false},
    {"Lower", {.convert = ccLower}, {"Mixed Case"}, {"mixed", "case"}, false},
    {"LowerUtf8",
     {.convert = ccLower},
     {"\u00C9mile CAF\u00C9 \u0394"},
     {"\u00E9mile", "caf\u00E9", "\u03B4"},
     false},
    {"UpperUtf8", {.convert = ccUpper}, {"\u00E9mile \u0444"}, {"\u00C9MILE", "\u0424"}, false},
    {"UpperWindows1252", {.convert = ccUpper}, {"\xE9t\xE9 caf\xE9"}, {"\xC9T\xC9", "CAF\xC9"}, false},
    {"LowerUtf8ThatShrinks", {.convert = ccLower}, {"3\u212A x"}, {"3k", "x"}, false},
    {"ConvertedSeparatorIsNoSeparator", {.fs = "x", .convert = ccUpper}, {"axb"}, {"AXB"}, false},
    {"LongTokenKeepsFirst255", {}, {std::string(300, 'x') + " y"}, {std::string(255, 'x'), "y"}, false},
    {"DoubleQuoteDefault",
     {.quotes = "\"", .matchQuotes = true},
     {"say \"hello world\" now"},
     {"say", "\"hello world\"", "now"},
     false},
    {"EmptyLine", {}, {""}, {}, false},
    {"LongQuotedTokenCutThenFiltered",
     Quotes(true),
     {"'" + std::string(300, 'q') + "'"},
     {std::string(254, 'q')},
     false},
    {"TokensAcrossBlockBoundary",
     {},
     {std::string(62, 'a') + " " + std::string(70, 'b') + " c"},
     {std::string(62, 'a'), std::string(70, 'b'), "c"},
     false},
    {"ManySeparatorsTableFallback", {.fs = " ,;:."}, {"a,b;c:d.e f"}, {"a", "b", "c", "d", "e", "f"}, false},
};

class LineCaseTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineCaseTest, Tokens) {
  const LineCase& c = GetParam();
  TQuirn quirn;
  Apply(quirn, c.settings);
  for (const std::string& line : c.lines) {
    quirn.SetLineText(line);
    quirn.ParseLine();
  }
  EXPECT_EQ(Tokens(quirn), c.tokens);
  EXPECT_EQ(quirn.TokenCount(), static_cast<std::int16_t>(c.tokens.size()));
  EXPECT_EQ(quirn.InQuote(), c.inQuoteAfter);
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, LineCaseTest, testing::ValuesIn(kLineCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Settings changed between two lines on one component must tokenize as they do on a fresh one; each
// line splits differently under the two settings, so a table left unchanged would show.
struct SettingsChangeCase {
  const char* name;
  Settings before;
  Settings after;
  std::string line;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const SettingsChangeCase& row, std::ostream* os) {
  *os << row.name;
}

const SettingsChangeCase kSettingsChangeCases[] = {
    {"SeparatorOfSameCount", {.fs = " ,"}, {.fs = " ;"}, "a,b;c d"},
    {"SeparatorAdded", {.fs = " ,"}, {.fs = " ,;"}, "a,b;c d"},
    {"SeparatorRemoved", {.fs = " ,;"}, {.fs = " ,"}, "a,b;c d"},
    {"SeparatorsEmptied", {.fs = " "}, {.fs = ""}, "a b"},
    {"LastOfSevenSeparatorsChanged", {.fs = "123456,"}, {.fs = "123456;"}, "a,b;c"},
    {"EighthSeparatorAdded", {.fs = "1234567"}, {.fs = "1234567;"}, "a;b"},
    {"LongSeparatorsDifferPastTheSeventh", {.fs = "12345678,"}, {.fs = "12345678;"}, "a,b;c"},
    {"QuoteOfSameCount", Quotes(), {.quotes = "\"", .matchQuotes = true}, "a 'b c' \"d e\""},
    {"LongQuotesDifferPastTheSeventh",
     {.quotes = "12345678'", .matchQuotes = true},
     {.quotes = "12345678\"", .matchQuotes = true},
     "a 'b c' \"d e\""},
    {"MatchQuotesTurnedOn", {}, Quotes(), "a 'b c'"},
    {"MatchQuotesTurnedOff", Quotes(), {}, "a 'b c'"},
};

std::vector<std::string> TokensOf(TQuirn& quirn, const std::string& line) {
  quirn.SetLineText(line);
  quirn.ParseLine();
  return Tokens(quirn);
}

class SettingsChangeTest : public testing::TestWithParam<SettingsChangeCase> {};

TEST_P(SettingsChangeTest, TokensAsOnAFreshComponent) {
  const SettingsChangeCase& c = GetParam();
  TQuirn fresh;
  Apply(fresh, c.after);
  std::vector<std::string> expected = TokensOf(fresh, c.line);
  TQuirn reused;
  Apply(reused, c.before);
  ASSERT_NE(TokensOf(reused, c.line), expected);
  Apply(reused, c.after);
  EXPECT_EQ(TokensOf(reused, c.line), expected);
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, SettingsChangeTest, testing::ValuesIn(kSettingsChangeCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The tokenizer compares settings by the first 8 bytes of their objects, which it takes for the size
// followed by the characters.
TEST(Tokenizer, SettingsStringObjectStartsWithItsSizeThenItsCharacters) {
  ShortString text("abc");
  const auto* bytes = reinterpret_cast<const unsigned char*>(&text);
  EXPECT_EQ(bytes[0], text.size());
  EXPECT_EQ(reinterpret_cast<const char*>(bytes + 1), text.data());
}

TEST(Tokenizer, UpperConvertsLineTextInPlace) {
  TQuirn quirn;
  quirn.ConvertCase = ccUpper;
  quirn.SetLineText("Mixed Case \xe9t\xe9");
  quirn.ParseLine();
  EXPECT_STREQ(quirn.LineText, "MIXED CASE \xc9T\xc9");
}

// Lower-cased, each two-byte U+023A becomes the three-byte U+2C65: of the 6147 bytes, 8196 would come
// out; the line keeps the 8192 that hold whole characters, and its tokens are those of the kept text.
TEST(Tokenizer, ConversionThatGrowsKeepsWholeCharactersOfLineSize) {
  TQuirn quirn;
  quirn.ConvertCase = ccLower;
  quirn.FS = " ";
  std::string line;
  for (int i = 0; i < 2049; ++i)
    line += "\u023A ";
  quirn.SetLineText(line);
  quirn.ParseLine();
  std::string kept;
  for (int i = 0; i < 2048; ++i)
    kept += "\u2C65 ";
  EXPECT_EQ(std::string(quirn.LineText), kept);
  EXPECT_EQ(quirn.TokenCount(), 2048);
  EXPECT_EQ(quirn.GetToken(2047).str(), "\u2C65");
}

// Upper-cased, each two-byte U+0250 becomes the three-byte U+2C6F: 2730 of them and two letters fill the
// 8192 characters exactly, and the character after them, which would not fit whole, is dropped.
TEST(Tokenizer, ConversionThatGrowsFillsLineSizeExactly) {
  TQuirn quirn;
  quirn.ConvertCase = ccUpper;
  std::string line = "ab", kept = "AB";
  for (int i = 0; i < 2731; ++i) {
    line += "\u0250";
    if (i < 2730) kept += "\u2C6F";
  }
  quirn.SetLineText(line);
  quirn.ParseLine();
  ASSERT_EQ(kept.size(), TQuirn::LineSize);
  EXPECT_EQ(std::string(quirn.LineText), kept);
  EXPECT_EQ(quirn.TokenCount(), 1);
}

TEST(Tokenizer, EventsAndTheirOrder) {
  for (TBrellconvert convert : {ccNone, ccUpper, ccLower}) {
    TQuirn quirn;
    std::string order;
    quirn.OnParse = [&] { order += "P"; };
    quirn.OnConvertCase = [&] { order += "C"; };
    quirn.ConvertCase = convert;
    quirn.ParseLine();  // an empty line raises the events too
    EXPECT_EQ(order, convert == ccNone ? "P" : "PC") << static_cast<int>(convert);
  }
}

TEST(Tokenizer, OnParseChangesApplyToTheSameLine) {
  TQuirn quirn;
  quirn.FS = " ";
  quirn.OnParse = [&] {
    quirn.FS = ",";
    quirn.ConvertCase = ccUpper;
  };
  quirn.SetLineText("a b,c");
  quirn.ParseLine();
  EXPECT_EQ(Tokens(quirn), (std::vector<std::string>{"A B", "C"}));
}

TEST(Tokenizer, ConvertCaseIsReadBeforeOnConvertCase) {
  TQuirn quirn;
  quirn.ConvertCase = ccUpper;
  quirn.OnConvertCase = [&] { quirn.ConvertCase = ccLower; };
  quirn.SetLineText("Ab");
  quirn.ParseLine();
  EXPECT_STREQ(quirn.LineText, "AB");
}

TEST(Tokenizer, NextLineStartsInsideAnOpenRun) {
  TQuirn quirn;
  quirn.FS = " ";
  quirn.MatchQuotes = true;
  quirn.SetLineText("\"open");
  quirn.ParseLine();
  quirn.SetLineText("a b\" c");
  quirn.ParseLine();
  EXPECT_EQ(Tokens(quirn), (std::vector<std::string>{"a b\"", "c"}));
}

// A line whose tokens nobody has read yet is only counted; when they are read, they are those of the line
// as it was parsed, whatever LineText and the settings have become since.
TEST(Tokenizer, TokensReadLaterAreThoseOfTheParsedLine) {
  TQuirn quirn;
  quirn.FS = " ";
  quirn.MatchQuotes = true;
  quirn.SetLineText("a bc \"d e");
  quirn.ParseLine();
  EXPECT_EQ(quirn.TokenCount(), 3);
  EXPECT_TRUE(quirn.InQuote());
  quirn.SetLineText("xyz");
  quirn.FS = "y";
  quirn.MatchQuotes = false;
  EXPECT_EQ(Tokens(quirn), (std::vector<std::string>{"a", "bc", "\"d e"}));
  EXPECT_EQ(quirn.TokenList().Count(), 3u);
}

// OnParse and OnConvertCase run before the new line is split, so the tokens they read are the last
// line's, even when that line was only counted.
TEST(Tokenizer, HandlersBeforeTheSplitReadTheLastLineTokens) {
  TQuirn quirn;
  quirn.FS = " ";
  quirn.SetLineText("one two");
  quirn.ParseLine();  // counted only: nothing has read the tokens yet
  std::vector<std::string> seenByOnParse, seenByOnConvertCase;
  quirn.OnParse = [&] { seenByOnParse = Tokens(quirn); };
  quirn.OnConvertCase = [&] { seenByOnConvertCase = Tokens(quirn); };
  quirn.ConvertCase = ccUpper;
  quirn.SetLineText("three");
  quirn.ParseLine();
  EXPECT_EQ(seenByOnParse, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(seenByOnConvertCase, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Tokens(quirn), (std::vector<std::string>{"THREE"}));
}

// Lines parsed one after another, their tokens read on some and not on others, give every line's tokens
// as a fresh component would.
TEST(Tokenizer, TokensReadOnSomeLinesOnly) {
  const std::vector<std::string> lines{"a b", "\"c d", "e\" f", "g h i", "", "j", "k \"l", "m\"n o"};
  const std::vector<std::vector<std::string>> expected{
      {"a", "b"}, {"\"c d"}, {"e\"", "f"}, {"g", "h", "i"}, {}, {"j"}, {"k", "\"l"}, {"m\"", "n", "o"}};
  for (unsigned readEvery : {1u, 2u, 3u, 100u}) {
    TQuirn quirn;
    quirn.FS = " ";
    quirn.MatchQuotes = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      quirn.SetLineText(lines[i]);
      quirn.ParseLine();
      EXPECT_EQ(static_cast<std::size_t>(quirn.TokenCount()), expected[i].size()) << "line " << i;
      if (i % readEvery == 0) {
        EXPECT_EQ(Tokens(quirn), expected[i]) << "line " << i << ", every " << readEvery;
      }
    }
  }
}

TEST(Tokenizer, TextEndsAtFirstNul) {
  TQuirn quirn;
  quirn.FS = " ";
  std::memcpy(quirn.LineText, "ab\0cd", 6);
  quirn.ParseLine();
  EXPECT_EQ(Tokens(quirn), (std::vector<std::string>{"ab"}));
}

TEST(Tokenizer, UnterminatedBufferIsCutAtItsLastCharacter) {
  for (TBrellconvert convert : {ccNone, ccUpper}) {
    TQuirn quirn;
    quirn.ConvertCase = convert;
    std::memset(quirn.LineText, 'q', sizeof quirn.LineText);  // no terminator anywhere
    quirn.ParseLine();
    EXPECT_EQ(quirn.LineText[TQuirn::LineSize], '\0');
    EXPECT_EQ(quirn.LineText[TQuirn::LineSize - 1], convert == ccUpper ? 'Q' : 'q');
    ASSERT_EQ(quirn.TokenCount(), 1);
    EXPECT_EQ(quirn.GetToken(0).size(), 255u);
  }
}

// The text ends at its first NUL wherever that lies within the buffer's cache lines; the characters
// after it, which would lengthen the last token, must not count.
TEST(Tokenizer, TextEndsAtFirstNulInAnyBlock) {
  for (std::size_t nulAt : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 127u, 128u, 129u, 4000u, 8191u, 8192u}) {
    SCOPED_TRACE("NUL at " + std::to_string(nulAt));
    TQuirn quirn;
    quirn.FS = " ";
    std::memset(quirn.LineText, 'x', sizeof quirn.LineText);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < nulAt; ++i) {
      bool separator = i % 200 == 199;
      quirn.LineText[i] = separator ? ' ' : 'a';
      if (i % 200 == 0) expected.emplace_back();
      if (!separator) expected.back() += 'a';
    }
    if (nulAt < TQuirn::LineSize) quirn.LineText[nulAt] = '\0';
    quirn.ParseLine();
    EXPECT_EQ(Tokens(quirn), expected);
  }
}

TEST(Tokenizer, FullLineOfOneCharacterTokens) {
  TQuirn quirn;
  quirn.FS = " ";
  std::string line;
  for (std::size_t i = 0; i < TQuirn::LineSize / 2; ++i)
    line += "z ";
  quirn.SetLineText(line);
  quirn.ParseLine();
  EXPECT_EQ(quirn.TokenCount(), 4096);
  EXPECT_EQ(quirn.GetToken(4095), "z");
}

TEST(Tokenizer, SeparatorSetMayHoldAnyByte) {
  TQuirn quirn;
  quirn.FS = "\xff\x01";
  quirn.SetLineText(
      "a\xff"
      "b\x01"
      "c d");
  quirn.ParseLine();
  EXPECT_EQ(Tokens(quirn), (std::vector<std::string>{"a", "b", "c d"}));
}

}  // namespace
}  // namespace quirn
