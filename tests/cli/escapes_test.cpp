// SPDX-License-Identifier: MIT
// DecodeEscapes on each escape, on backslashes that stay, and on short or bad hex escapes.
#include "cli/escapes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Each table row becomes one test that passes its input to DecodeEscapes and compares the whole
// result, so a sequence that can't be decoded must come back with its backslash.
struct EscapeCase {
  const char* name;
  std::string input;
  // Holds zero bytes only if built with a length: HexNul passes 3, as the bare literal would end
  // at the NUL and expect just "a".
  std::string expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EscapeCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

class CliEscapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(CliEscapes, DecodesToBytes) {
  EXPECT_EQ(quirn::cli::DecodeEscapes(GetParam().input), GetParam().expected);
}

// Inputs are raw literals, so the decoder itself sees the backslashes. In Backslash, four
// characters a, \, \, t become three: the decoded backslash must not join the t to make a tab.
INSTANTIATE_TEST_SUITE_P(Cases, CliEscapes,
                         testing::Values(EscapeCase{"Controls", R"(a\tb\nc\rd)", "a\tb\nc\rd"},
                                         EscapeCase{"Backslash", R"(a\\t)", "a\\t"},
                                         EscapeCase{"HexLowerAndUpper", R"(\x2c\x2C\xff)", ",,\xff"},
                                         EscapeCase{"HexNul", R"(a\x00b)", std::string("a\0b", 3)},
                                         EscapeCase{"UnknownEscapeStays", R"(\q\)", "\\q\\"},
                                         EscapeCase{"TrailingBackslash", R"(end\)", "end\\"},
                                         EscapeCase{"ShortOrBadHexStays", R"(\x4 \xg1 \x)", "\\x4 \\xg1 \\x"},
                                         EscapeCase{"PlainText", "no escapes", "no escapes"}),
                         [](const testing::TestParamInfo<EscapeCase>& testCase) {
                           // GoogleTest needs unique names of ASCII letters, digits or underscores
                           // here.
                           return std::string(testCase.param.name);
                         });

}  // namespace
