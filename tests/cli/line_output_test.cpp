// AppendTokenLine against the component's BuildOutputLine on random hostile lines, with every kind of frame:
// no embrace, embrace, separators empty, short, past the fixed-size word and long enough to be cut.
#include "cli/line_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
};
void PrintTo(const TFrameCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

class CliTokenLine : public testing::TestWithParam<TFrameCase> {};

TEST_P(CliTokenLine, EqualsBuildOutputLineEndedByLf) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<std::size_t> tokenLength(0, 300);
  std::uniform_int_distribution<int> tokenCount(0, 10);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  quirn::TQuirn q;
  q.FS = ";";
  q.OutputEmbraceChars = GetParam().embrace;
  q.OutputSeparator = GetParam().separator;
  const quirn::cli::TLineFrame frame = quirn::cli::LineFrameOf(q);
  for (int i = 0; i < 2000; ++i) {
    std::string line;
    for (int t = tokenCount(rng); t > 0; --t)
      line += quirn::testing_support::HostileText(rng, tokenLength(rng) % (i % 3 == 0 ? 301 : 20), ";") + ";";
    q.SetLineText(line);
    q.Action = 0;
    q.Execute();
    quirn::cli::TOutputBuffer out(devNull, 1 << 16);
    quirn::cli::AppendTokenLine(out, q, frame);
    std::string expected;
    if (q.TokenCount() > 0) {
      q.BuildOutputLine();
      expected = std::string(q.OutputLine()) + "\n";
    }
    ASSERT_EQ(out.View(), expected) << "line " << i;
  }
  close(devNull);
}

INSTANTIATE_TEST_SUITE_P(Frames, CliTokenLine,
                         testing::Values(TFrameCase{"Default", "", ","}, TFrameCase{"Embraced", "[]", ", "},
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
