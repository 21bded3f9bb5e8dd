// SPDX-License-Identifier: MIT
// MatchPattern and its helpers: the wildcard language, bracket classes and case conversion.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "component/quirn.h"
#include "component/quirn_p.h"

namespace quirn {
namespace {

struct PatternCase {
  const char* pattern;
  const char* token;
  bool none;   // result with ccNone
  bool upper;  // with ccUpper
  bool lower;  // with ccLower
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const PatternCase& row, std::ostream* os) {
  *os << row.pattern;
}

// Each row: pattern, token, and the result with no conversion, upper case and lower case.
const PatternCase kPatternCases[] = {
    {"abc", "abc", true, true, true},
    {"abc", "ABC", false, true, true},
    {"abcd", "abc", false, false, false},
    {"a?cd", "abc", false, false, false},
    {"ab*", "ab", false, false, false},
    {"ab*", "abc", true, true, true},
    {"a*c", "abc", true, true, true},
    {"a*c", "abxc", true, true, true},
    {"a*c", "abcc", false, false, false},
    {"a*c", "ac", true, true, true},
    {"*x", "abxcx", false, false, false},
    {"x*y*z", "xAyBz", true, true, true},
    {"*", "", true, true, true},
    {"*", "anything", true, true, true},
    {"#*", "7x", true, true, true},
    {"#*", "7", false, false, false},
    {"a*#", "ab12", false, false, false},
    {"a*#", "ab1", true, true, true},
    {"a*#", "abc", false, false, false},
    {"a*##", "ab12", true, true, true},
    {"a*?", "abc", false, false, false},
    {"a*?", "ab?", true, true, true},
    {"##", "12", true, true, true},
    {"[a-c]x", "bx", true, true, true},
    {"[!a-c]x", "bx", false, false, false},
    {"[!a-c]x", "dx", true, true, true},
    {"[ab]", "a", true, true, true},
    {"[ab]", "b", false, false, false},
    {"[!a]", "a", false, false, false},
    {"[!a]", "b", true, true, true},
    {"[!ab]", "a", true, false, true},
    {"[]", "]", true, true, true},
    {"[a-c", "b", false, false, false},
    {"?b", "ab", true, true, true},
    {"?b", "b", false, false, false},
    {"?", "", true, true, true},
    {"#", "", false, false, false},
    {"", "", true, true, true},
    {"", "a", false, false, false},
    {"a*[[]", "ab[", true, true, true},   // the class after "*" is tested against the "[" found
    {"*a", "a", true, true, true},        // "*" finds its character at the very first position
    {"[a-c]", "", false, false, false},   // a class needs a character
    {"*[a]", "x[", false, false, false},  // found "[" is then tested against the class: not "a"
    {"\xe9*", "\xe9t\xe9", true, true, true},
    {"\xe9", "\xc9", false, false, false},  // only A-Z and a-z are converted by the matcher
    // Both valid UTF-8: the characters are code points.
    {"caf?", "caf\u00e9", true, true, true},
    {"caf??", "caf\u00e9", false, false, false},  // on bytes, "??" would take the two of the e acute
    {"caf?", "CAF\u00c9", false, true, true},
    {"\u00e9", "\u00c9", false, false, false},        // the matcher converts no other letters in UTF-8 either
    {"*\u00e9x", "\u00e8\u00e9x", true, true, true},  // on bytes, "*" would stop at the lead byte of e grave
    {"a*\u00e9", "a\u20ac\u00e9", true, true, true},
    {"?\u20ac", "\u00e9\u20ac", true, true, true},
    {"[\u00e9]", "\u00e9", true, true, true},
    {"[!\u00e9]", "\u00e8", true, true, true},
    {"[\u00e0-\u00ff]x", "\u00e9x", true, true, true},
    {"[\u0430-\u044f]?", "\u0436\u0416", true, true, true},
    {"[!\u0430-\u044f]", "\u0436", false, false, false},
    {"[a-z]", "\u00e9", false, false, false},
    {"?", "\U0001F600", true, true, true},
    // Not both valid UTF-8: bytes, as with any 8-bit text.
    {"caf?", "caf\xe9", true, true, true},
    {"caf??", "caf\u00e9\xff", false, false, false},
    {"caf???", "caf\u00e9\xff", true, true, true},
    {"?\xe9", "\u00e9", false, false, false},
    {"[\xe0-\xff]", "\u00e9", false, false, false},
};

class PatternCaseTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternCaseTest, MatchesWithEachConversion) {
  const PatternCase& c = GetParam();
  TQuirn quirn;
  quirn.Pattern = c.pattern;
  const std::pair<TBrellconvert, bool> expectations[] = {
      {ccNone, c.none}, {ccUpper, c.upper}, {ccLower, c.lower}};
  for (auto [convert, expected] : expectations) {
    quirn.ConvertCase = convert;
    EXPECT_EQ(quirn.MatchPattern(c.token), expected)
        << "pattern <" << c.pattern << "> token <" << c.token << "> convert " << static_cast<int>(convert);
  }
}

INSTANTIATE_TEST_SUITE_P(Matcher, PatternCaseTest, testing::ValuesIn(kPatternCases));

struct ClassCase {
  const char* classText;
  const char* members;     // characters that must be in the class
  const char* nonMembers;  // characters that must not
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const ClassCase& row, std::ostream* os) {
  *os << row.classText;
}

const ClassCase kClassCases[] = {
    {"[]", "]", "a[ "},         {"[a]", "a", "b]"},
    {"[!]", "ab[ ", "]"},       {"[ab]", "a", "b]"},
    {"[!a]", "b]", "a"},        {"[a-c]", "abc", "d-`"},
    {"[abc]", "abc", "d"},      {"[a.c]", "abc", "d."},
    {"[ a - c ]", "abc", " d"}, {"[c-a]", "", "abc"},
    {"[!ab]", "ab]z", ""},      {"[!a-c]", "d!", "abc"},
    {"[a-cx]", "abc", "x"},     {"[\x80-\xff]", "\x80\xe9\xff", "a\x7f"},  // bounds compare as unsigned codes
};

class ClassCaseTest : public testing::TestWithParam<ClassCase> {};

TEST_P(ClassCaseTest, Members) {
  const ClassCase& c = GetParam();
  for (const char* m = c.members; *m != '\0'; ++m)
    EXPECT_TRUE(TQuirn::MatchCharClass(std::string(1, *m), c.classText)) << c.classText << " " << *m;
  for (const char* m = c.nonMembers; *m != '\0'; ++m)
    EXPECT_FALSE(TQuirn::MatchCharClass(std::string(1, *m), c.classText)) << c.classText << " " << *m;
}

INSTANTIATE_TEST_SUITE_P(Matcher, ClassCaseTest, testing::ValuesIn(kClassCases));

// A character and class that are both valid UTF-8 compare by code point; otherwise the first byte counts.
TEST(Matcher, CharClassOfUtf8ComparesCodePoints) {
  EXPECT_TRUE(TQuirn::MatchCharClass("\u00e9", "[\u00e0-\u00ff]"));
  EXPECT_TRUE(TQuirn::MatchCharClass("\u0416", "[\u0410 - \u042f]"));
  EXPECT_FALSE(TQuirn::MatchCharClass("\u0416", "[!\u0410-\u042f]"));
  EXPECT_TRUE(TQuirn::MatchCharClass("\u20ac", "[\u20ac]"));
  EXPECT_FALSE(TQuirn::MatchCharClass("\u00e9", "[a-z]"));
  EXPECT_TRUE(TQuirn::MatchCharClass("\xe9", "[\xe0-\xff]"));
  EXPECT_FALSE(TQuirn::MatchCharClass("\u00e9", "[\xe0-\xff]"));  // its first byte, C3, is below E0
  EXPECT_TRUE(TQuirn::MatchCharClass("\u00e9", "[\xc3]"));
}

// A token of 128 two-byte characters is cut to 255 bytes, inside its last character: no longer valid
// UTF-8, it is matched on bytes. One character shorter, it is matched on code points.
TEST(Matcher, TokenCutInsideACharacterIsMatchedOnBytes) {
  std::string token;
  for (int i = 0; i < 128; ++i)
    token += "\u00e9";
  TQuirn quirn;
  quirn.Pattern = std::string(255, '?');
  EXPECT_TRUE(quirn.MatchPattern(token));
  quirn.Pattern = std::string(128, '?');
  EXPECT_FALSE(quirn.MatchPattern(token));
  quirn.Pattern = std::string(127, '?');
  EXPECT_TRUE(quirn.MatchPattern(token.substr(0, 254)));
  EXPECT_FALSE(quirn.MatchPattern(token));
}

TEST(Matcher, CharClassRejectsEmptyInputs) {
  EXPECT_FALSE(TQuirn::MatchCharClass("", "[a]"));
  EXPECT_FALSE(TQuirn::MatchCharClass("a", ""));
  EXPECT_FALSE(TQuirn::MatchCharClass("a", "   "));
  EXPECT_FALSE(TQuirn::MatchCharClass("a", "["));  // too short to hold a class character
}

TEST(Matcher, EmptyTokenMatchesExactlyThreePatterns) {
  TQuirn quirn;
  for (const char* pattern : {"", "*", "?", "#", "a", "[a]", "*a", "?a", "a*"}) {
    quirn.Pattern = pattern;
    bool expected =
        std::string(pattern).empty() || std::string(pattern) == "*" || std::string(pattern) == "?";
    EXPECT_EQ(quirn.MatchPattern(""), expected) << pattern;
  }
}

TEST(Matcher, FullLengthPatternAndToken) {
  TQuirn quirn;
  std::string token(254, 'a');
  token += 'z';
  quirn.Pattern = std::string(254, '?') + "z";
  EXPECT_EQ(quirn.Pattern.size(), 255u);
  EXPECT_TRUE(quirn.MatchPattern(token));
  quirn.Pattern = std::string(254, '?') + "y";
  EXPECT_FALSE(quirn.MatchPattern(token));
}

// The most code points a short string of UTF-8 holds with a character past ASCII: 253 ASCII characters
// and one of two bytes make 254 characters in 255 bytes, which a pattern takes as characters.
TEST(Matcher, FullLengthUtf8TokenComparesByCodePoints) {
  TQuirn quirn;
  const std::string token = std::string(253, 'a') + "\u00e9";
  quirn.Pattern = std::string(254, '?');
  EXPECT_TRUE(quirn.MatchPattern(token));
  quirn.Pattern = std::string(255, '?');  // as many as the token has bytes
  EXPECT_FALSE(quirn.MatchPattern(token));
  quirn.Pattern = std::string(252, 'a') + "?\u00e9";
  EXPECT_EQ(quirn.Pattern.size(), 255u);
  EXPECT_TRUE(quirn.MatchPattern(token));
}

TEST(Matcher, PatternIsCutTo255Characters) {
  TQuirn quirn;
  quirn.Pattern = std::string(300, 'a');
  EXPECT_TRUE(quirn.MatchPattern(std::string(255, 'a')));
}

TEST(Matcher, HelperFunctions) {
  EXPECT_FALSE(HasWildcards(""));
  EXPECT_FALSE(HasWildcards("ab]!"));
  for (const char* text : {"#", "a*", "?b", "x[y"})
    EXPECT_TRUE(HasWildcards(text)) << text;
  EXPECT_EQ(FirstDigitPos(""), 0);
  EXPECT_EQ(FirstDigitPos("abc"), 0);
  EXPECT_EQ(FirstDigitPos("ab3d5"), 3);
  EXPECT_EQ(FirstDigitPos("9"), 1);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(IsDigit(static_cast<char>(code)), code >= '0' && code <= '9') << code;
}

TEST(Matcher, MatchingDoesNotChangeTheComponent) {
  TQuirn quirn;
  quirn.Pattern = "ab*";
  quirn.ConvertCase = ccUpper;
  EXPECT_TRUE(quirn.MatchPattern("abc"));
  EXPECT_EQ(quirn.Pattern, "ab*");
}

}  // namespace
}  // namespace quirn
