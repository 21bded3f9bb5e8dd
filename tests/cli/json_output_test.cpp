// SPDX-License-Identifier: MIT
// AppendJsonString on every kind of byte: ASCII, the characters JSON escapes, controls, UTF-8 and
// Windows-1252; the writers against the plain reference writer on random hostile tokens.
#include "cli/json_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "cli/output_buffer.h"
#include "component/quirn.h"
#include "platform/string_list.h"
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

// Parses the line and holds the writers against the reference: the tokens' array, then the whole line.
testing::AssertionResult JsonOfLineEqualsTheReference(quirn::TQuirn& q, const std::string& line,
                                                      std::optional<std::uint64_t> matches, int devNull) {
  q.SetLineText(line);
  q.Action = 0;
  q.Execute();
  std::string fast, plain;
  quirn::cli::AppendJsonTokens(fast, q);
  quirn::cli::reference::AppendJsonTokens(plain, q);
  if (fast != plain) return testing::AssertionFailure() << "the tokens differ: " << fast << " and " << plain;
  quirn::cli::TOutputBuffer out(devNull, 1 << 16);
  quirn::cli::AppendJsonLine(out, q, matches);
  if (out.View() != ReferenceJsonLine(q, matches)) return testing::AssertionFailure() << "the lines differ";
  return testing::AssertionSuccess();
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
    std::optional<std::uint64_t> matches;
    if (i % 2 == 1) matches = static_cast<std::uint64_t>(i) * 1000003u;
    ASSERT_TRUE(JsonOfLineEqualsTheReference(q, line, matches, devNull)) << "line " << i;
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
    ASSERT_TRUE(JsonOfLineEqualsTheReference(q, line, 7, devNull));
  }
  EXPECT_EQ(q.TokenCount(), 5461);  // the densest line begun outside a run
  close(devNull);
}

// The writer's JSON of the list's first `count` tokens, written into room of exactly JsonTokensRoom
// characters on the heap, so that the sanitizers catch a write past it; and whether it equals the
// reference.
testing::AssertionResult TokensInExactRoomEqualTheReference(const quirn::TStringList& tokens,
                                                            std::size_t count) {
  const std::size_t room = quirn::cli::JsonTokensRoom(tokens, count);
  auto buffer = std::make_unique<char[]>(room);
  const char* end = quirn::cli::PutJsonTokens(buffer.get(), tokens, count);
  const std::string fast(buffer.get(), static_cast<std::size_t>(end - buffer.get()));
  std::string plain;
  quirn::cli::reference::AppendJsonTokens(plain, tokens, count);
  if (fast != plain) return testing::AssertionFailure() << "the tokens differ: " << fast << " and " << plain;
  return testing::AssertionSuccess();
}

// Bytes that the entries' reads past their end meet: every kind that the writer treats apart.
constexpr std::string_view kHostileFiller = "\"\\\x01\x7f\x80\xc3\xff\"\\\x01\x7f\x80\xc3\xff\"\\";

// Entry lengths around the 16 bytes of a vector step, the 32 bytes read from an entry's start and the 255
// that an entry keeps.
constexpr std::size_t kEntryLengths[] = {1,  2,  3,  15, 16, 17, 30, 31,  32, 33,
                                         34, 47, 48, 49, 63, 64, 65, 254, 255};

// One entry of `length` plain bytes with `piece` at `at` (cut at the entry's end) for each position, each
// followed by an entry of hostile bytes.
quirn::TStringList PieceAtEveryPosition(std::size_t length, std::string_view piece) {
  quirn::TStringList tokens;
  for (std::size_t at = 0; at < length; ++at) {
    std::string entry(length, 'a');
    entry.replace(at, std::min(piece.size(), length - at), piece.substr(0, length - at));
    tokens.Add(entry);
    tokens.Add(kHostileFiller);
  }
  return tokens;
}

TEST(CliJsonWriter, EveryByteAtEveryPositionOfAnEntryEqualsTheReference) {
  for (std::size_t length : kEntryLengths) {
    for (int byte = 0; byte < 256; ++byte) {
      const char piece[] = {static_cast<char>(byte)};
      const quirn::TStringList tokens = PieceAtEveryPosition(length, {piece, 1});
      ASSERT_TRUE(TokensInExactRoomEqualTheReference(tokens, tokens.Count()))
          << "length " << length << ", byte " << byte;
    }
  }
}

// UTF-8 and several escapes in one entry, at every position: the decoding chosen for the whole entry.
TEST(CliJsonWriter, SequencesAtEveryPositionOfAnEntryEqualTheReference) {
  static constexpr std::string_view kPieces[] = {"\xc3\xa9", "\xc2\x85", "\xe2\x82\xac",
                                                 "\"\"",     "\\\x7f\"", "\"a\x01",
                                                 "\xc3\"",   "\x93\x94", "\xf0\x9f\x98\x80"};
  for (std::size_t length : kEntryLengths) {
    for (std::string_view piece : kPieces) {
      const quirn::TStringList tokens = PieceAtEveryPosition(length, piece);
      ASSERT_TRUE(TokensInExactRoomEqualTheReference(tokens, tokens.Count())) << "length " << length;
    }
  }
}

// The room's bounds: tokens that all take the most room (255 controls of six characters each), as many as
// are bounded without a pass over them (64) and one more, and short ones; and tokens past the list's end.
TEST(CliJsonWriter, TokensFillTheirRoomToItsBound) {
  for (std::size_t length : {std::size_t{1}, std::size_t{32}, std::size_t{255}}) {
    for (std::size_t count : {std::size_t{1}, std::size_t{32}, std::size_t{64}, std::size_t{65}}) {
      quirn::TStringList tokens;
      for (std::size_t i = 0; i < count; ++i)
        tokens.Add(std::string(length, '\x01'));
      ASSERT_TRUE(TokensInExactRoomEqualTheReference(tokens, count)) << length << " x " << count;
    }
  }
  quirn::TStringList two;
  two.Add("a");
  two.Add("\"");
  for (std::size_t count = 0; count < 70; ++count)
    ASSERT_TRUE(TokensInExactRoomEqualTheReference(two, count)) << count << " tokens";
}

// The numbers of a line, on either side of the table that writes those below 100.
TEST(CliJsonWriter, MatchCountsOfEveryLengthEqualTheReference) {
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  quirn::TQuirn q;
  for (std::uint64_t matches : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{9}, std::uint64_t{10},
                                std::uint64_t{99}, std::uint64_t{100}, std::uint64_t{101},
                                std::uint64_t{12345}, std::numeric_limits<std::uint64_t>::max()}) {
    EXPECT_TRUE(JsonOfLineEqualsTheReference(q, "a b", matches, devNull)) << matches;
  }
  close(devNull);
}

}  // namespace
