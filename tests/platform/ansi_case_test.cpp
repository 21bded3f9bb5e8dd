// SPDX-License-Identifier: MIT
// The Windows-1252 case tables, checked for all 256 codes against iconv and the C library's Unicode rules.
#include "platform/ansi_case.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwctype>
#include <optional>
#include <string>

namespace quirn {
namespace {

// Converts one code between Windows-1252 and UTF-32 with iconv; nullopt when it has no counterpart.
class CodePage {
 public:
  CodePage()
      : decode_(iconv_open("UTF-32LE", "WINDOWS-1252")), encode_(iconv_open("WINDOWS-1252", "UTF-32LE")) {}
  ~CodePage() {
    iconv_close(decode_);
    iconv_close(encode_);
  }
  [[nodiscard]] bool Usable() const {
    return decode_ != reinterpret_cast<iconv_t>(-1) && encode_ != reinterpret_cast<iconv_t>(-1);
  }

  std::optional<char32_t> Decode(unsigned char code) const {
    char32_t out = 0;
    if (!Convert(decode_, reinterpret_cast<char*>(&code), 1, reinterpret_cast<char*>(&out), sizeof out))
      return std::nullopt;
    return out;
  }
  std::optional<unsigned char> Encode(char32_t u) const {
    unsigned char out = 0;
    if (!Convert(encode_, reinterpret_cast<char*>(&u), sizeof u, reinterpret_cast<char*>(&out), 1))
      return std::nullopt;
    return out;
  }

 private:
  static bool Convert(iconv_t cd, char* in, std::size_t inSize, char* out, std::size_t outSize) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return iconv(cd, &in, &inSize, &out, &outSize) != static_cast<std::size_t>(-1) && inSize == 0;
  }
  iconv_t decode_;
  iconv_t encode_;
};

unsigned char Expected(const CodePage& page, unsigned char code, bool upper) {
  std::optional<char32_t> u = page.Decode(code);
  if (!u) return code;  // the five unassigned codes stay as they are
  auto other = static_cast<char32_t>(upper ? std::towupper(static_cast<wint_t>(*u))
                                           : std::towlower(static_cast<wint_t>(*u)));
  std::optional<unsigned char> back = page.Encode(other);
  return back ? *back : code;  // the other case lies outside the code page
}

TEST(AnsiCase, AllCodesAgreeWithUnicodeRules) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  CodePage page;
  ASSERT_TRUE(page.Usable());
  ASSERT_EQ(std::towupper(L'\u00e9'), L'\u00c9');  // the locale really knows Unicode case
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<unsigned char>(code);
    char upper = static_cast<char>(c);
    char lower = static_cast<char>(c);
    AnsiUpperBuff(&upper, 1);
    AnsiLowerBuff(&lower, 1);
    EXPECT_EQ(static_cast<unsigned char>(upper), Expected(page, c, true)) << "upper of " << code;
    EXPECT_EQ(static_cast<unsigned char>(lower), Expected(page, c, false)) << "lower of " << code;
  }
  std::setlocale(LC_CTYPE, "C");
}

TEST(AnsiCase, ConvertsOnlyTheGivenLength) {
  char text[] = "abc\xe9\xff";
  AnsiUpperBuff(text, 4);
  EXPECT_STREQ(text, "ABC\xc9\xff");
  AnsiLowerBuff(text, 0);
  EXPECT_STREQ(text, "ABC\xc9\xff");
  EXPECT_EQ(lstrlen(text), 5u);
  EXPECT_EQ(lstrlen(""), 0u);
}

}  // namespace
}  // namespace quirn
