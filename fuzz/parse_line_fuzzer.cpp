// SPDX-License-Identifier: MIT
// Fuzz target: ParseLine, with its settings from the front of the input, against the plain reading of
// tests/support and for its invariants, on every line of the rest of the input (one line per line feed,
// the quote state carried from line to line).
//
// Input: a switch byte (1 MatchQuotes, 2 FilterQuotes, 4 and 8 ConvertCase, 16 start inside a quote,
// 32 a second component counts lines without reading their tokens), a byte that picks which of the
// second component's lines are read after all, FS, QuoteChars, then the lines. Repeat codes in all but
// the first two bytes (fuzz/fuzz_input.h) fill lines to the line buffer's bound and past it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "component/quirn.h"
#include "fuzz/dense_mutator.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/tokenizer_reference.h"

namespace quirn::fuzz {
namespace {

// Enough for a few full lines; each costs a reference tokenizing of its own.
constexpr std::size_t kExpandedBudget = 64 * 1024;
constexpr std::size_t kLengths[] = {64, 255, 256, 4096, 8128, TQuirn::LineSize, 2 * TQuirn::LineSize};
constexpr std::string_view kPatterns[] = {"x\n", "\n", std::string_view("x\0", 2), "\t", "x,"};
constexpr DenseShape kShape{2, 0, 1, TQuirn::LineSize, kLengths, kPatterns};

struct Settings {
  bool matchQuotes = false;
  bool filterQuotes = false;
  TBrellconvert convert = ccNone;
  bool startInQuote = false;
  bool countOnly = false;
  std::uint8_t readMask = 0;
  ShortString fs;
  ShortString quotes;
};

void Apply(const Settings& settings, TQuirn& quirn) {
  quirn.MatchQuotes = settings.matchQuotes;
  quirn.FilterQuotes = settings.filterQuotes;
  quirn.ConvertCase = settings.convert;
  quirn.FS = settings.fs;
  quirn.QuoteChars = settings.quotes;
}

// Leaves the component inside a quoted run, by parsing a line that opens one, then restores the settings.
void EnterQuote(const Settings& settings, TQuirn& quirn) {
  quirn.MatchQuotes = true;
  quirn.QuoteChars = "\"";
  quirn.FS = " ";
  quirn.ConvertCase = ccNone;
  quirn.SetLineText("\"");
  quirn.ParseLine();
  Check(quirn.InQuote(), "a line with one quote character leaves a quoted run open");
  Apply(settings, quirn);
}

std::vector<std::string> TokensOf(const TQuirn& quirn) {
  const TStringList& list = quirn.TokenList();
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < list.Count(); ++i)
    tokens.emplace_back(list.Get(i));
  return tokens;
}

void CheckInvariants(const TQuirn& quirn, const std::vector<std::string>& tokens) {
  Check(static_cast<std::size_t>(quirn.TokenCount()) == tokens.size(), "TokenCount equals the list's count");
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Check(!tokens[i].empty(), "no token is empty");
    Check(tokens[i].size() <= ShortString::MaxLength, "no token is longer than 255");
    Check(quirn.GetToken(static_cast<std::int16_t>(i)).view() == tokens[i],
          "GetToken gives the list's token");
  }
  Check(quirn.GetToken(quirn.TokenCount()).empty(), "GetToken past the end is empty");
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The line as ParseLine left it in LineText: converted in place, and always ASCII-converted when ASCII.
std::string ConvertedLine(const TQuirn& quirn, std::string_view line, TBrellconvert convert) {
  std::string converted(quirn.LineText);
  std::string_view text = line.substr(0, std::min(line.size(), TQuirn::LineSize));
  text = text.substr(0, text.find('\0'));
  if (convert == ccNone) Check(converted == text, "without conversion LineText is left as it was");
  if (IsAscii(text)) {
    std::string ascii(text);
    for (char& c : ascii) {
      if (convert == ccUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (convert == ccLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    Check(converted == ascii, "an ASCII line converts its ASCII letters only");
  }
  return converted;
}

}  // namespace
}  // namespace quirn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quirn;
  using namespace quirn::fuzz;
  InputCursor input(data, size);
  Settings settings;
  std::uint8_t switches = input.Byte();
  settings.matchQuotes = (switches & 1) != 0;
  settings.filterQuotes = (switches & 2) != 0;
  settings.convert = static_cast<TBrellconvert>((switches >> 2 & 3) % 3);
  settings.startInQuote = (switches & 16) != 0;
  settings.countOnly = (switches & 32) != 0;
  settings.readMask = input.Byte();
  input.ExpandRepeats(TQuirn::LineSize, kExpandedBudget);
  settings.fs = input.Field();
  settings.quotes = input.Field();

  TQuirn quirn;
  TQuirn twin;  // parses the same lines, and reads their tokens only as readMask says
  Apply(settings, quirn);
  Apply(settings, twin);
  if (settings.startInQuote) {
    EnterQuote(settings, quirn);
    EnterQuote(settings, twin);
  }
  for (unsigned lineIndex = 0; !input.Empty(); ++lineIndex) {
    std::string_view line = input.Field();
    bool startsInQuote = quirn.InQuote();
    quirn.SetLineText(line);
    quirn.ParseLine();
    std::string converted = ConvertedLine(quirn, line, settings.convert);
    reference::TokenizeResult expected =
        reference::Tokenize(converted, settings.fs.view(), settings.quotes.view(), settings.matchQuotes,
                            settings.filterQuotes, startsInQuote);
    // The count and quote state are read before the tokens, so a counted line is split only now.
    Check(static_cast<std::size_t>(quirn.TokenCount()) == expected.tokens.size(),
          "count agrees with reference");
    Check(quirn.InQuote() == expected.inQuote, "quote state agrees with reference");
    std::vector<std::string> tokens = TokensOf(quirn);
    Check(tokens == expected.tokens, "tokens agree with reference");
    CheckInvariants(quirn, tokens);

    if (quirn.InQuote() == startsInQuote) {  // the same line again from the same state
      quirn.SetLineText(line);
      quirn.ParseLine();
      Check(TokensOf(quirn) == tokens, "the same line twice gives the same tokens");
    }

    if (!settings.countOnly) continue;
    twin.SetLineText(line);
    twin.ParseLine();
    Check(twin.TokenCount() == quirn.TokenCount(), "tokens counted and tokens split agree");
    Check(twin.InQuote() == expected.inQuote, "counting leaves the quote state that splitting does");
    if ((settings.readMask >> (lineIndex % 8) & 1) != 0) {
      std::vector<std::string> twinTokens = TokensOf(twin);
      Check(twinTokens == tokens, "a counted line split later gives the same tokens");
      CheckInvariants(twin, twinTokens);
    }
  }
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  return quirn::fuzz::DenseMutator(quirn::fuzz::kShape, seed).Mutate(data, size, maxSize);
}
