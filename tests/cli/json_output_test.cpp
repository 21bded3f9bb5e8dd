// AppendJsonString on every kind of byte: ASCII, the characters JSON escapes, controls, UTF-8 and
// Windows-1252; the writers against the plain reference writer on random hostile tokens.
#include "cli/json_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "cli/output_buffer.h"
#include "component/quirn.h"
#include "tests/cli/hostile_text.h"
#include "tests/cli/json_reference.h"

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

TEST(CliJsonWriter, EveryByteAloneEqualsTheReference) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string bytes(1, static_cast<char>(byte));
    std::string fast, plain;
    quirn::cli::AppendJsonString(fast, bytes);
    quirn::cli::reference::AppendJsonString(plain, bytes);
    EXPECT_EQ(fast, plain) << "byte " << byte;
  }
}

TEST(CliJsonWriter, HostileStringsEqualTheReference) {
  std::mt19937 rng(15);
  std::uniform_int_distribution<std::size_t> length(0, 80);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes = quirn::testing_support::HostileText(rng, length(rng));
    std::string fast = "prefix", plain = "prefix";
    quirn::cli::AppendJsonString(fast, bytes);
    quirn::cli::reference::AppendJsonString(plain, bytes);
    ASSERT_EQ(fast, plain) << "case " << i;
  }
}

// The JSON line as the command wrote it before the writer worked from the token list.
std::string ReferenceJsonLine(const quirn::TQuirn& q, std::optional<std::uint64_t> matches) {
  std::string text = "{\"line\":" + std::to_string(q.LineNumber()) + ",\"tokens\":";
  quirn::cli::reference::AppendJsonTokens(text, q);
  if (matches) text += ",\"matches\":" + std::to_string(*matches);
  return text + ",\"percent\":" + std::to_string(q.PercentDone()) + "}\n";
}

// Tokens of every length up to past the 255 that a token keeps, few or many a line, from lines of hostile
// text.
TEST(CliJsonWriter, TokensAndLinesFromTheTokenListEqualTheReference) {
  std::mt19937 rng(1515);
  std::uniform_int_distribution<std::size_t> tokenLength(0, 300);
  std::uniform_int_distribution<int> tokenCount(0, 12);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  quirn::TQuirn q;
  q.FS = ";";
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    // Every tenth line has many short tokens, which the writer measures before it reserves room.
    const bool many = i % 10 == 0;
    for (int t = many ? 400 : tokenCount(rng); t > 0; --t)
      line += quirn::testing_support::HostileText(rng, tokenLength(rng) % (many ? 16 : 301), ";") + ";";
    q.SetLineText(line);
    q.Action = 0;
    q.Execute();
    std::string fast, plain;
    quirn::cli::AppendJsonTokens(fast, q);
    quirn::cli::reference::AppendJsonTokens(plain, q);
    ASSERT_EQ(fast, plain) << "line " << i;
    quirn::cli::TOutputBuffer out(devNull, 1 << 16);
    std::optional<std::uint64_t> matches;
    if (i % 2 == 1) matches = static_cast<std::uint64_t>(i) * 1000003u;
    quirn::cli::AppendJsonLine(out, q, matches);
    ASSERT_EQ(out.View(), ReferenceJsonLine(q, matches)) << "line " << i;
  }
  close(devNull);
}

// Lines at the writer's bounds: 32 tokens of 255 bytes that each take the most room (a control character
// is six characters, \u0001), and the most tokens a line can give (two in every three characters).
TEST(CliJsonWriter, LinesAtTheBoundsOfTheirRoomEqualTheReference) {
  quirn::TQuirn q;
  q.FS = " ";
  q.MatchQuotes = true;
  std::string widest;
  for (int t = 0; t < 32; ++t)
    widest += std::string(255, '\x01') + " ";
  std::string densest;
  while (densest.size() < quirn::TQuirn::LineSize)
    densest += "\"\"x";
  densest.resize(quirn::TQuirn::LineSize);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  for (const std::string& line : {widest, densest}) {
    q.SetLineText(line);
    q.Action = 0;
    q.Execute();
    std::string fast, plain;
    quirn::cli::AppendJsonTokens(fast, q);
    quirn::cli::reference::AppendJsonTokens(plain, q);
    ASSERT_EQ(fast, plain);
    quirn::cli::TOutputBuffer out(devNull, 1 << 16);
    quirn::cli::AppendJsonLine(out, q, 7);
    ASSERT_EQ(out.View(), ReferenceJsonLine(q, 7));
  }
  EXPECT_EQ(q.TokenCount(), 5461);  // the densest line begun outside a run
  close(devNull);
}

}  // namespace
