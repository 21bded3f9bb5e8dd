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

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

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

}  // namespace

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
