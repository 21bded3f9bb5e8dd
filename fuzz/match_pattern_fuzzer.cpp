// SPDX-License-Identifier: MIT
// Fuzz target: MatchPattern on any pattern and token, against the transcription of its rules in
// tests/support, and within a time that only a linear walk keeps.
//
// Input: a byte for ConvertCase, the pattern up to a line feed, the token (the rest). Both keep their
// first 255 characters, as the component's short strings do. Repeat codes after the first byte
// (fuzz/fuzz_input.h) make patterns and tokens of 255 characters.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "component/quirn.h"
#include "fuzz/dense_mutator.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/match_pattern_reference.h"

namespace quirn::fuzz {
namespace {

using Clock = std::chrono::steady_clock;

// A pattern and a token of 255 characters, with room to spare.
constexpr std::size_t kExpandedBudget = 1024;
constexpr std::size_t kLengths[] = {64, 128, ShortString::MaxLength};
constexpr std::string_view kPatterns[] = {"*",    "?",   "#", "*a", "a*", "*?",       "[a-z]",
                                          "[!a]", "[a-", "]", "a",  "\n", "\xc9\x90", "\xe2\xb1\xa5"};
constexpr DenseShape kShape{1, -1, -1, ShortString::MaxLength, kLengths, kPatterns};

// A linear walk over at most 255 + 255 characters takes microseconds even instrumented; a walk that
// backtracks, or rescans the token for each pattern character, takes far longer on the inputs the fuzzer
// grows for it. The time is the least of a few tries, so that being descheduled once is no finding.
constexpr auto kTimeLimit = std::chrono::microseconds(400);
constexpr int kTries = 5;

Clock::duration LeastTime(TQuirn& quirn, const ShortString& token) {
  Clock::duration least = Clock::duration::max();
  for (int attempt = 0; attempt < kTries && least > kTimeLimit; ++attempt) {
    Clock::time_point start = Clock::now();
    static_cast<void>(quirn.MatchPattern(token));
    least = std::min(least, Clock::now() - start);
  }
  return least;
}

// The bracket class at the front of the pattern, from "[" to its first "]", through MatchCharClass.
void CheckLeadingClass(const ShortString& pattern, const ShortString& token) {
  std::string_view text = pattern.view();
  std::size_t close = text.find(']', 1);
  if (text.empty() || text[0] != '[' || close == std::string_view::npos || token.empty()) return;
  ShortString classText(text.substr(0, close + 1));
  ShortString character(token.view().substr(0, 1));
  reference::Chars classChars;
  reference::Chars characterChars;
  reference::Characters(classText.view(), character.view(), ccNone, classChars, characterChars);
  bool expected = reference::MatchClass(characterChars[0], classChars);
  Check(TQuirn::MatchCharClass(character, classText) == expected, "MatchCharClass agrees with reference");
}

}  // namespace
}  // namespace quirn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quirn;
  using namespace quirn::fuzz;
  InputCursor input(data, size);
  auto convert = static_cast<TBrellconvert>(input.Byte() % 3);
  input.ExpandRepeats(ShortString::MaxLength, kExpandedBudget);
  ShortString pattern(input.Field());
  ShortString token(input.Rest());

  static TQuirn quirn;  // MatchPattern reads only Pattern and ConvertCase
  quirn.Pattern = pattern;
  quirn.ConvertCase = convert;
  bool expected = reference::MatchPattern(pattern.view(), token.view(), convert);
  Check(quirn.MatchPattern(token) == expected, "MatchPattern agrees with reference");
  Check(quirn.MatchPattern(token) == expected, "MatchPattern gives the same answer twice");
  CheckLeadingClass(pattern, token);
  Check(LeastTime(quirn, token) <= kTimeLimit, "MatchPattern takes linear time");
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  return quirn::fuzz::DenseMutator(quirn::fuzz::kShape, seed).Mutate(data, size, maxSize);
}
