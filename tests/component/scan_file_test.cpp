// SPDX-License-Identifier: MIT
// The file scan behind Action 1 and 3, end to end: line range, input line rules, progress, events, errors
// and the output file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "platform/text_file.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

using testing_support::ExpectInOutError;
using testing_support::ReadBytes;
using testing_support::TemporaryDirectory;

namespace fs = std::filesystem;

// Distinct letters, so that a wrongly cut or shifted line does not compare equal by accident.
std::string Letters(std::size_t count) {
  std::string text(count, ' ');
  for (std::size_t i = 0; i < count; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

std::string Repeat(const std::string& part, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += part;
  return text;
}

std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

fs::path ProgramDirectory() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// Removes a file that a test places outside its temporary directory, however the test ends.
class RemoveAtExit {
 public:
  explicit RemoveAtExit(fs::path path) : path_(std::move(path)) {}
  ~RemoveAtExit() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  RemoveAtExit(const RemoveAtExit&) = delete;
  RemoveAtExit& operator=(const RemoveAtExit&) = delete;

 private:
  fs::path path_;
};

std::string ErrorEvent(int number, const std::string& text) {
  // The number and text passed to the handler, then Errnum and Errtext as the handler reads them.
  return "Error " + std::to_string(number) + " " + text + " (" + std::to_string(number) + " " + text + ")";
}

// Records the component's events in order, each with the state that its handler sees.
class EventLog {
 public:
  explicit EventLog(TQuirn& quirn) {
    quirn.OnBegin = [this] { events.push_back("Begin"); };
    quirn.OnEnd = [this] { events.push_back("End"); };
    quirn.OnScan = [this, &quirn] {
      events.push_back("Scan " + std::to_string(quirn.LineNumber()) + " " + quirn.LineText);
    };
    quirn.OnPatternMatched = [this, &quirn] {
      events.push_back("Match " + std::to_string(quirn.LineNumber()) + " " + std::string(quirn.OutputLine()));
    };
    quirn.OnError = [this, &quirn](std::int16_t number, ShortString text) {
      events.push_back("Error " + std::to_string(number) + " " + text.str() + " (" +
                       std::to_string(quirn.Errnum()) + " " + quirn.Errtext().str() + ")");
      lineNumberInError = quirn.LineNumber();
      descriptorsInError = OpenDescriptorCount();
    };
  }

  std::vector<std::string> events;
  std::int32_t lineNumberInError = -1;
  std::size_t descriptorsInError = 0;
};

// Line n of a numbered input is "wNN x"; it yields the tokens wNN and x.
std::string NumberedLine(int number) {
  return (number < 10 ? "w0" : "w") + std::to_string(number) + " x";
}

std::string NumberedLines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n)
    text += NumberedLine(n) + "\r\n";
  return text;
}

std::string ScanEvent(int number) {
  return "Scan " + std::to_string(number) + " " + NumberedLine(number);
}

class ScanTest : public testing::Test {
 protected:
  // Writes the input file and points the component at it for a plain scan.
  std::string Input(const std::string& bytes) {
    std::string path = dir_.Write("in.txt", bytes);
    quirn_.Filename = path;
    quirn_.Action = 1;
    return path;
  }

  TemporaryDirectory dir_;
  TQuirn quirn_;
  EventLog log_{quirn_};
};

template <typename Row>
std::string RowName(const testing::TestParamInfo<Row>& row) {
  return row.param.name;
}

// --- StartLine and EndLine on a file of ten lines of 7 bytes each, so each line read is 10 percent ---

struct RangeCase {
  const char* name;
  std::int32_t startLine;
  std::int32_t endLine;
  int firstScanned;
  int lastScanned;  // less than firstScanned when no line is scanned
  std::int32_t startLineAfter;
  std::int32_t endLineAfter;
  int linesRead;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const RangeCase& row, std::ostream* os) {
  *os << row.name;
}

const RangeCase kRangeCases[] = {
    {"StartZeroBecomesOne", 0, 0, 1, 10, 1, 0, 10},
    {"FirstThreeOfTen", 1, 3, 1, 3, 1, 3, 4},
    {"EndEqualsStart", 4, 4, 4, 4, 4, 4, 5},
    {"EndBeforeStartRaisedToStart", 8, 5, 8, 8, 8, 8, 9},
    {"ZeroAndMinusOneBothOne", 0, -1, 1, 1, 1, 1, 2},
    {"NegativeStartSkipsNothing", -5, 0, 1, 10, -5, 0, 10},
    {"NegativeStartAndEndScanNothing", -5, -2, 1, 0, -5, -2, 1},
    {"StartAtLastLine", 10, 0, 10, 10, 10, 0, 10},
    {"EndPastTheFile", 9, 20, 9, 10, 9, 20, 10},
};

class ScanLineRangeTest : public ScanTest, public testing::WithParamInterface<RangeCase> {};

TEST_P(ScanLineRangeTest, ScansTheSelectedLinesOnly) {
  const RangeCase& row = GetParam();
  Input(NumberedLines(10));
  quirn_.OutputFile = dir_.File("out.txt");
  quirn_.StartLine = row.startLine;
  quirn_.EndLine = row.endLine;

  quirn_.Execute();

  std::vector<std::string> expected = {"Begin"};
  std::string output;
  for (int n = row.firstScanned; n <= row.lastScanned; ++n) {
    expected.push_back(ScanEvent(n));
    output += NumberedLine(n).replace(3, 1, ",") + "\r\n";
  }
  expected.push_back("End");
  EXPECT_EQ(log_.events, expected);
  EXPECT_EQ(ReadBytes(dir_.File("out.txt")), output);
  EXPECT_EQ(quirn_.StartLine, row.startLineAfter);
  EXPECT_EQ(quirn_.EndLine, row.endLineAfter);
  EXPECT_EQ(quirn_.LineNumber(), 0);
  EXPECT_EQ(quirn_.PercentDone(), row.linesRead * 10);  // the line that ends the scan is counted too
  EXPECT_EQ(quirn_.Errnum(), 0);
}

INSTANTIATE_TEST_SUITE_P(ScanFile, ScanLineRangeTest, testing::ValuesIn(kRangeCases), RowName<RangeCase>);

// --- Line rules as the scan sees them: each scanned line's text, token count and progress ---

struct SeenLine {
  std::string text;
  std::int16_t tokenCount;
  std::int32_t percentDone;
  friend bool operator==(const SeenLine&, const SeenLine&) = default;
  friend std::ostream& operator<<(std::ostream& out, const SeenLine& line) {
    return out << "{" << line.text.size() << " chars \"" << line.text.substr(0, 20) << "\", "
               << line.tokenCount << " tokens, " << line.percentDone << "%}";
  }
};

struct LineCase {
  std::string name;
  std::string bytes;
  std::vector<SeenLine> lines;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const LineCase& row, std::ostream* os) {
  *os << row.name;
}

std::vector<LineCase> LineCases() {
  return {
      {"CarriageReturnAlone", "a b\rc\r", {{"a b", 2, 83}, {"c", 1, 133}}},
      {"CarriageReturnLineFeed", "ab\r\ncd\r\n", {{"ab", 1, 50}, {"cd", 1, 100}}},
      {"LineFeedAlone", "ab\ncd\nef\n", {{"ab", 1, 44}, {"cd", 1, 88}, {"ef", 1, 133}}},
      {"LineFeedCarriageReturnIsTwoLineEnds", "a\n\rb\n", {{"a", 1, 60}, {"", 0, 100}, {"b", 1, 160}}},
      {"MixedLineEnds", "a\r\nb\rc\nd", {{"a", 1, 37}, {"b", 1, 75}, {"c", 1, 112}, {"d", 1, 150}}},
      {"LineFeedFileWithoutFinalLineEnd", "ab\ncd", {{"ab", 1, 80}, {"cd", 1, 160}}},
      {"LineFeedRightAfterLine8192", Letters(8192) + "\nz\n", {{Letters(8192), 1, 99}, {"z", 1, 100}}},
      {"CtrlZEndsTheText",
       "ab\r\ncd\x1A"
       "ef\r\ngh\r\n",
       {{"ab", 1, 26}, {"cd", 1, 53}}},
      {"NulCutsTextAndCount", std::string("ab\0cd ef\r\nxy\r\n", 14), {{"ab", 1, 28}, {"xy", 1, 57}}},
      {"EmptyLineCounted", "a\r\n\r\nb\r\n", {{"a", 1, 37}, {"", 0, 62}, {"b", 1, 100}}},
      {"NoFinalLineEnd", "ab\r\ncd", {{"ab", 1, 66}, {"cd", 1, 133}}},
      {"ThreeCharactersNoLineEnd", "abc", {{"abc", 1, 166}}},
      {"LineOf8192Kept", Letters(8192) + "\r\n", {{Letters(8192), 1, 100}}},
      {"LineOf8193Cut", Letters(8193) + "\r\n", {{Letters(8192), 1, 99}}},
      {"RestOfLongLineSkipped", Letters(10000) + "\r\nz\r\n", {{Letters(8192), 1, 81}, {"z", 1, 81}}},
      {"RestOfLongLineSkippedToLineFeed", Letters(10000) + "\nz\n", {{Letters(8192), 1, 81}, {"z", 1, 81}}},
  };
}

// Each file is scanned twice: with handlers that read only the count (the lines are counted, not split)
// and with handlers that read the tokens too (every line is split).
class ScanLineRulesTest : public ScanTest, public testing::WithParamInterface<std::tuple<LineCase, bool>> {};

TEST_P(ScanLineRulesTest, ReadsLinesAndCountsProgress) {
  const auto& [row, readTokens] = GetParam();
  Input(row.bytes);
  std::vector<SeenLine> seen;
  std::vector<std::int32_t> lineNumbers;
  std::vector<std::string> tokens;
  quirn_.OnScan = [&] {
    seen.push_back({quirn_.LineText, quirn_.TokenCount(), quirn_.PercentDone()});
    lineNumbers.push_back(quirn_.LineNumber());
    if (readTokens)
      for (std::int16_t i = 0; i < quirn_.TokenCount(); ++i)
        tokens.push_back(quirn_.GetToken(i).str());
  };

  quirn_.Execute();

  EXPECT_EQ(seen, row.lines);
  std::vector<std::int32_t> counted;
  for (std::size_t n = 1; n <= row.lines.size(); ++n)
    counted.push_back(static_cast<std::int32_t>(n));
  EXPECT_EQ(lineNumbers, counted);
  EXPECT_EQ(log_.events, (std::vector<std::string>{"Begin", "End"}));
  if (readTokens) {
    std::size_t expectedTokens = 0;
    for (const SeenLine& line : row.lines)
      expectedTokens += static_cast<std::size_t>(line.tokenCount);
    EXPECT_EQ(tokens.size(), expectedTokens);
  }
}

INSTANTIATE_TEST_SUITE_P(ScanFile, ScanLineRulesTest,
                         testing::Combine(testing::ValuesIn(LineCases()), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<LineCase, bool>>& row) {
                           return std::get<0>(row.param).name + (std::get<1>(row.param) ? "TokensRead" : "");
                         });

// Lines of many lengths, so that the percentage moves by 0, 1 or several points from line to line.
TEST_F(ScanTest, PercentDoneIsExactAfterEveryLine) {
  std::string text;
  for (int i = 0; i < 700; ++i)
    text += std::string(static_cast<std::size_t>(i * 7 % 23), 'x') + "\r\n";
  Input(text);
  const auto size = static_cast<std::int64_t>(text.size());
  std::int64_t bytesRead = 0;
  int mismatches = 0;
  quirn_.OnScan = [&] {
    bytesRead += static_cast<std::int64_t>(std::strlen(quirn_.LineText)) + 2;
    mismatches += quirn_.PercentDone() != bytesRead * 100 / size;
  };
  quirn_.Execute();
  EXPECT_EQ(bytesRead, size);
  EXPECT_EQ(mismatches, 0);
}

TEST_F(ScanTest, PercentDoneIsTruePercentagePastThirtyTwoBits) {
  // 4000 lines of 8193 bytes: past 3000 lines, bytes read times 100 no longer fits in 32 bits.
  constexpr int kLines = 4000;
  std::string path = dir_.File("big.txt");
  {
    std::ofstream out(path, std::ios::binary);
    std::string line = std::string(8191, 'x') + "\r\n";
    for (int i = 0; i < kLines; ++i)
      out << line;
  }
  quirn_.Filename = path;
  quirn_.Action = 1;
  for (int percent : {50, 75, 100}) {
    quirn_.StartLine = kLines / 100 * percent;
    quirn_.EndLine = quirn_.StartLine;
    std::int32_t seen = -1;
    quirn_.OnScan = [&] { seen = quirn_.PercentDone(); };
    quirn_.Execute();
    EXPECT_EQ(seen, percent) << "at line " << quirn_.StartLine;
  }
}

// --- Errors ---

TEST_F(ScanTest, MissingInputIsErrorOneAndCreatesNoOutput) {
  std::string bare = "quirn-scan-missing-" + std::to_string(::getpid()) + ".txt";
  RemoveAtExit guard(ProgramDirectory() / bare);
  quirn_.Filename = dir_.File("absent.txt");
  quirn_.Action = 1;
  quirn_.OutputFile = bare;
  quirn_.OutputOverwrite = true;

  quirn_.Execute();

  EXPECT_EQ(log_.events, (std::vector<std::string>{ErrorEvent(1, "File Does not exist")}));
  EXPECT_FALSE(fs::exists(ProgramDirectory() / bare));
  EXPECT_EQ(quirn_.OutputFile.str(), bare);
  EXPECT_EQ(quirn_.Errnum(), 0);
  EXPECT_TRUE(quirn_.Errtext().empty());
  EXPECT_EQ(quirn_.LineNumber(), 0);
}

struct ShortInputCase {
  const char* name;
  int lines;
  std::int32_t startLine;
  std::int32_t lineNumberInError;  // lines counted before the read after which the input was at its end
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const ShortInputCase& row, std::ostream* os) {
  *os << row.name;
}

const ShortInputCase kShortInputCases[] = {
    {"ThreeLinesStartFour", 3, 4, 2},
    {"TwoLinesStartFive", 2, 5, 1},
    {"EmptyFileStartTwo", 0, 2, 0},
};

class ScanShortInputTest : public ScanTest, public testing::WithParamInterface<ShortInputCase> {};

TEST_P(ScanShortInputTest, IsErrorTwoWithEmptyOutput) {
  const ShortInputCase& row = GetParam();
  Input(NumberedLines(row.lines));
  quirn_.OutputFile = dir_.File("out.txt");
  quirn_.StartLine = row.startLine;
  std::size_t descriptors = OpenDescriptorCount();

  quirn_.Execute();

  EXPECT_EQ(log_.events, (std::vector<std::string>{ErrorEvent(2, "Invalid Starting Line Number")}));
  EXPECT_EQ(log_.lineNumberInError, row.lineNumberInError);
  EXPECT_EQ(log_.descriptorsInError, descriptors + 2);  // input and output are open while it is reported
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(ReadBytes(dir_.File("out.txt")), "");
  EXPECT_EQ(quirn_.LineNumber(), 0);
  EXPECT_EQ(quirn_.Errnum(), 0);
  EXPECT_TRUE(quirn_.Errtext().empty());
}

INSTANTIATE_TEST_SUITE_P(ScanFile, ScanShortInputTest, testing::ValuesIn(kShortInputCases),
                         RowName<ShortInputCase>);

// /proc/self/mem exists, reports size 0 and fails its first read (address 0 is unmapped) with EIO.
TEST_F(ScanTest, FailedLineReadIsErrorThree) {
  quirn_.Filename = "/proc/self/mem";
  quirn_.Action = 1;
  quirn_.StartLine = 2;  // the first read of the file is the read of a line to skip
  quirn_.OutputFile = dir_.File("out.txt");
  std::size_t descriptors = OpenDescriptorCount();

  quirn_.Execute();

  EXPECT_EQ(log_.events, (std::vector<std::string>{ErrorEvent(3, "File I/O Error")}));
  EXPECT_EQ(log_.descriptorsInError, descriptors + 2);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(ReadBytes(dir_.File("out.txt")), "");
  EXPECT_EQ(quirn_.LineNumber(), 0);
  EXPECT_EQ(quirn_.Errnum(), 0);
  EXPECT_TRUE(quirn_.Errtext().empty());
}

// Without lines to skip, the first read is the at-end test, which is not a guarded line read.
TEST_F(ScanTest, FailedEndTestLeavesExecute) {
  quirn_.Filename = "/proc/self/mem";
  quirn_.Action = 1;
  std::size_t descriptors = OpenDescriptorCount();

  ExpectInOutError([&] { quirn_.Execute(); }, EIO, "cannot read /proc/self/mem");

  EXPECT_EQ(log_.events, (std::vector<std::string>{"Begin"}));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(ScanTest, FailedOutputWriteLeavesExecuteWithFilesClosed) {
  Input(NumberedLines(2));
  quirn_.OutputFile = "/dev/full";
  quirn_.OutputOverwrite = true;
  std::size_t descriptors = OpenDescriptorCount();

  ExpectInOutError([&] { quirn_.Execute(); }, ENOSPC, "cannot write /dev/full");

  EXPECT_EQ(log_.events, (std::vector<std::string>{"Begin", ScanEvent(1), ScanEvent(2)}));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(quirn_.LineNumber(), 2);  // the scan stopped before resetting it
}

enum class OutputAlias { SamePath, HardLink, SymbolicLink };

struct AliasCase {
  const char* name;
  OutputAlias alias;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const AliasCase& row, std::ostream* os) {
  *os << row.name;
}

const AliasCase kAliasCases[] = {
    {"SamePath", OutputAlias::SamePath},
    {"HardLink", OutputAlias::HardLink},
    {"SymbolicLink", OutputAlias::SymbolicLink},
};

class ScanInputAsOutputTest : public ScanTest, public testing::WithParamInterface<AliasCase> {};

TEST_P(ScanInputAsOutputTest, IsRefusedAndInputKept) {
  std::string input = Input(NumberedLines(3));
  std::string output = dir_.File("alias.txt");
  switch (GetParam().alias) {
    case OutputAlias::SamePath:
      output = input;
      break;
    case OutputAlias::HardLink:
      fs::create_hard_link(input, output);
      break;
    case OutputAlias::SymbolicLink:
      fs::create_symlink(input, output);
      break;
  }
  quirn_.OutputFile = output;
  quirn_.OutputOverwrite = true;
  std::size_t descriptors = OpenDescriptorCount();

  ExpectInOutError([&] { quirn_.Execute(); }, EINVAL, "cannot create " + output + ": it is the input file");

  EXPECT_TRUE(log_.events.empty());
  EXPECT_EQ(ReadBytes(input), NumberedLines(3));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(ScanFile, ScanInputAsOutputTest, testing::ValuesIn(kAliasCases), RowName<AliasCase>);

// --- Events and run state ---

TEST_F(ScanTest, PatternMatchesComeBeforeTheLineIsCountedWrittenAndReported) {
  Input("apple bob avocado\r\ncat\r\nant\r\n");
  quirn_.OutputFile = dir_.File("out.txt");
  quirn_.Pattern = "a*";
  quirn_.Action = 3;

  quirn_.Execute();

  // A match sees the previous line's number and output line; the scanned line follows.
  EXPECT_EQ(log_.events,
            (std::vector<std::string>{"Begin", "Match 0 ", "Match 0 ", "Scan 1 apple bob avocado",
                                      "Scan 2 cat", "Match 2 cat", "Scan 3 ant", "End"}));
  EXPECT_EQ(ReadBytes(dir_.File("out.txt")), "apple,bob,avocado\r\ncat\r\nant\r\n");

  log_.events.clear();
  quirn_.Action = 1;
  quirn_.Execute();
  EXPECT_EQ(log_.events, (std::vector<std::string>{"Begin", "Scan 1 apple bob avocado", "Scan 2 cat",
                                                   "Scan 3 ant", "End"}));
}

TEST_F(ScanTest, PatternChangedByAMatchHandlerAppliesToTheNextToken) {
  Input("ab ab AB ab\r\n");
  quirn_.Action = 3;
  quirn_.Pattern = "a?";
  int matches = 0;
  quirn_.OnPatternMatched = [&] {
    ++matches;
    quirn_.Pattern = "b*";  // no token matches from here on
    quirn_.ConvertCase = ccUpper;
  };
  quirn_.Execute();
  EXPECT_EQ(matches, 1);

  matches = 0;
  quirn_.Pattern = "ab";
  quirn_.ConvertCase = ccNone;
  quirn_.OnPatternMatched = [&] {
    ++matches;
    quirn_.ConvertCase = ccLower;  // from the next token on, AB matches too
  };
  quirn_.Execute();
  EXPECT_EQ(matches, 4);
}

// Each match as the handler sees it: the line, the tokens it reads and their count.
std::string MatchSeen(TQuirn& quirn) {
  std::string seen = std::to_string(quirn.LineNumber() + 1) + ":";
  for (std::int16_t i = 0; i < quirn.TokenCount(); ++i)
    seen += " " + quirn.GetToken(i).str();
  return seen;
}

TEST_F(ScanTest, MatchHandlerThatReadsTheTokensSeesTheLineItMatchesIn) {
  // Long lines and a token over 255 characters, with quoted runs carried from one line to the next.
  const std::string longWord = Repeat("ab", 150);
  Input("ab cd \"ab x\r\ny\" ab\r\n" + Repeat("zz ", 30) + "ab " + longWord + " ab\r\nno\r\nab\r\n");
  quirn_.Action = 3;
  quirn_.MatchQuotes = true;
  quirn_.QuoteChars = "\"";
  quirn_.Pattern = "a*";
  std::vector<std::string> seen;
  bool readTokens = false;
  quirn_.OnPatternMatched = [&] {
    if (readTokens)
      seen.push_back(MatchSeen(quirn_));
    else
      seen.push_back(std::to_string(quirn_.LineNumber() + 1));
  };
  quirn_.Execute();
  const std::vector<std::string> unread = seen;
  EXPECT_EQ(unread, (std::vector<std::string>{"1", "2", "3", "3", "3", "5"}));

  seen.clear();
  readTokens = true;
  quirn_.Execute();
  const std::string third = "3:" + Repeat(" zz", 30) + " ab " + longWord.substr(0, 255) + " ab";
  EXPECT_EQ(seen, (std::vector<std::string>{"1: ab cd \"ab x", "2: y\" ab", third, third, third, "5: ab"}));
}

TEST_F(ScanTest, MatchHandlerThatParsesAnotherLineGoesOnWithItsTokens) {
  Input("ab x ab y\r\nab\r\n");
  quirn_.Action = 3;
  quirn_.Pattern = "ab";
  std::vector<std::string> seen;
  bool parsed = false;
  quirn_.OnPatternMatched = [&] {
    seen.push_back(std::to_string(quirn_.TokenCount()));
    if (parsed) return;
    parsed = true;
    // From the token after the match on, the new line's tokens are matched: ab, ab and ab again.
    quirn_.SetLineText("q ab ab r ab");
    quirn_.ParseLine();
  };
  quirn_.Execute();
  EXPECT_EQ(seen, (std::vector<std::string>{"4", "5", "5", "5", "1"}));

  // A new line of fewer tokens than the match's index ends the line's matching.
  seen.clear();
  parsed = false;
  quirn_.Pattern = "y";
  quirn_.OnPatternMatched = [&] {
    seen.push_back(std::to_string(quirn_.TokenCount()));
    if (parsed) return;
    parsed = true;
    quirn_.SetLineText("y y");
    quirn_.ParseLine();
  };
  quirn_.Execute();
  EXPECT_EQ(seen, (std::vector<std::string>{"4"}));
}

TEST_F(ScanTest, ActionTwoFromOnScanEndsTheScanAndStays) {
  Input(NumberedLines(5));
  quirn_.OnScan = [this, record = quirn_.OnScan] {
    record();
    if (quirn_.LineNumber() == 2) quirn_.Action = 2;
  };

  const std::vector<std::string> stoppedAtTwo = {"Begin", ScanEvent(1), ScanEvent(2), "End"};
  quirn_.Execute();
  EXPECT_EQ(log_.events, stoppedAtTwo);
  EXPECT_EQ(quirn_.Action, 2);
  EXPECT_EQ(quirn_.PercentDone(), 40);  // no third line was read

  log_.events.clear();
  quirn_.Execute();
  EXPECT_TRUE(log_.events.empty());
  EXPECT_EQ(quirn_.LineText, NumberedLine(2));

  quirn_.Action = 1;
  quirn_.Execute();
  EXPECT_EQ(log_.events, stoppedAtTwo);
}

TEST_F(ScanTest, EmptyInputBeginsAndEnds) {
  Input("");
  quirn_.Execute();
  EXPECT_EQ(log_.events, (std::vector<std::string>{"Begin", "End"}));
  EXPECT_EQ(quirn_.LineNumber(), 0);
}

TEST_F(ScanTest, ReadOnlyInputIsScanned) {
  std::string path = Input(NumberedLines(2));
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  quirn_.Execute();
  EXPECT_EQ(log_.events, (std::vector<std::string>{"Begin", ScanEvent(1), ScanEvent(2), "End"}));
}

// A file large enough to be read ahead on a worker thread gives the same events and output, and a scan
// that ends early leaves no worker behind.
TEST_F(ScanTest, LargeInputScansAlikeAndMayEndEarly) {
  const int count = 150000;
  Input(NumberedLines(count));
  ASSERT_GE(fs::file_size(quirn_.Filename.str()), static_cast<std::uintmax_t>(TTextReader::ReadAheadMinimum));
  quirn_.OutputFile = dir_.File("out.txt");
  quirn_.Execute();
  std::vector<std::string> expected = {"Begin"};
  std::string output;
  for (int n = 1; n <= count; ++n) {
    expected.push_back(ScanEvent(n));
    output += NumberedLine(n).replace(NumberedLine(n).size() - 2, 1, ",") + "\r\n";
  }
  expected.push_back("End");
  EXPECT_EQ(log_.events, expected);
  EXPECT_EQ(ReadBytes(dir_.File("out.txt")), output);

  log_.events.clear();
  quirn_.EndLine = 3;
  quirn_.Execute();
  EXPECT_EQ(log_.events,
            (std::vector<std::string>{"Begin", ScanEvent(1), ScanEvent(2), ScanEvent(3), "End"}));
}

// A handler that reads only the count leaves the lines' tokens unbuilt; the last line's are still there
// to read after the scan, with a quoted run open across lines as it was.
TEST_F(ScanTest, CountsReadAloneAndTheLastLineTokensAfterTheScan) {
  TQuirn quirn;
  quirn.Filename = dir_.Write("quoted.txt", "a b\r\n\"c d\r\ne\" f g\r\n\r\nh \"i j\r\n");
  quirn.Action = 1;
  quirn.MatchQuotes = true;
  quirn.FS = " ";
  std::vector<int> counts;
  quirn.OnScan = [&] { counts.push_back(quirn.TokenCount()); };
  quirn.Execute();
  EXPECT_EQ(counts, (std::vector<int>{2, 1, 3, 0, 2}));
  ASSERT_EQ(quirn.TokenList().Count(), 2u);
  EXPECT_EQ(quirn.TokenList().Get(0), "h");
  EXPECT_EQ(quirn.TokenList().Get(1), "\"i j");
}

// --- The output file ---

TEST_F(ScanTest, BareOutputNameIsPlacedInProgramDirectory) {
  std::string bare = "quirn-scan-out-" + std::to_string(::getpid()) + ".txt";
  std::string completed = (ProgramDirectory() / bare).string();
  RemoveAtExit guard(completed);
  Input("a b\r\n");
  quirn_.OutputFile = bare;

  quirn_.Execute();

  EXPECT_EQ(quirn_.OutputFile.str(), completed);
  EXPECT_EQ(ReadBytes(completed), "a,b\r\n");
}

struct ExistingOutputCase {
  const char* name;
  bool overwrite;
  bool rewritten;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const ExistingOutputCase& row, std::ostream* os) {
  *os << row.name;
}

const ExistingOutputCase kExistingOutputCases[] = {
    {"KeptWithoutOverwrite", false, false},
    {"RewrittenWithOverwrite", true, true},
};

class ScanExistingOutputTest : public ScanTest, public testing::WithParamInterface<ExistingOutputCase> {};

TEST_P(ScanExistingOutputTest, ScanRunsEitherWay) {
  const std::string previous = "an older and much longer output\r\n";
  std::string output = dir_.Write("out.txt", previous);
  Input("a b\r\n");
  quirn_.OutputFile = output;
  quirn_.OutputOverwrite = GetParam().overwrite;

  quirn_.Execute();

  EXPECT_EQ(log_.events, (std::vector<std::string>{"Begin", "Scan 1 a b", "End"}));
  EXPECT_EQ(ReadBytes(output), GetParam().rewritten ? "a,b\r\n" : previous);
}

INSTANTIATE_TEST_SUITE_P(ScanFile, ScanExistingOutputTest, testing::ValuesIn(kExistingOutputCases),
                         RowName<ExistingOutputCase>);

struct OutputCase {
  std::string name;
  std::string embrace;
  std::string separator;
  std::string input;
  std::string output;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const OutputCase& row, std::ostream* os) {
  *os << row.name;
}

std::vector<OutputCase> OutputCases() {
  return {
      {"BracketsAndSemicolon", "[]", ";", "alpha beta\r\n", "[alpha];[beta]\r\n"},
      {"OneEmbraceCharIsNoEmbrace", "*", ",", "a b\r\n", "a,b\r\n"},
      {"ThreeEmbraceCharsUseFirstTwo", "<>!", ",", "a b\r\n", "<a>,<b>\r\n"},
      {"EmptySeparator", "", "", "a b c\r\n", "abc\r\n"},
      // The element is cut to 255 characters: no room is left for the closing character and separator.
      {"TokenOf255WithEmbrace", "[]", ",", Letters(255) + " z\r\n", "[" + Letters(254) + "[z]\r\n"},
      {"LinesWithoutTokensLeaveNoLine", "", ",", "a b\r\n \t \r\n\r\nc\r\n", "a,b\r\nc\r\n"},
      {"LineLongerThan8192WrittenWhole", "[]", ", ", Repeat("a ", 4096) + "\r\n",
       Repeat("[a], ", 4095) + "[a]\r\n"},
      // Every element takes the 255 characters it keeps: the line fills the room of 255 per token.
      {"EveryElementFillsItsRoom", "[]", ",", Repeat(Letters(300) + " ", 27) + "\r\n",
       Repeat("[" + Letters(254), 27) + "\r\n"},
  };
}

class ScanOutputFormatTest : public ScanTest, public testing::WithParamInterface<OutputCase> {};

TEST_P(ScanOutputFormatTest, WritesTokensOfEachLine) {
  const OutputCase& row = GetParam();
  Input(row.input);
  quirn_.OutputFile = dir_.File("out.txt");
  quirn_.OutputEmbraceChars = row.embrace;
  quirn_.OutputSeparator = row.separator;

  quirn_.Execute();

  EXPECT_EQ(ReadBytes(dir_.File("out.txt")), row.output);
  std::string lastLine = row.output.substr(0, row.output.size() - 2);
  lastLine = lastLine.substr(lastLine.rfind('\n') + 1);
  EXPECT_EQ(quirn_.OutputLine(), lastLine);
}

INSTANTIATE_TEST_SUITE_P(ScanFile, ScanOutputFormatTest, testing::ValuesIn(OutputCases()),
                         RowName<OutputCase>);

}  // namespace
}  // namespace quirn
