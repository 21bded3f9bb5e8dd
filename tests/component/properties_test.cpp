// TQuirn: initial values, the switch interlock, GetToken and the Execute skeleton.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "component/quirn.h"
#include "component/run_control.h"

namespace quirn {
namespace {

// Later tests and the window texts build on these defaults. The empty FS matters most: it means no
// separators have been chosen yet, and Execute fills it in on the first run.
TEST(Properties, InitialValues) {
  TQuirn quirn;
  EXPECT_EQ(quirn.QuoteChars, "\"");
  EXPECT_EQ(quirn.ConvertCase, ccNone);
  EXPECT_TRUE(quirn.Filename.empty());
  EXPECT_TRUE(quirn.FS.empty());
  EXPECT_EQ(quirn.Action, 0);
  EXPECT_TRUE(quirn.Pattern.empty());
  EXPECT_EQ(quirn.StartLine, 0);
  EXPECT_EQ(quirn.EndLine, 0);
  EXPECT_FALSE(quirn.MatchQuotes);
  EXPECT_FALSE(quirn.FilterQuotes);
  // An event without a handler tests as false, so one expression covers all seven, and a single
  // assigned handler would fail it.
  EXPECT_FALSE(quirn.OnBegin || quirn.OnEnd || quirn.OnScan || quirn.OnError || quirn.OnConvertCase ||
               quirn.OnPatternMatched || quirn.OnParse);
  EXPECT_FALSE(quirn.Visuals());
  EXPECT_EQ(quirn.Visualcaption, "TBrell Visuals");
  EXPECT_EQ(quirn.Visualleft, 1);
  EXPECT_EQ(quirn.Visualtop, 1);
  EXPECT_FALSE(quirn.KeepVisuals());
  EXPECT_TRUE(quirn.OutputEmbraceChars.empty());
  EXPECT_TRUE(quirn.OutputFile.empty());
  EXPECT_EQ(quirn.OutputSeparator, ",");
  EXPECT_FALSE(quirn.OutputOverwrite);
  EXPECT_FALSE(quirn.StepMode());
  EXPECT_EQ(quirn.TokenList().Count(), 0u);
  EXPECT_EQ(quirn.TokenCount(), 0);
  EXPECT_STREQ(quirn.LineText, "");
  EXPECT_EQ(quirn.Errnum(), 0);
  EXPECT_TRUE(quirn.Errtext().empty());
  EXPECT_EQ(quirn.LineNumber(), 0);
  EXPECT_EQ(quirn.PercentDone(), 0);
  EXPECT_FALSE(quirn.InQuote());
  EXPECT_FALSE(quirn.MatchPatterns());
}

// Constructing a component, or the reset by name, makes the next run with Visuals make a new window.
TEST(Properties, ConstructionResetsTheSharedRunControl) {
  // VisualsCreated is shared by all components rather than held in one, so the test raises it by
  // hand; only the constructor, and then the reset, can have lowered it again.
  VisualsCreated = true;
  TQuirn quirn;
  EXPECT_FALSE(VisualsCreated);
  VisualsCreated = true;
  ResetSharedRunControl();
  EXPECT_FALSE(VisualsCreated);
}

// Names the setter a table row calls, so that a row can spell out the order of the calls, on which
// the result depends.
enum class Switch { Visuals, KeepVisuals, StepMode };

// The assignments run in order on a new component, whose three switches start off; the three flags
// are the state expected after the last one.
struct InterlockCase {
  const char* name;
  std::vector<std::pair<Switch, bool>> assignments;
  bool visuals, keepVisuals, stepMode;
};

// GoogleTest prints a parameter without a printer as its raw bytes, padding included, which memcheck
// reports as uninitialised reads; the row's name says all a failure needs.
void PrintTo(const InterlockCase& c, std::ostream* os) {
  *os << c.name;
}

// The rule behind the rows: KeepVisuals can be on only with Visuals, and StepMode only with
// KeepVisuals. Setting a switch too early is ignored and not remembered, and clearing one clears
// those that depend on it. In ReverseOrderSetsOnlyVisuals, StepMode and then KeepVisuals are
// refused, so only the final Visuals takes effect.
const InterlockCase kInterlockCases[] = {
    {"PublishedOrderSetsAll",
     {{Switch::Visuals, true}, {Switch::KeepVisuals, true}, {Switch::StepMode, true}},
     true,
     true,
     true},
    {"ReverseOrderSetsOnlyVisuals",
     {{Switch::StepMode, true}, {Switch::KeepVisuals, true}, {Switch::Visuals, true}},
     true,
     false,
     false},
    {"VisualsOffClearsBoth",
     {{Switch::Visuals, true},
      {Switch::KeepVisuals, true},
      {Switch::StepMode, true},
      {Switch::Visuals, false}},
     false,
     false,
     false},
    {"KeepWithoutVisualsRefused", {{Switch::KeepVisuals, true}}, false, false, false},
    {"StepWithoutKeepRefused", {{Switch::Visuals, true}, {Switch::StepMode, true}}, true, false, false},
    {"KeepOffClearsStep",
     {{Switch::Visuals, true},
      {Switch::KeepVisuals, true},
      {Switch::StepMode, true},
      {Switch::KeepVisuals, false}},
     true,
     false,
     false},
    {"KeepOnLeavesStep",
     {{Switch::Visuals, true},
      {Switch::KeepVisuals, true},
      {Switch::StepMode, true},
      {Switch::KeepVisuals, true}},
     true,
     true,
     true},
    {"StepOffAlone",
     {{Switch::Visuals, true},
      {Switch::KeepVisuals, true},
      {Switch::StepMode, true},
      {Switch::StepMode, false}},
     true,
     true,
     false},
};

class InterlockTest : public testing::TestWithParam<InterlockCase> {};

TEST_P(InterlockTest, Switches) {
  const InterlockCase& c = GetParam();
  TQuirn quirn;
  for (auto [which, value] : c.assignments) {
    if (which == Switch::Visuals) quirn.SetVisuals(value);
    if (which == Switch::KeepVisuals) quirn.SetKeepVisuals(value);
    if (which == Switch::StepMode) quirn.SetStepMode(value);
  }
  EXPECT_EQ(quirn.Visuals(), c.visuals);
  EXPECT_EQ(quirn.KeepVisuals(), c.keepVisuals);
  EXPECT_EQ(quirn.StepMode(), c.stepMode);
}

// The row's name becomes part of the test's name, so GoogleTest needs it unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Properties, InterlockTest, testing::ValuesIn(kInterlockCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Properties, GetTokenBounds) {
  TQuirn quirn;
  // Before any run there are no tokens, so even index 0 is out of range and gives an empty string.
  EXPECT_TRUE(quirn.GetToken(0).empty());
  quirn.SetLineText("one two three");
  quirn.Execute();
  ASSERT_EQ(quirn.TokenCount(), 3);
  EXPECT_EQ(quirn.GetToken(0), "one");
  EXPECT_EQ(quirn.GetToken(2), "three");
  EXPECT_TRUE(quirn.GetToken(-1).empty());
  EXPECT_TRUE(quirn.GetToken(3).empty());
  // The 16-bit extremes would expose a range check that wraps when it adds to or subtracts from
  // the index.
  EXPECT_TRUE(quirn.GetToken(INT16_MIN).empty());
  EXPECT_TRUE(quirn.GetToken(INT16_MAX).empty());
}

TEST(Properties, StringPropertiesKeepFirst255Characters) {
  TQuirn quirn;
  std::string longText(300, 'k');
  quirn.Visualcaption = longText;
  // The separator starts as a comma, so the joined text has 301 characters; the 255 kept are the
  // comma and 254 of the k's.
  quirn.OutputSeparator = quirn.OutputSeparator + longText;
  EXPECT_EQ(quirn.Visualcaption.str(), longText.substr(0, 255));
  EXPECT_EQ(quirn.OutputSeparator.str(), "," + longText.substr(0, 254));
}

TEST(Properties, LineTextKeepsFirst8192Characters) {
  TQuirn quirn;
  quirn.SetLineText(std::string(9000, 'w'));
  // LineText is read as a C string, so this length also shows that the terminator stands right
  // after the last character kept.
  EXPECT_EQ(std::string(quirn.LineText).size(), TQuirn::LineSize);
}

TEST(Execute, DefaultSeparatorOnlyWhenEmpty) {
  TQuirn quirn;
  quirn.SetLineText("a\tb c,d");
  quirn.Execute();
  // The empty FS becomes space and tab, which splits the line into "a", "b" and "c,d".
  EXPECT_EQ(quirn.FS, " \t");
  EXPECT_EQ(quirn.TokenCount(), 3);
  quirn.FS = ",";
  quirn.Execute();
  EXPECT_EQ(quirn.FS, ",");
  // A separator already set is kept. The same line, still in LineText, now splits at the comma
  // alone into "a\tb c" and "d".
  EXPECT_EQ(quirn.TokenCount(), 2);
}

TEST(Execute, ActionZeroOnEmptyLine) {
  TQuirn quirn;
  int parses = 0;
  quirn.OnParse = [&] { ++parses; };
  quirn.Execute();
  // OnParse fires once even when the line yields no token, so a handler must not assume that a
  // first token exists.
  EXPECT_EQ(parses, 1);
  EXPECT_EQ(quirn.TokenCount(), 0);
  EXPECT_EQ(quirn.TokenList().Count(), 0u);
}

TEST(Execute, StoppedAndUnknownActionsDoNothing) {
  // Action 0 parses LineText, while 1 and 3 scan a file. A handler sets 2 to stop a scan, so a run
  // begun with 2 has nothing to do.
  for (std::int16_t action : std::initializer_list<std::int16_t>{2, 7, -1}) {
    TQuirn quirn;
    int events = 0;
    auto count = [&] { ++events; };
    quirn.OnParse = quirn.OnBegin = quirn.OnEnd = quirn.OnScan = quirn.OnConvertCase = count;
    quirn.OnError = [&](std::int16_t, ShortString) { ++events; };
    quirn.Action = action;
    // A file that cannot be opened: a run that tried to scan it would show up through OnError.
    quirn.Filename = "/nonexistent/file.txt";
    quirn.SetLineText("a b");
    quirn.Execute();
    EXPECT_EQ(events, 0) << action;
    EXPECT_EQ(quirn.TokenCount(), 0) << action;
    EXPECT_EQ(quirn.Action, action);
  }
}

TEST(Execute, ClearsInQuoteAtTheEndOfTheRun) {
  TQuirn quirn;
  quirn.MatchQuotes = true;
  quirn.SetLineText("x \"open end");
  bool inQuoteDuringRun = false;
  quirn.Execute();
  quirn.OnParse = [&] { inQuoteDuringRun = quirn.InQuote(); };
  quirn.Execute();
  EXPECT_FALSE(inQuoteDuringRun);  // the first run's open quote did not survive it
  EXPECT_FALSE(quirn.InQuote());
  // A quote left open takes the rest of the line, space included, as one token, and the token
  // keeps its opening quote because FilterQuotes is off.
  EXPECT_EQ(quirn.GetToken(1), "\"open end");
}

TEST(Execute, OwnerDestroysComponent) {
  // Both objects are on the heap because the owner deletes the components it owns; the test must
  // not delete quirn itself.
  auto* owner = new TComponent(nullptr);
  auto* quirn = new TQuirn(owner);
  EXPECT_EQ(quirn->Owner(), owner);
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;  // the sanitizer build reports a leak if the component is not deleted with its owner
}

}  // namespace
}  // namespace quirn
