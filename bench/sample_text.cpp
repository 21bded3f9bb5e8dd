// SPDX-License-Identifier: MIT
// Sample text generator: a fixed word list and a small linear congruential generator, so every run and
// every machine sees the same bytes.
#include "bench/sample_text.h"

#include <array>
#include <string_view>

namespace quirn::bench {
namespace {

// Everyday words of 3 to 8 letters (5.9 on average), which with the numbers make lines of about 60
// characters; three begin with "a", for the pattern benchmarks.
constexpr std::array<std::string_view, 32> kWords = {
    "system", "quarter", "balance", "customer", "product", "region", "station", "number",
    "letter", "window",  "margin",  "parcel",   "vendor",  "ledger", "supply",  "credit",
    "debit",  "period",  "branch",  "office",   "market",  "income", "budget",  "client",
    "detail", "export",  "amount",  "account",  "alpha",   "the",    "city",    "date"};

// The state steps modulo 2^32 through unsigned wrap-around, so a given seed yields the same
// sequence everywhere. Each draw advances the shared state, so adding, dropping or reordering a
// draw changes all the text generated after it.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  // Returns 0 to bound - 1; bound must not be 0. The low 8 bits are shifted out because in a
  // generator of this kind they repeat after at most 256 steps.
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

// Of the six equally likely draws, one gives an integer, one a decimal number and the other four a
// word.
void AppendField(std::string& line, Random& random) {
  switch (random.Next(6)) {
    case 0:
      line += std::to_string(random.Next(100000));
      break;
    case 1:
      line += std::to_string(random.Next(1000)) + "." + std::to_string(random.Next(100));
      break;
    default:
      line += kWords[random.Next(kWords.size())];
  }
}

std::string MakeLine(Random& random, std::size_t index) {
  std::string line;
  for (int field = 0; field < 8; ++field) {
    if (field > 0) line += random.Next(3) == 0 ? ", " : " ";
    if (field == 3 && index % 3 == 0) {
      line += '"';
      line += kWords[random.Next(kWords.size())];
      line += ' ';
      line += kWords[random.Next(kWords.size())];
      line += '"';
    } else {
      AppendField(line, random);
    }
  }
  return line;
}

struct Translation {
  std::string_view ascii;
  std::string_view utf8;
};
constexpr std::array<Translation, 6> kUtf8Words = {
    {{"city", "cit\u00e9"},
     {"market", "march\u00e9"},
     {"office", "B\u00fcro"},
     {"income", "\u0434\u043e\u0445\u043e\u0434"},
     {"period", "\u03c0\u03b5\u03c1\u03af\u03bf\u03b4\u03bf\u03c2"},
     {"station", "estaci\u00f3n"}}};

// Replaces every whole word of kUtf8Words in each text by its UTF-8 form.
std::vector<std::string> InUtf8(std::vector<std::string> texts) {
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (std::string& text : texts) {
    for (const Translation& word : kUtf8Words) {
      // The search resumes one byte further on, also after the continue below. No replacement
      // contains its own ASCII word, so the loop ends.
      for (std::size_t at = text.find(word.ascii); at != std::string::npos;
           at = text.find(word.ascii, at + 1)) {
        std::size_t end = at + word.ascii.size();
        if ((at > 0 && isLetter(text[at - 1])) || (end < text.size() && isLetter(text[end]))) continue;
        text.replace(at, word.ascii.size(), word.utf8);
      }
    }
  }
  return texts;
}

}  // namespace

// The same seed gives the same lines as SampleLines before replacement, and the replacements add
// no separators or quotes, so token counts stay equal.
std::vector<std::string> SampleUtf8Lines(std::size_t count, std::uint32_t seed) {
  return InUtf8(SampleLines(count, seed));
}

std::vector<std::string> SampleUtf8Tokens(std::size_t count, std::uint32_t seed) {
  return InUtf8(SampleTokens(count, seed));
}

// The generator starts afresh on each call, so a smaller count gives the first lines of a larger
// one.
std::vector<std::string> SampleLines(std::size_t count, std::uint32_t seed) {
  Random random(seed);
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back(MakeLine(random, i));
  return lines;
}

std::vector<std::string> SampleTokens(std::size_t count, std::uint32_t seed) {
  Random random(seed);
  std::vector<std::string> tokens;
  tokens.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string token(kWords[random.Next(kWords.size())]);
    if (random.Next(2) == 0) token += std::to_string(random.Next(1000));
    tokens.push_back(token);
  }
  return tokens;
}

}  // namespace quirn::bench
