// The scan's path as a component decides it: each event, the window, the pump, the run-control flags and
// each setting turns off the shortcuts that it must, and only those.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "component/quirn.h"
#include "component/quirn_p.h"
#include "component/run_control.h"
#include "platform/application.h"
#include "tests/component/fake_window.h"
#include "tests/support/scan_fixtures.h"

namespace quirn {
namespace {

using detail::ScanPath;

// The shortcuts of a row, those that the table names.
struct Expected {
  // The defaults are what a fresh component with nothing watching it must give, so a row names
  // only the fields it changes and `{}` expects no change at all.
  bool blockLines = true;
  // Goes with case conversion while blockLines stays on; a row whose conversion rules the block
  // scan out expects blockLines false and leaves this one false.
  bool asciiBlocksOnly = false;
  // Expected only when quotes are grouped and filtered with neither a pattern nor an output file;
  // adding either one turns off this field and blockLines together.
  bool countFiltered = false;
  bool countFirst = true;
  bool matchMarked = true;
  bool joinText = true;
};

// One setup and the path it must lead to. The setup gets the component for its public settings and
// the private part for state that a scan would otherwise establish, such as an open output file, a
// pattern or the run's flags.
struct PathRow {
  const char* name;
  std::function<void(TQuirn&, detail::TQuirnPrivate&)> set;
  Expected expected;
};

// googletest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of its std::function.
void PrintTo(const PathRow& row, std::ostream* out) {
  *out << row.name;
}

// Its mere installation is what the path reacts to, so both overrides can stay empty.
class NoMessages final : public TMessagePump {
 public:
  void ProcessMessages() override {}
  void WaitAndProcessMessages() override {}
};

const PathRow kPathRows[] = {
    {"NothingWatches", [](TQuirn&, detail::TQuirnPrivate&) {}, {}},
    {"OnScan", [](TQuirn& q, detail::TQuirnPrivate&) { q.OnScan = [] {}; }, {.blockLines = false}},
    {"OnParse", [](TQuirn& q, detail::TQuirnPrivate&) { q.OnParse = [] {}; }, {.blockLines = false}},
    {"OnConvertCase",
     [](TQuirn& q, detail::TQuirnPrivate&) { q.OnConvertCase = [] {}; },
     {.blockLines = false}},
    // A handler of matches is served by the block scan, which leaves it the lines with the literal.
    {"OnPatternMatched", [](TQuirn& q, detail::TQuirnPrivate&) { q.OnPatternMatched = [] {}; }, {}},
    {"OnBeginOnEndOnError",
     [](TQuirn& q, detail::TQuirnPrivate&) {
       q.OnBegin = [] {};
       q.OnEnd = [] {};
       q.OnError = [](std::int16_t, const ShortString&) {};
     },
     {}},
    {"Paused", [](TQuirn&, detail::TQuirnPrivate& d) { d.run->flags.Paused = true; }, {.blockLines = false}},
    {"SteppingAndWaiting",
     [](TQuirn&, detail::TQuirnPrivate& d) {
       // Stepping alone does not decide the path: with Running false the block scan is off, and
       // the next row, with Running true, keeps it.
       d.run->flags.Stepping = true;
       d.run->flags.Running = false;
     },
     {.blockLines = false}},
    {"SteppingAndRunning",
     [](TQuirn&, detail::TQuirnPrivate& d) {
       d.run->flags.Stepping = true;
       d.run->flags.Running = true;
     },
     {}},
    {"FileAndSink",
     [](TQuirn& q, detail::TQuirnPrivate& d) {
       // Static because the component keeps the pointer after this lambda returns, and
       // UpdateScanPath runs only then.
       static testing_support::KeepingSink sink(false);
       q.OutputSink = &sink;
       // Set by hand, so the row needs no real file. It takes both outputs together to turn off
       // blockLines here; a file alone keeps it, as LetterOutputSeparatorWithoutCase shows.
       d.outputFileOpen = true;
     },
     {.blockLines = false}},
    {"UpperCase",
     [](TQuirn& q, detail::TQuirnPrivate&) { q.ConvertCase = ccUpper; },
     {.asciiBlocksOnly = true}},
    {"LowerCase",
     [](TQuirn& q, detail::TQuirnPrivate&) { q.ConvertCase = ccLower; },
     {.asciiBlocksOnly = true}},
    {"CaseAndALetterSeparator",
     [](TQuirn& q, detail::TQuirnPrivate&) {
       q.ConvertCase = ccLower;
       // Conversion comes before splitting: in lower case an X in the line becomes x, which is no
       // longer in FS, so the separators of the raw text are not those of the converted one.
       q.FS = " X";
     },
     {.blockLines = false}},
    {"CaseAndALetterQuote",
     [](TQuirn& q, detail::TQuirnPrivate&) {
       q.ConvertCase = ccUpper;
       q.QuoteChars = "q";
       q.MatchQuotes = true;
     },
     {.blockLines = false}},
    {"CaseAndALetterQuoteNotGrouped",
     [](TQuirn& q, detail::TQuirnPrivate&) {
       q.ConvertCase = ccUpper;
       // Leaves MatchQuotes at its default, off, so the letter q groups nothing and conversion
       // costs only the non-ASCII blocks.
       q.QuoteChars = "q";
     },
     {.asciiBlocksOnly = true}},
    {"CaseAndAPattern",
     [](TQuirn& q, detail::TQuirnPrivate& d) {
       q.ConvertCase = ccUpper;
       d.matchPatterns = true;
     },
     {.asciiBlocksOnly = true}},
    {"CaseAndASink",
     [](TQuirn& q, detail::TQuirnPrivate&) {
       static testing_support::KeepingSink sink(false);
       q.ConvertCase = ccUpper;
       q.OutputSink = &sink;
     },
     {.asciiBlocksOnly = true}},
    {"CaseAndAFile",
     [](TQuirn& q, detail::TQuirnPrivate& d) {
       q.ConvertCase = ccUpper;
       d.outputFileOpen = true;
     },
     {.asciiBlocksOnly = true}},
    {"CaseAndALetterOutputSeparator",
     [](TQuirn& q, detail::TQuirnPrivate& d) {
       q.ConvertCase = ccUpper;
       // The letter matters only together with conversion: the same separator without ConvertCase,
       // further down, keeps every default.
       q.OutputSeparator = "x";
       d.outputFileOpen = true;
     },
     {.blockLines = false}},
    {"CaseAndLetterEmbraceChars",
     [](TQuirn& q, detail::TQuirnPrivate& d) {
       q.ConvertCase = ccLower;
       // Two effects in one row: the letter Q under conversion turns off blockLines, and a full
       // pair of embrace characters turns off joinText.
       q.OutputEmbraceChars = "<Q";
       d.outputFileOpen = true;
     },
     {.blockLines = false, .joinText = false}},
    {"LetterOutputSeparatorWithoutCase",
     [](TQuirn& q, detail::TQuirnPrivate& d) {
       q.OutputSeparator = "x";
       d.outputFileOpen = true;
     },
     {}},
    {"Filtering",
     [](TQuirn& q, detail::TQuirnPrivate&) {
       q.MatchQuotes = true;
       // Filtering takes effect only with MatchQuotes; FilteringNotGrouped sets this flag alone
       // and expects the defaults.
       q.FilterQuotes = true;
     },
     {.countFiltered = true, .countFirst = false, .matchMarked = false, .joinText = false}},
    {"FilteringNotGrouped", [](TQuirn& q, detail::TQuirnPrivate&) { q.FilterQuotes = true; }, {}},
    {"FilteringAndAPattern",
     [](TQuirn& q, detail::TQuirnPrivate& d) {
       q.MatchQuotes = true;
       q.FilterQuotes = true;
       d.matchPatterns = true;
     },
     {.blockLines = false, .countFirst = false, .matchMarked = false, .joinText = false}},
    {"FilteringAndAFile",
     [](TQuirn& q, detail::TQuirnPrivate& d) {
       q.MatchQuotes = true;
       q.FilterQuotes = true;
       d.outputFileOpen = true;
     },
     {.blockLines = false, .countFirst = false, .matchMarked = false, .joinText = false}},
    {"Embraced", [](TQuirn& q, detail::TQuirnPrivate&) { q.OutputEmbraceChars = "[]"; }, {.joinText = false}},
    {"OneEmbraceCharacter", [](TQuirn& q, detail::TQuirnPrivate&) { q.OutputEmbraceChars = "["; }, {}},
    {"LongSeparator",
     [](TQuirn& q, detail::TQuirnPrivate&) { q.OutputSeparator = ";;"; },
     {.joinText = false}},
    {"NoSeparator", [](TQuirn& q, detail::TQuirnPrivate&) { q.OutputSeparator = ""; }, {}},
};

class ScanPathTest : public testing::TestWithParam<PathRow> {
 protected:
  // Application outlives each test, so a pump left in it would turn off blockLines in the rows
  // that follow.
  void TearDown() override { Application.InstallPump(nullptr); }
};

// Applies the row to a fresh component, has the path decided once, and compares all six fields.
// EXPECT rather than ASSERT lets one run show every field that differs.
TEST_P(ScanPathTest, EachWatcherAndSettingTurnsOffWhatItMust) {
  const PathRow& row = GetParam();
  TQuirn quirn;
  detail::TQuirnPrivate d(quirn);
  detail::TRun run;  // the run in progress whose flags the path reads
  // Must come before row.set, since some rows write through d.run.
  d.run = &run;
  row.set(quirn, d);
  // The path is worked out by this call, not as settings change, so it has to follow row.set.
  d.UpdateScanPath();
  const Expected& e = row.expected;
  EXPECT_EQ(d.path.blockLines, e.blockLines);
  EXPECT_EQ(d.path.asciiBlocksOnly, e.asciiBlocksOnly);
  EXPECT_EQ(d.path.countFiltered, e.countFiltered);
  EXPECT_EQ(d.path.countFirst, e.countFirst);
  EXPECT_EQ(d.path.matchMarked, e.matchMarked);
  EXPECT_EQ(d.path.joinText, e.joinText);
}

// The row names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, ScanPathTest, testing::ValuesIn(kPathRows),
                         [](const testing::TestParamInfo<PathRow>& row) { return row.param.name; });

// A pump and a window are installed around the component, so they have tests of their own.
TEST(ScanPathWatchersTest, AMessagePumpTurnsOffTheBlockScan) {
  NoMessages pump;
  Application.InstallPump(&pump);
  TQuirn quirn;
  detail::TQuirnPrivate d(quirn);
  detail::TRun run;
  d.run = &run;
  d.UpdateScanPath();
  // Removed before the checks, as the pump is a local. The first check still sees false because
  // the path keeps its last decision until UpdateScanPath runs again, which then gives true.
  Application.InstallPump(nullptr);
  EXPECT_FALSE(d.path.blockLines);
  d.UpdateScanPath();
  EXPECT_TRUE(d.path.blockLines);
}

TEST(ScanPathWatchersTest, AShownWindowTurnsOffTheBlockScanAndTheMarkedMatch) {
  TQuirn quirn;
  detail::TQuirnPrivate d(quirn);
  detail::TRun run;
  d.run = &run;
  test::FakeWindow window(&quirn);
  window.SetShownRun(&run.flags);  // a run writes only to the window that shows it
  VisualsForm = &window;
  // The window is installed in both passes and only its visibility changes: hidden, it must cost
  // nothing; shown, it turns off blockLines and matchMarked but leaves countFirst on.
  for (bool shown : {false, true}) {
    quirn.SetVisuals(shown);
    d.UpdateScanPath();
    EXPECT_EQ(d.path.blockLines, !shown) << "shown " << shown;
    EXPECT_EQ(d.path.matchMarked, !shown) << "shown " << shown;
    EXPECT_TRUE(d.path.countFirst);
  }
  // Clears the global pointer before the local window it points to is destroyed.
  VisualsForm = nullptr;
}

}  // namespace
}  // namespace quirn
