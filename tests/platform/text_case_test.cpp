// SPDX-License-Identifier: MIT
// Line case conversion: a table of lines in both directions, the UTF-8 rules it relies on, and two
// sweeps: every code point stays valid UTF-8, and 8-bit text converts exactly as the Windows-1252 tables do.
#include "platform/text_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/ansi_case.h"
#include "platform/utf8.h"

namespace quirn {
namespace {

// Converts a copy of the text in a line buffer of CaseLineCapacity + 1 characters.
std::string Converted(const std::string& text, TCaseDirection direction) {
  static char line[CaseLineCapacity + 1];
  std::memcpy(line, text.data(), text.size());
  line[text.size()] = '#';
  std::size_t length = ConvertLineCase(line, text.size(), CaseLineCapacity, direction);
  EXPECT_EQ(line[length], '\0');
  return {line, length};
}

std::string Repeated(const std::string& text, std::size_t count) {
  std::string result;
  for (std::size_t i = 0; i < count; ++i)
    result += text;
  return result;
}

struct CaseRow {
  const char* name;
  std::string text;
  std::string upper;
  std::string lower;
};

void PrintTo(const CaseRow& row, std::ostream* out) {
  *out << row.name;
}

class TextCaseTest : public testing::TestWithParam<CaseRow> {};

TEST_P(TextCaseTest, ConvertsBothWays) {
  const CaseRow& row = GetParam();
  EXPECT_EQ(Converted(row.text, TCaseDirection::Upper), row.upper);
  EXPECT_EQ(Converted(row.text, TCaseDirection::Lower), row.lower);
}

// U+023A and U+2C65 are a case pair of 2 and 3 bytes; U+0131 (dotless i) upper-cases to "I", and U+212A
// (the Kelvin sign) lower-cases to "k".
const std::string kCapitalAStroke = "\xC8\xBA";
const std::string kSmallAStroke = "\xE2\xB1\xA5";

const CaseRow kCaseRows[] = {
    {"Ascii", "Hello, World 42 [z]", "HELLO, WORLD 42 [Z]", "hello, world 42 [z]"},
    {"Windows1252Letters", "\xC9mile caf\xE9 \x8A\x9A \x9F\xFF \xD7\xF7 \xDF",
     "\xC9MILE CAF\xC9 \x8A\x8A \x9F\x9F \xD7\xF7 \xDF", "\xE9mile caf\xE9 \x9A\x9A \xFF\xFF \xD7\xF7 \xDF"},
    {"Utf8Latin", "\u00C9mile caf\u00E9 \u0178\u00FF \u0152\u0153",
     "\u00C9MILE CAF\u00C9 \u0178\u0178 \u0152\u0152", "\u00E9mile caf\u00E9 \u00FF\u00FF \u0153\u0153"},
    {"Greek", "\u03A9\u03BC\u03AD\u03B3\u03B1 \u03C3\u03C2", "\u03A9\u039C\u0388\u0393\u0391 \u03A3\u03A3",
     "\u03C9\u03BC\u03AD\u03B3\u03B1 \u03C3\u03C2"},
    {"Cyrillic", "\u041F\u0440\u0438\u0432\u0435\u0442 \u0451\u0401",
     "\u041F\u0420\u0418\u0412\u0415\u0422 \u0401\u0401",
     "\u043F\u0440\u0438\u0432\u0435\u0442 \u0451\u0451"},
    {"SharpSHasNoSimpleUpperCase", "stra\u00DFe", "STRA\u00DFE", "stra\u00DFe"},
    {"PartnerOfOtherLength", "a\u0131" + kSmallAStroke + "\u212A", "AI" + kCapitalAStroke + "\u212A",
     "a\u0131" + kSmallAStroke + "k"},
    // 4096 two-byte characters fill the line; lower-cased, only the 2730 three-byte ones that fit whole stay.
    {"LineAtCapacityGrows", Repeated(kCapitalAStroke, 4096), Repeated(kCapitalAStroke, 4096),
     Repeated(kSmallAStroke, 2730)},
    // The cut keeps a beginning of the line: "ab" would fit in the last two bytes, but it follows a
    // character that did not fit.
    {"CutLineKeepsNothingAfterTheCut", Repeated(kCapitalAStroke, 4095) + "ab",
     Repeated(kCapitalAStroke, 4095) + "AB", Repeated(kSmallAStroke, 2730)},
    {"GrowingLineBelowCapacity", Repeated(kCapitalAStroke, 100), Repeated(kCapitalAStroke, 100),
     Repeated(kSmallAStroke, 100)},
    // Not UTF-8, so each byte is a Windows-1252 character: C3 is a capital A tilde, A9 the copyright sign.
    {"Utf8MixedWithWindows1252", "\xC3\xA9t\xE9", "\xC3\xA9T\xC9", "\xE3\xA9t\xE9"},
    {"CutSequence", "caf\xC3", "CAF\xC3", "caf\xE3"},
    {"OverlongForm", "\xC1\x81x", "\xC1\x81X", "\xE1\x81x"},
    {"Surrogate", "\xED\xA0\x80z", "\xCD\xA0\x80Z", "\xED\xA0\x80z"},
    {"Empty", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Lines, TextCaseTest, testing::ValuesIn(kCaseRows),
                         [](const testing::TestParamInfo<CaseRow>& row) {
                           return std::string(row.param.name);
                         });

struct DecodeRow {
  const char* name;
  std::string bytes;
  std::size_t length;  // 0: no character there
  std::uint32_t code;
};

TEST(Utf8Test, DecodesWellFormedCharactersOnly) {
  const DecodeRow rows[] = {
      {"Ascii", "A", 1, U'A'},
      {"TwoBytes", "\xC3\xA9", 2, U'\u00E9'},
      {"ThreeBytes", "\xE2\x82\xAC", 3, U'\u20AC'},
      {"FourBytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"Highest", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"PastHighest", "\xF4\x90\x80\x80", 0, 0},
      {"StrayContinuation", "\x80", 0, 0},
      {"OverlongTwo", "\xC0\x80", 0, 0},
      {"OverlongThree", "\xE0\x80\xAF", 0, 0},
      {"Surrogate", "\xED\xBF\xBF", 0, 0},
      {"Cut", "\xE2\x82", 0, 0},
      {"BadContinuation", "\xE2\x28\xA1", 0, 0},
  };
  for (const DecodeRow& row : rows) {
    char32_t code = 0;
    EXPECT_EQ(DecodeUtf8(row.bytes.data(), row.bytes.size(), code), row.length) << row.name;
    if (row.length != 0) {
      EXPECT_EQ(code, row.code) << row.name;
    }
    EXPECT_EQ(IsValidUtf8(row.bytes), row.length == row.bytes.size()) << row.name;
  }
}

// Each code point alone and between ASCII letters comes out as valid UTF-8 of one character, in both
// directions; and encoding it then decoding it gives it back.
TEST(TextCaseSweep, EveryCodePointStaysOneValidCharacter) {
  for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    char bytes[4];
    std::size_t size = EncodeUtf8(code, bytes);
    char32_t decoded = 0;
    ASSERT_EQ(DecodeUtf8(bytes, size, decoded), size) << std::hex << std::uint32_t{code};
    ASSERT_EQ(std::uint32_t{decoded}, std::uint32_t{code});
    std::string line = "a" + std::string(bytes, size) + "Z";
    for (TCaseDirection direction : {TCaseDirection::Upper, TCaseDirection::Lower}) {
      std::string converted = Converted(line, direction);
      ASSERT_TRUE(IsValidUtf8(converted)) << std::hex << std::uint32_t{code};
      ASSERT_EQ(converted.front(), direction == TCaseDirection::Upper ? 'A' : 'a');
      ASSERT_EQ(converted.back(), direction == TCaseDirection::Upper ? 'Z' : 'z');
      ASSERT_EQ(DecodeUtf8(converted.data() + 1, converted.size() - 2, decoded), converted.size() - 2);
    }
  }
}

// Random 8-bit lines (almost never valid UTF-8) convert byte for byte as the Windows-1252 tables say.
TEST(TextCaseSweep, EightBitTextConvertsByTheTables) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::string line(random() % 300, ' ');
    for (char& c : line)
      c = static_cast<char>(random() % 255 + 1);
    if (IsValidUtf8(line)) continue;
    std::string upper = line;
    AnsiUpperBuff(upper.data(), upper.size());
    std::string lower = line;
    AnsiLowerBuff(lower.data(), lower.size());
    ASSERT_EQ(Converted(line, TCaseDirection::Upper), upper);
    ASSERT_EQ(Converted(line, TCaseDirection::Lower), lower);
  }
}

// The letters of ASCII text of every length about the 16-byte steps, every byte from 1 to 127 among them,
// convert as the Windows tables convert ASCII, and the bytes after the text stay.
TEST(TextCaseSweep, AsciiLettersConvertAsTheTablesDo) {
  std::mt19937 random(20250104);
  for (std::size_t length = 0; length <= 50; ++length) {
    for (TCaseDirection direction : {TCaseDirection::Upper, TCaseDirection::Lower}) {
      std::string text(length, ' ');
      for (char& c : text)
        c = static_cast<char>(1 + random() % 127);
      std::string expected = text;
      if (direction == TCaseDirection::Upper)
        AnsiUpperBuff(expected.data(), length);
      else
        AnsiLowerBuff(expected.data(), length);
      std::string letters = text + "@[`{";
      ConvertAsciiLetters(letters.data(), length, direction);
      EXPECT_EQ(letters, expected + "@[`{") << "length " << length;
    }
  }
}

}  // namespace
}  // namespace quirn
