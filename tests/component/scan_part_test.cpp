// SPDX-License-Identifier: MIT
// A file scanned in parts, one after another, each going on from where the part before it ended
// (ScanPartEnd), against the scan of the whole file: the same lines with the same state at each, the same
// matches, errors, output and counts, whether the parts are taken a block at a time or line by line; from
// the file's start or from an offset; and under a failing place on the disk, which must fail the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "tests/support/fault_injector.h"
#include "tests/support/scan_fixtures.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

using testing_support::ApplySettings;
using testing_support::FirstDifference;
using testing_support::KeepingSink;
using testing_support::LineStarts;
using testing_support::NoteErrorsAndMatches;
using testing_support::Observed;
using testing_support::RandomSettings;
using testing_support::RandomText;
using testing_support::Settings;
using testing_support::StateOf;
using testing_support::TemporaryDirectory;
using testing_support::TFaultInjector;

// Where a scan's text lies in its file, and the cuts between its parts (offsets in the text, from 0 to
// its size; a single part when there are two).
struct Cuts {
  std::int64_t origin = 0;
  std::vector<std::size_t> at;
};

// The record of a scan of the text in parts on one component: each part from the end of the one before,
// until a part ends the text. Begin and End are left out, as every part raises its own.
std::string ScanInParts(const std::string& input, const Cuts& cuts, const Settings& s, bool lineByLine) {
  Observed seen;
  TQuirn quirn;
  quirn.Filename = input;
  ApplySettings(s, quirn);
  KeepingSink sink(s.sinkCrLf);
  if (s.sink) quirn.OutputSink = &sink;
  NoteErrorsAndMatches(s, quirn, seen);
  if (lineByLine) quirn.OnScan = [&] { seen.Note("Scan " + StateOf(quirn)); };
  std::uint64_t scanned = 0, matched = 0;
  TQuirn::TScanPart part;
  part.Origin = cuts.origin;
  for (std::size_t i = 0; i + 1 < cuts.at.size(); ++i) {
    const bool last = i + 2 == cuts.at.size();
    part.Begin = cuts.origin + static_cast<std::int64_t>(cuts.at[i]);
    part.End = last ? -1 : cuts.origin + static_cast<std::int64_t>(cuts.at[i + 1]);
    quirn.ScanPart = part;
    try {
      quirn.Execute();
    } catch (const EInOutError& error) {
      seen.Note(std::string("Threw ") + error.what());
    }
    scanned += quirn.TokensScanned();
    matched += quirn.TokensMatched();
    const TQuirn::TScanPartEnd& end = quirn.ScanPartEnd();
    if (!end.ReachedEnd) break;
    part.LinesBefore = end.LineNumber;
    part.BytesReadBefore = end.BytesRead;
    part.InQuote = end.InQuote;
  }
  seen.Note("After " + StateOf(quirn) + " scanned " + std::to_string(scanned) + " matched " +
            std::to_string(matched) + " output [" + std::string(quirn.OutputLine()) + "]");
  if (s.sink) seen.Note("Sink " + sink.Kept());
  return seen.text;
}

// Cuts at about one line start in `oneIn`, and at every one that begins a block of the reader.
Cuts RandomCuts(std::mt19937& random, const std::string& text, std::int64_t origin, std::size_t oneIn) {
  Cuts cuts{origin, {0}};
  const std::vector<std::size_t> starts = LineStarts(text);
  for (std::size_t i = 1; i + 1 < starts.size(); ++i)
    if (random() % oneIn == 0 || (origin + static_cast<std::int64_t>(starts[i])) % 65536 == 0)
      cuts.at.push_back(starts[i]);
  cuts.at.push_back(text.size());
  return cuts;
}

TEST(ScanPartTest, PartsScanTheLinesOfTheWholeFileWithItsState) {
  TemporaryDirectory dir;
  std::mt19937 random(20261226);
  for (std::uint32_t round = 0; round < 120; ++round) {
    RandomText text(round + 7000);
    const std::string body = text.Make(round % 10 == 0 ? 300000 : 1000 + round * 900, round % 4 == 0);
    const std::string before = round % 3 == 0 ? std::string(round * 97 % 70000 + 1, '"') : "";
    const std::string input = dir.Write("in.txt", before + body);
    Settings s = RandomSettings(random);
    s.output = false;  // each part would empty the output file; the sink takes the lines in order
    const auto origin = static_cast<std::int64_t>(before.size());
    const Cuts whole{origin, {0, body.size()}};
    const Cuts parts = RandomCuts(random, body, origin, 1 + round % 30);
    for (bool lineByLine : {false, true}) {
      ASSERT_EQ(
          FirstDifference(ScanInParts(input, parts, s, lineByLine), ScanInParts(input, whole, s, lineByLine)),
          "")
          << "round " << round << (lineByLine ? ", line by line: " : ", from the blocks: ") << s.Describe();
    }
  }
}

// A Ctrl-Z right after a part ends the text there, not in the part after it: a StartLine past the part's
// lines is the whole scan's error, with the last line read, and the parts take no line the whole scan
// leaves. The Ctrl-Z lies within the block that reads the part's end, or just past that block.
TEST(ScanPartTest, ACtrlZRightAfterAPartEndsTheText) {
  struct Row {
    const char* name;
    std::size_t lineLength;  // of each of the three lines before the Ctrl-Z, line end included
    std::int32_t startLine;
    bool lineByLine;
  };
  const Row rows[] = {
      {"start line past the text, within a block", 10, 4, false},
      {"start line past the text, line by line", 10, 4, true},
      {"start line two past the text", 10, 5, false},
      {"start line the last line", 10, 3, false},
      {"a Ctrl-Z just past the block", 65536 / 3 + 1, 4, false},
  };
  TemporaryDirectory dir;
  for (const Row& row : rows) {
    std::string line(row.lineLength - 1, 'a');
    line.back() = ' ';
    std::string body = line + "\n" + line + "\n";
    const std::size_t cut = body.size();
    body += line.substr(0, std::min(row.lineLength, 65536 - cut) - 1) + "\n";  // ends by the block's end
    const std::size_t ctrlZ = body.size();
    body +=
        "\x1A"
        "after\nthe end\n";
    const std::string input = dir.Write("in.txt", body);
    Settings s;
    s.sink = true;
    s.startLine = row.startLine;
    const std::string whole = ScanInParts(input, {0, {0, body.size()}}, s, row.lineByLine);
    EXPECT_EQ(
        FirstDifference(ScanInParts(input, {0, {0, cut, ctrlZ, body.size()}}, s, row.lineByLine), whole), "")
        << row.name;
    EXPECT_EQ(FirstDifference(ScanInParts(input, {0, {0, ctrlZ, body.size()}}, s, row.lineByLine), whole), "")
        << row.name;
  }
}

// A part that begins at the file's start scans as the file without a part does.
TEST(ScanPartTest, APartFromTheStartIsTheWholeFile) {
  TemporaryDirectory dir;
  RandomText text(3);
  const std::string input = dir.Write("in.txt", text.Make(200000, false));
  Settings s;
  s.sink = true;
  s.action = 3;
  s.pattern = "*ing";
  for (bool lineByLine : {false, true}) {
    const std::string asPart = ScanInParts(input, {0, {0, 200000}}, s, lineByLine);
    TQuirn quirn;
    quirn.Filename = input;
    ApplySettings(s, quirn);
    KeepingSink sink;
    quirn.OutputSink = &sink;
    quirn.Execute();
    EXPECT_NE(asPart.find("Sink " + sink.Kept()), std::string::npos);
    EXPECT_NE(asPart.find("scanned " + std::to_string(quirn.TokensScanned()) + " matched " +
                          std::to_string(quirn.TokensMatched())),
              std::string::npos);
  }
}

// A failing place anywhere in the file fails the same lines, with the same message, whether the file is
// scanned whole or in parts: each read takes the bytes that the whole scan's read takes.
TEST(ScanPartTest, AFailingPlaceFailsTheSameLinesInParts) {
  TemporaryDirectory dir;
  std::mt19937 random(99);
  for (std::uint32_t round = 0; round < 40; ++round) {
    RandomText text(round + 500);
    const std::string body = text.Make(150000 + round * 3000, false);
    const std::string input = dir.Write("in.txt", body);
    Settings s = RandomSettings(random);
    s.output = false;
    s.sink = true;
    const Cuts parts = RandomCuts(random, body, 0, 20);
    TFaultInjector injector(
        TFaultInjector::FailAtByte(static_cast<std::int64_t>(random() % body.size()), input));
    for (bool lineByLine : {false, true}) {
      ASSERT_EQ(FirstDifference(ScanInParts(input, parts, s, lineByLine),
                                ScanInParts(input, {0, {0, body.size()}}, s, lineByLine)),
                "")
          << "round " << round << ": " << s.Describe();
    }
  }
}

// The text ends at a part's very start, while the lines before StartLine are skipped: by a Ctrl-Z, or by a
// read that fails there. The whole scan meets it when it tests for the end right after the last skipped
// line of the part before; so must the part.
struct EndAtCutCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> cuts;  // from 0 to the text's size
  std::int32_t startLine = 0;
  std::int64_t failAt = -1;  // the byte whose read fails; -1: none
};
void PrintTo(const EndAtCutCase& row, std::ostream* os) {
  *os << row.name;
}

std::string Lines(std::size_t count, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += std::string(length - 1, 'x') + "\n";
  return text;
}

class EndAtCutTest : public testing::TestWithParam<EndAtCutCase> {};

TEST_P(EndAtCutTest, EndsTheSkipAsTheWholeScanEndsIt) {
  const EndAtCutCase& row = GetParam();
  TemporaryDirectory dir;
  const std::string input = dir.Write("in.txt", row.text);
  Settings s;
  s.startLine = row.startLine;
  s.sink = true;
  std::optional<TFaultInjector> injector;
  if (row.failAt >= 0) injector.emplace(TFaultInjector::FailAtByte(row.failAt, input));
  for (bool lineByLine : {false, true}) {
    const std::string whole = ScanInParts(input, {0, {0, row.text.size()}}, s, lineByLine);
    EXPECT_EQ(FirstDifference(ScanInParts(input, {0, row.cuts}, s, lineByLine), whole), "")
        << (lineByLine ? "line by line" : "from the blocks");
    EXPECT_NE(whole.find(row.failAt >= 0 ? "Threw cannot read" : "Error 2"), std::string::npos) << whole;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ScanPart, EndAtCutTest,
    testing::Values(
        EndAtCutCase{"CtrlZAtTheCut", "a\n\x1a", {0, 2, 3}, 2},
        EndAtCutCase{"CtrlZAtTheLastOfThreeCuts", "a\nb\n\x1a\nc\n", {0, 2, 4, 8}, 4},
        EndAtCutCase{"CtrlZAtTheCutWithLinesLeftToSkip", "a\nb\n\x1a\nc\n", {0, 2, 8}, 5},
        // 1024 lines of 64 fill the reader's first block: the cut is where its second begins.
        EndAtCutCase{"ReadFailingAtACutOnABlock", Lines(2000, 64), {0, 65536, 128000}, 1500, 65536},
        EndAtCutCase{
            "ReadFailingAtACutRightBeforeStartLine", Lines(2000, 64), {0, 65536, 128000}, 1025, 65536}),
    [](const testing::TestParamInfo<EndAtCutCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quirn
