// SPDX-License-Identifier: MIT
// AppendTokenLine against the tokens joined by hand on random hostile lines, with every kind of frame: no
// embrace, embrace, separators empty, short, past the fixed-size word and long enough to be cut; with
// quoted runs grouped or not. The scanned component never has its tokens read, so its lines are only
// counted and joined straight from their text wherever that can be done; a second one reads them.
#include "cli/line_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>

#include "cli/output_buffer.h"
#include "component/quirn.h"
#include "tests/cli/hostile_text.h"

namespace {

struct TFrameCase {
  const char* name;
  std::string embrace;
  std::string separator;
  bool matchQuotes = false;
};
void PrintTo(const TFrameCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

// The tokens of the component joined as an output line: each element (opening, token, closing and the
// separator after all but the last) cut to 255 characters; then LF.
std::string JoinedByHand(const quirn::TQuirn& quirn) {
  const std::string& embrace = quirn.OutputEmbraceChars.str();
  std::string line;
  for (std::int16_t i = 0; i < quirn.TokenCount(); ++i) {
    std::string element = quirn.GetToken(i).str();
    if (embrace.size() >= 2) element = embrace[0] + element + embrace[1];
    if (i + 1 < quirn.TokenCount()) element += quirn.OutputSeparator.str();
    line += element.substr(0, 255);
  }
  return quirn.TokenCount() > 0 ? line + "\n" : "";
}

// Tokens separated by runs of one to three separators, with runs before and after them at times.
std::string RandomLine(std::mt19937& rng, int round) {
  std::uniform_int_distribution<std::size_t> tokenLength(0, 300);
  std::uniform_int_distribution<int> tokenCount(0, 10);
  std::uniform_int_distribution<std::size_t> runLength(1, 3);
  std::string line = round % 4 == 0 ? std::string(runLength(rng), ';') : "";
  for (int t = tokenCount(rng); t > 0; --t) {
    line += quirn::testing_support::HostileText(rng, tokenLength(rng) % (round % 3 == 0 ? 301 : 20), ";");
    line += std::string(runLength(rng), ';');
  }
  if (round % 5 == 0 && !line.empty()) line.pop_back();
  return line;
}

class CliTokenLine : public testing::TestWithParam<TFrameCase> {};

TEST_P(CliTokenLine, EqualsTheTokensJoinedEndedByLf) {
  std::mt19937 rng(77);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  quirn::TQuirn scanned, reference;
  for (quirn::TQuirn* q : {&scanned, &reference}) {
    q->FS = ";";
    q->MatchQuotes = GetParam().matchQuotes;
    q->OutputEmbraceChars = GetParam().embrace;
    q->OutputSeparator = GetParam().separator;
    q->Action = 0;
  }
  for (int i = 0; i < 3000; ++i) {
    std::string line = RandomLine(rng, i);
    for (quirn::TQuirn* q : {&scanned, &reference}) {
      q->SetLineText(line);
      q->Execute();
    }
    quirn::cli::TOutputBuffer out(devNull, 1 << 16);
    quirn::cli::AppendTokenLine(out, scanned);
    ASSERT_EQ(out.View(), JoinedByHand(reference)) << "line " << i << " [" << line << "]";
    ASSERT_EQ(scanned.InQuote(), reference.InQuote()) << "line " << i;
  }
  close(devNull);
}

INSTANTIATE_TEST_SUITE_P(Frames, CliTokenLine,
                         testing::Values(TFrameCase{"Default", "", ","}, TFrameCase{"Embraced", "[]", ", "},
                                         TFrameCase{"QuotesGrouped", "", ",", true},
                                         TFrameCase{"QuotesGroupedNoSeparator", "", "", true},
                                         TFrameCase{"OneEmbraceCharIsNone", "<", ";"},
                                         TFrameCase{"ThreeEmbraceChars", "\"'x", "|"},
                                         TFrameCase{"EmptySeparator", "()", ""},
                                         TFrameCase{"SixteenCharSeparator", "", "0123456789abcdef"},
                                         TFrameCase{"SeventeenCharSeparator", "{}", "0123456789abcdefg"},
                                         TFrameCase{"LongestSeparator", "[]", std::string(255, '-')}),
                         [](const testing::TestParamInfo<TFrameCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

}  // namespace
