// AppendJsonString on every kind of byte: ASCII, the characters JSON escapes, controls, UTF-8 and
// Windows-1252.
#include "cli/json_output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct JsonCase {
  const char* name;
  std::string bytes;
  std::string expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const JsonCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

class CliJsonString : public testing::TestWithParam<JsonCase> {};

TEST_P(CliJsonString, EncodesUtf8OrWindows1252AsEscapedUtf8) {
  std::string out;
  quirn::cli::AppendJsonString(out, GetParam().bytes);
  EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliJsonString,
    testing::Values(JsonCase{"Ascii", "abc", R"("abc")"},
                    JsonCase{"QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")"},
                    JsonCase{"ShortControlEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
                    JsonCase{"OtherControlsAndDel", std::string("\0\x1b\x7f", 3), R"("\u0000\u001b\u007f")"},
                    JsonCase{"EuroAndQuotes", "\x80\x93\x94", "\"\u20ac\u201c\u201d\""},
                    JsonCase{"UnassignedCodes", "\x81\x8d\x8f\x90\x9d",
                             R"("\u0081\u008d\u008f\u0090\u009d")"},
                    JsonCase{"Latin1Range", "\xa0\xe9\xff", "\"\u00a0\u00e9\u00ff\""},
                    JsonCase{"Utf8KeptAsItIs", "caf\u00e9 \u20ac \u0416 \U0001F600",
                             "\"caf\u00e9 \u20ac \u0416 \U0001F600\""},
                    JsonCase{"Utf8WithEscapes", "\u00e9\"\n\u00e9", "\"\u00e9\\\"\\n\u00e9\""},
                    JsonCase{"Utf8C1ControlEscaped", "a\u0085b", R"("a\u0085b")"},
                    JsonCase{"CutUtf8IsWindows1252", "caf\xc3", "\"caf\u00c3\""},
                    JsonCase{"Utf8MixedWithWindows1252", "\xc3\xa9\xe9", "\"\u00c3\u00a9\u00e9\""},
                    JsonCase{"SurrogateBytesAreWindows1252", "\xed\xa0\x80", "\"\u00ed\u00a0\u20ac\""}),
    [](const testing::TestParamInfo<JsonCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
