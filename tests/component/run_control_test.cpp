// Run control and the visualiser displays, driven through a fake window and a scripted message pump: when a
// run waits, step and pause, Done, Replay, nested runs, and what each run writes to the window.
#include "component/run_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "component/quirn.h"
#include "platform/application.h"
#include "platform/in_out_error.h"
#include "platform/text_file.h"
#include "tests/component/fake_window.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

namespace fs = std::filesystem;
using test::ClickOn;
using test::FakeWindow;
using test::FakeWindowState;
using test::ScriptedPump;
using Button = TVisualsButton;
using Part = TVisualsPart;
using Text = TVisualsText;
using Trace = std::vector<std::string>;
using testing_support::TemporaryDirectory;

Trace& Journal() {
  return FakeWindow::Journal();
}

// The journal entries that start with one of the prefixes, in order.
Trace JournalOf(std::initializer_list<std::string_view> prefixes) {
  Trace kept;
  for (const std::string& entry : Journal())
    if (std::any_of(prefixes.begin(), prefixes.end(),
                    [&](std::string_view prefix) { return entry.starts_with(prefix); }))
      kept.push_back(entry);
  return kept;
}

// The journal entries after the first one equal to `entry`; empty when there is none.
Trace JournalAfter(const std::string& entry) {
  auto found = std::find(Journal().begin(), Journal().end(), entry);
  if (found == Journal().end()) {
    ADD_FAILURE() << "no journal entry " << entry;
    return {};
  }
  return Trace(found + 1, Journal().end());
}

Trace Concat(std::initializer_list<Trace> parts) {
  Trace all;
  for (const Trace& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The calls of the n-th PrepareVisuals of the test, from its first status text to ShowAndRaise.
Trace PrepareCalls(int n) {
  auto from = Journal().begin();
  for (int i = 0; i <= n; ++i) {
    from = std::find(i == 0 ? from : from + 1, Journal().end(), "mainpanel=Executing...");
    if (from == Journal().end()) return {};
  }
  auto to = std::find(from, Journal().end(), "ShowAndRaise");
  return Trace(from, to == Journal().end() ? to : to + 1);
}

// The controls that journal entries act on, without the values written.
Trace Controls(const Trace& entries) {
  Trace controls;
  for (const std::string& entry : entries)
    controls.push_back(entry.substr(0, entry.find_first_of("=:%(")));
  return controls;
}

// Sets the visualiser switches in published order, so that each one the interlock allows takes effect.
void SetSwitches(TQuirn& quirn, bool visuals, bool keepVisuals, bool stepMode) {
  quirn.SetVisuals(visuals);
  quirn.SetKeepVisuals(keepVisuals);
  quirn.SetStepMode(stepMode);
}

// The run buttons enabled in the window in use: " [pause]" while running free, " [resume step]" while held.
std::string RunButtons() {
  FakeWindow* window = FakeWindow::Current();
  if (window == nullptr) return "";
  const FakeWindowState& state = window->State();
  std::string enabled;
  if (state.Enabled(Button::btnpause)) enabled += " pause";
  if (state.Enabled(Button::btnResume)) enabled += " resume";
  if (state.Enabled(Button::btnstep)) enabled += " step";
  return " [" + (enabled.empty() ? enabled : enabled.substr(1)) + "]";
}

void NoteScan(const TQuirn& quirn) {
  FakeWindow::Note("OnScan " + std::to_string(quirn.LineNumber()) + RunButtons());
}

const Part kToolbar[] = {Part::btnstep,   Part::btnpause, Part::btnResume,
                         Part::btnReplay, Part::btnclose, Part::Bevel1};

class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeWindow::ResetRecords();
    RegisterVisualsFactory([](TQuirn& owner) -> TVisualsWindow* { return new FakeWindow(&owner); });
    Application.InstallPump(&pump_);
    ResetSharedRunControl();
  }
  void TearDown() override {
    RegisterVisualsFactory({});
    Application.InstallPump(nullptr);
    FakeWindow::DeleteLeftovers();
    ResetSharedRunControl();
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Makes the component scan a file of `count` lines "wN x", each ended by CR LF, its events journaled.
  void PrepareScan(TQuirn& quirn, int count) {
    std::string text;
    for (int n = 1; n <= count; ++n)
      text += "w" + std::to_string(n) + " x\r\n";
    quirn.Filename = WriteFile("input.txt", text);
    quirn.Action = 1;
    quirn.OnBegin = [] { FakeWindow::Note("OnBegin"); };
    quirn.OnScan = [&quirn] { NoteScan(quirn); };
    quirn.OnEnd = [] { FakeWindow::Note("OnEnd"); };
  }

  ScriptedPump pump_;
  TemporaryDirectory dir_;
};

class RunControlTest : public RunFixture {};
class RunNestedTest : public RunFixture {};
class VisualsTest : public RunFixture {};

// --- When a run may wait ---

struct NoWaitCase {
  const char* name;
  bool visuals;  // with Visuals, KeepVisuals and StepMode are set too
  bool factory;  // a window factory is registered
  bool pump;     // a message pump is installed
  std::function<void(FakeWindow&)> atBegin;
  int windows;  // windows created by the run
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const NoWaitCase& row, std::ostream* os) {
  *os << row.name;
}

const NoWaitCase kNoWaitCases[] = {
    {"VisualsOff", false, true, true, nullptr, 0},
    {"NoWindowFactory", true, false, true, nullptr, 0},
    {"NoMessagePump", true, true, false, nullptr, 1},
    {"WindowHidden", true, true, true, [](FakeWindow& window) { window.Close(); }, 1},
    {"DoneButtonHidden", true, true, true, [](FakeWindow& window) { window.HidePart(Part::btnclose); }, 1},
};

class RunNoWaitTest : public RunFixture, public ::testing::WithParamInterface<NoWaitCase> {};

TEST_P(RunNoWaitTest, ScansEveryLineAndFinishesAtOnce) {
  const NoWaitCase& row = GetParam();
  if (!row.factory) RegisterVisualsFactory({});
  if (!row.pump) Application.InstallPump(nullptr);
  TQuirn quirn;
  PrepareScan(quirn, 3);
  SetSwitches(quirn, row.visuals, row.visuals, row.visuals);
  quirn.OnBegin = [&row] {
    if (row.atBegin) row.atBegin(*FakeWindow::Current());
  };
  quirn.OnScan = [&quirn] { FakeWindow::Note("OnScan " + std::to_string(quirn.LineNumber())); };
  quirn.Execute();
  EXPECT_EQ(JournalOf({"On"}), (Trace{"OnScan 1", "OnScan 2", "OnScan 3", "OnEnd"}));
  EXPECT_EQ(pump_.Waits(), 0);
  EXPECT_EQ(JournalOf({"mainpanel=STEP MODE", "mainpanel=PAUSED"}), Trace{});
  EXPECT_EQ(FakeWindow::Stats().created, row.windows);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 0);
}

INSTANTIATE_TEST_SUITE_P(Run, RunNoWaitTest, ::testing::ValuesIn(kNoWaitCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RunControlTest, RunWithoutVisualsLeavesTheWindowInUseAlone) {
  TQuirn shown;
  PrepareScan(shown, 2);
  SetSwitches(shown, true, true, true);
  Application.InstallPump(nullptr);
  shown.Execute();  // nothing can wait without a pump, so the window stays open after the run
  Application.InstallPump(&pump_);
  FakeWindow* window = FakeWindow::Current();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->IsShown());

  TQuirn plain;
  PrepareScan(plain, 2);
  std::size_t before = Journal().size();
  plain.Execute();
  // Only the events: the window keeps what the first run left, its run buttons disabled by the Done display.
  Trace during(Journal().begin() + static_cast<std::ptrdiff_t>(before), Journal().end());
  EXPECT_EQ(during, (Trace{"OnBegin", "OnScan 1 []", "OnScan 2 []", "OnEnd"}));
  EXPECT_EQ(pump_.Waits(), 0);
  EXPECT_TRUE(window->IsShown());
}

// --- Step, Pause, Resume and Done, clicked after chosen lines ---

Trace Start() {
  return {"SetPosition(1,1)", "mainpanel=Executing...", "OnBegin"};
}
Trace Line(int n, const char* buttons) {
  return {"mainpanel=Parsing...", "mainpanel=Scanning...",
          "OnScan " + std::to_string(n) + " [" + buttons + "]"};
}
Trace Clicked(Button button) {
  return {std::string("click ") + test::Name(button)};
}
const Trace kStepMode = {"mainpanel=STEP MODE"};
const Trace kPausedText = {"mainpanel=PAUSED"};
const Trace kEnd = {"OnEnd", "mainpanel=Done"};
constexpr const char* kFree = "pause";
constexpr const char* kHeld = "resume step";

struct ScriptCase {
  const char* name;
  bool stepMode;
  int lines;
  std::map<int, Button> clickAfterLine;  // posted by the OnScan of that line
  bool doneAtEnd;                        // Done posted by OnEnd, for the wait at the end of the run
  Trace trace;                           // positions, status texts, clicks and events
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const ScriptCase& row, std::ostream* os) {
  *os << row.name;
}

const ScriptCase kScriptCases[] = {
    {"StepModeLetsOneLineThroughPerStep",
     true,
     3,
     {{1, Button::btnstep}, {2, Button::btnstep}, {3, Button::btnstep}},
     true,
     Concat({Start(), Line(1, kHeld), kStepMode, Clicked(Button::btnstep), Line(2, kHeld), kStepMode,
             Clicked(Button::btnstep), Line(3, kHeld), kStepMode, Clicked(Button::btnstep), kEnd,
             Clicked(Button::btnclose)})},
    {"PauseFinishesTheLineThenStepThenResume",
     false,
     4,
     {{1, Button::btnpause}, {2, Button::btnstep}, {3, Button::btnResume}},
     true,
     Concat({Start(), Line(1, kFree), Clicked(Button::btnpause), Line(2, kHeld), kPausedText,
             Clicked(Button::btnstep), Line(3, kHeld), kStepMode, Clicked(Button::btnResume), Line(4, kFree),
             kEnd, Clicked(Button::btnclose)})},
    {"PauseOnTheLastLineStillWaits",
     false,
     2,
     {{1, Button::btnpause}, {2, Button::btnResume}},
     true,
     Concat({Start(), Line(1, kFree), Clicked(Button::btnpause), Line(2, kHeld), kPausedText,
             Clicked(Button::btnResume), kEnd, Clicked(Button::btnclose)})},
    {"DoneWhilePausedEndsTheScanAtTheNextLine",
     false,
     3,
     {{1, Button::btnpause}, {2, Button::btnclose}},
     false,
     Concat({Start(), Line(1, kFree), Clicked(Button::btnpause), Line(2, kHeld), kPausedText,
             Clicked(Button::btnclose), kEnd})},
    {"DoneWhileWaitingForAStepEndsTheScanAtTheNextLine",
     true,
     3,
     {{1, Button::btnclose}},
     false,
     Concat({Start(), Line(1, kHeld), kStepMode, Clicked(Button::btnclose), kEnd})},
};

class RunScriptTest : public RunFixture, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(RunScriptTest, FollowsTheClicksAndTheNextRunGetsANewWindow) {
  const ScriptCase& row = GetParam();
  TQuirn quirn;
  PrepareScan(quirn, row.lines);
  SetSwitches(quirn, true, true, row.stepMode);
  quirn.OnScan = [&] {
    NoteScan(quirn);
    auto click = row.clickAfterLine.find(quirn.LineNumber());
    if (click != row.clickAfterLine.end()) pump_.Post(ClickOn(click->second));
  };
  quirn.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    if (row.doneAtEnd) pump_.Post(ClickOn(Button::btnclose));
  };
  quirn.Execute();
  EXPECT_EQ(JournalOf({"SetPosition", "mainpanel=", "click ", "On"}), row.trace);
  EXPECT_EQ(pump_.Pending(), 0u);
  EXPECT_FALSE(VisualsCreated);
  // Done during the run hides the window; Done after the run destroys it.
  bool endedEarly = !row.doneAtEnd;
  EXPECT_EQ(quirn.Action, endedEarly ? 2 : 1);
  ASSERT_EQ(FakeWindow::Live().size(), endedEarly ? 1u : 0u);
  if (endedEarly) {
    EXPECT_FALSE(FakeWindow::Live().front()->IsShown());
  }

  quirn.OnScan = nullptr;
  quirn.OnEnd = nullptr;
  quirn.SetKeepVisuals(false);
  quirn.Visualleft = 30;
  quirn.Visualtop = 40;
  std::size_t at = Journal().size();
  quirn.Execute();
  ASSERT_GE(Journal().size(), at + 4);
  if (endedEarly) {  // the window that Done hid goes when the next one is made
    EXPECT_EQ(Journal()[at++], "Close");
    EXPECT_EQ(Journal()[at++], "window 1 destroyed");
  }
  EXPECT_EQ(Journal()[at], "window 2 created");
  EXPECT_EQ(Journal()[at + 1], "SetPosition(30,40)");
}

INSTANTIATE_TEST_SUITE_P(Run, RunScriptTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto& row) { return std::string(row.param.name); });

// --- The wait at the end of a run, and Replay ---

TEST_F(RunControlTest, ReplayRunsAgainInTheSameWindowAndSetsItAfresh) {
  TQuirn quirn;
  PrepareScan(quirn, 2);
  SetSwitches(quirn, true, true, false);
  int ends = 0;
  quirn.OnScan = [&] {
    NoteScan(quirn);
    EXPECT_FALSE(FakeWindow::Current()->State().Enabled(Button::btnReplay)) << "line " << quirn.LineNumber();
  };
  quirn.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    FakeWindow* window = FakeWindow::Current();
    if (++ends == 1) {
      quirn.Visualcaption = "Second run";
      quirn.Pattern = "w*";
      quirn.MatchQuotes = true;
      quirn.Visualleft = 90;
      window->MoveByUser(120, 130);
      pump_.Post(ClickOn(Button::btnReplay));
      return;
    }
    EXPECT_EQ(window->State().left, 120);
    EXPECT_EQ(window->State().top, 130);
    pump_.Post(ClickOn(Button::btnclose));
  };
  quirn.Execute();

  EXPECT_EQ(ends, 2);
  EXPECT_EQ(FakeWindow::Stats().created, 1);
  EXPECT_EQ(FakeWindow::Stats().positioned, 1);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 1);
  EXPECT_EQ(JournalOf({"OnEnd", "btnReplay:o", "click "}),
            (Trace{"OnEnd", "btnReplay:on", "click btnReplay", "btnReplay:off", "OnEnd", "btnReplay:on",
                   "click btnclose"}));
  Trace first = PrepareCalls(0);
  Trace replay = PrepareCalls(1);
  EXPECT_EQ(Controls(replay), Controls(first));
  EXPECT_THAT(first, ::testing::IsSupersetOf({"Caption=TBrell Visuals", "pat=Pattern: ", "sep=Separator: []",
                                              "matchcheck:unchecked"}));
  EXPECT_THAT(replay, ::testing::IsSupersetOf({"Caption=Second run", "pat=Pattern: w*",
                                               "sep=Separator: [ \t]", "matchcheck:checked"}));
}

TEST_F(RunControlTest, TenThousandReplaysRunInALoop) {
  constexpr int kReplays = 10000;
  TQuirn quirn;
  PrepareScan(quirn, 1);
  SetSwitches(quirn, true, true, false);
  int begins = 0;
  int otherWindows = 0;
  const FakeWindow* firstWindow = nullptr;
  const void* firstFrame = nullptr;
  const void* lastFrame = nullptr;
  quirn.OnBegin = [&] {
    ++begins;
    lastFrame = __builtin_frame_address(0);
    if (firstFrame == nullptr) firstFrame = lastFrame;
  };
  quirn.OnEnd = [&] {
    if (firstWindow == nullptr) firstWindow = FakeWindow::Current();
    if (FakeWindow::Current() != firstWindow) ++otherWindows;
    Journal().clear();  // keeps the journal small over all the runs
    pump_.Post(ClickOn(begins <= kReplays ? Button::btnReplay : Button::btnclose));
  };
  quirn.Execute();
  EXPECT_EQ(begins, kReplays + 1);
  EXPECT_EQ(otherWindows, 0);
  EXPECT_EQ(FakeWindow::Stats().created, 1);
  EXPECT_EQ(FakeWindow::Stats().positioned, 1);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 1);
  EXPECT_EQ(lastFrame, firstFrame) << "a replay runs deeper in the stack than the first run";
}

class RunParseOnlyKeptTest : public RunFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(RunParseOnlyKeptTest, WaitsOnlyAtTheEndOfTheRun) {
  TQuirn quirn;
  SetSwitches(quirn, true, true, GetParam());
  quirn.SetLineText("one two");
  int parses = 0;
  quirn.OnParse = [&] { ++parses; };
  pump_.whenIdle = [&] {
    FakeWindow* window = FakeWindow::Current();
    ASSERT_NE(window, nullptr);
    const FakeWindowState& state = window->State();
    EXPECT_EQ(state.Text(Text::Tokenpanel), "Tokens: 2");
    EXPECT_TRUE(state.Enabled(Button::btnReplay));
    EXPECT_FALSE(state.Enabled(Button::btnpause) || state.Enabled(Button::btnResume) ||
                 state.Enabled(Button::btnstep));
    pump_.Post(ClickOn(pump_.Waits() == 1 ? Button::btnReplay : Button::btnclose));
  };
  quirn.Execute();
  EXPECT_EQ(parses, 2);
  EXPECT_EQ(pump_.Waits(), 2);
  EXPECT_EQ(FakeWindow::Stats().created, 1);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 1);
  EXPECT_EQ(JournalOf({"mainpanel=STEP MODE", "mainpanel=PAUSED"}), Trace{});
}

INSTANTIATE_TEST_SUITE_P(Run, RunParseOnlyKeptTest, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "StepMode" : "FreeRunning"; });

// --- Nested runs ---

TEST_F(RunNestedTest, InnerRunThatDestroysTheWindowLeavesTheOuterRunWithoutDisplays) {
  TQuirn outer;
  PrepareScan(outer, 3);
  SetSwitches(outer, true, true, true);
  TQuirn inner;  // made before the run, since making a component resets the shared flags
  SetSwitches(inner, true, false, false);
  inner.SetLineText("x y");
  outer.OnScan = [&] {
    NoteScan(outer);
    if (outer.LineNumber() == 1) inner.Execute();
  };
  outer.Execute();
  EXPECT_EQ(inner.TokenCount(), 2);
  EXPECT_EQ(pump_.Waits(), 0);
  EXPECT_EQ(FakeWindow::Stats().created, 1);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 1);
  EXPECT_EQ(VisualsForm, nullptr);
  EXPECT_EQ(JournalAfter("window 1 destroyed"), (Trace{"OnScan 2", "OnScan 3", "OnEnd"}));
}

TEST_F(RunNestedTest, ComponentMadeDuringARunLeavesNoSecondWindowBehind) {
  TQuirn outer;
  PrepareScan(outer, 2);
  SetSwitches(outer, true, true, false);
  outer.OnScan = [&] {
    NoteScan(outer);
    if (outer.LineNumber() != 1) return;
    TQuirn inner;  // resets the shared flags, so its run makes a window of its own
    inner.SetVisuals(true);
    inner.SetLineText("x");
    inner.Execute();
  };
  outer.Execute();
  EXPECT_EQ(FakeWindow::Stats().created, 2);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 2);
  EXPECT_TRUE(FakeWindow::Live().empty());
  EXPECT_EQ(pump_.Waits(), 0);
  EXPECT_EQ(JournalOf({"On"}), (Trace{"OnBegin", "OnScan 1 [pause]", "OnScan 2", "OnEnd"}));
}

TEST_F(RunNestedTest, ParseOnlyRunOfAnotherComponentJustWorks) {
  TQuirn outer;
  PrepareScan(outer, 2);
  SetSwitches(outer, true, true, false);
  TQuirn inner;
  inner.SetLineText("a b c");
  outer.OnScan = [&] {
    NoteScan(outer);
    if (outer.LineNumber() != 1) return;
    FakeWindow::Note("inner run");
    inner.Execute();
    FakeWindow::Note("inner run over");
    EXPECT_EQ(inner.TokenCount(), 3);
  };
  outer.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    pump_.Post(ClickOn(Button::btnclose));
  };
  outer.Execute();
  Trace afterInnerStart = JournalAfter("inner run");
  ASSERT_FALSE(afterInnerStart.empty());
  EXPECT_EQ(afterInnerStart.front(), "inner run over");
  EXPECT_EQ(JournalOf({"linepanel=", "On", "click "}),
            (Trace{"OnBegin", "linepanel=Line: 1", "OnScan 1 [pause]", "linepanel=Line: 2",
                   "OnScan 2 [pause]", "OnEnd", "click btnclose"}));
  EXPECT_EQ(pump_.Waits(), 1);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 1);
}

TEST_F(RunNestedTest, DoneWhosePumpRunsAnInnerRunThatDestroysTheWindow) {
  TQuirn outer;
  PrepareScan(outer, 1);
  SetSwitches(outer, true, true, false);
  TQuirn inner;
  SetSwitches(inner, true, false, false);
  inner.SetLineText("x");
  outer.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    pump_.Post(ClickOn(Button::btnclose));
    pump_.Post([&] {
      inner.Execute();
      FakeWindow::Note("inner run over");
    });
  };
  outer.Execute();
  EXPECT_EQ(FakeWindow::Stats().created, 1);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 1);
  EXPECT_EQ(VisualsForm, nullptr);
  // Done does not close the window that the inner run destroyed, and nothing else touches it.
  EXPECT_EQ(JournalAfter("window 1 destroyed"), Trace{"inner run over"});
}

// A handler that runs during a run clears Visuals of the same component and runs it again. The outer
// run ends by its switches as they now stand: no run uses its window any more, so its end destroys the
// window at once instead of leaving it open with nothing behind its buttons.
TEST_F(RunNestedTest, SameComponentRunAgainWithoutVisualsEndsWithItsWindowDestroyed) {
  TQuirn quirn;
  PrepareScan(quirn, 2);
  SetSwitches(quirn, true, true, false);
  bool nested = false;
  quirn.OnScan = [&] {
    NoteScan(quirn);
    if (nested || quirn.LineNumber() != 1) return;
    nested = true;
    quirn.SetVisuals(false);
    FakeWindow::Note("inner run");
    quirn.Execute();
    FakeWindow::Note("inner run over");
  };
  quirn.Execute();
  EXPECT_EQ(FakeWindow::Stats().created, 1);
  EXPECT_EQ(FakeWindow::Stats().destroyed, 1);
  EXPECT_TRUE(FakeWindow::Live().empty());
  EXPECT_EQ(VisualsForm, nullptr);
  EXPECT_EQ(pump_.Waits(), 0);
  EXPECT_EQ(JournalAfter("inner run over"),
            (Trace{"OnScan 2 [pause]", "OnEnd", "Close", "window 1 destroyed"}));
}

// A scan run again from a handler of the same component ends by setting LineNumber to 0; the outer scan's
// next lines still show its own count, as the line panel does.
TEST_F(RunNestedTest, OuterScanKeepsItsLineNumbersAfterANestedScan) {
  TQuirn quirn;
  PrepareScan(quirn, 3);
  SetSwitches(quirn, true, false, false);
  std::vector<std::int32_t> seen;
  bool nested = false;
  quirn.OnScan = [&] {
    seen.push_back(quirn.LineNumber());
    if (nested) return;
    nested = true;
    quirn.Execute();
    seen.push_back(-1);  // the nested scan is over
  };
  quirn.OnEnd = [] {};
  quirn.Execute();
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 1, 2, 3, -1, 2, 3}));
  EXPECT_EQ(JournalOf({"linepanel="}).back(), "linepanel=Line: 3");
  EXPECT_EQ(quirn.LineNumber(), 0);
}

// A handler changes the switches during the wait at the end of a run (a nested run of the demo's Parse
// button does so), then the user clicks Replay: the replay runs with the switches as they now stand.
struct ReplaySwitchesCase {
  const char* name;
  std::function<void(TQuirn&)> change;
  Trace trace;  // windows, raises, heights, ends and clicks
  int waits;
};
void PrintTo(const ReplaySwitchesCase& row, std::ostream* os) {
  *os << row.name;
}

const ReplaySwitchesCase kReplaySwitchesCases[] = {
    {"Unchanged",
     [](TQuirn&) {},
     {"window 1 created", "ShowAndRaise", "OnEnd", "click btnReplay", "ShowAndRaise", "OnEnd",
      "click btnclose", "window 1 destroyed"},
     3},
    // No toolbar, the window 41 pixels lower, no wait at the replay's end, which destroys the window.
    {"KeepVisualsCleared",
     [](TQuirn& quirn) { quirn.SetKeepVisuals(false); },
     {"window 1 created", "ShowAndRaise", "OnEnd", "click btnReplay", "SetHeight(333)", "ShowAndRaise",
      "OnEnd", "window 1 destroyed"},
     2},
    // The replay runs without the window, which no run uses any more.
    {"VisualsCleared",
     [](TQuirn& quirn) { quirn.SetVisuals(false); },
     {"window 1 created", "ShowAndRaise", "OnEnd", "click btnReplay", "window 1 destroyed", "OnEnd"},
     2},
};

class RunReplaySwitchesTest : public RunFixture, public ::testing::WithParamInterface<ReplaySwitchesCase> {};

TEST_P(RunReplaySwitchesTest, ReplayRunsWithTheSwitchesAsTheyNowStand) {
  const ReplaySwitchesCase& row = GetParam();
  TQuirn quirn;
  PrepareScan(quirn, 1);
  SetSwitches(quirn, true, true, false);
  int ends = 0;
  quirn.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    if (++ends == 2) {
      if (FakeWindow::Current() != nullptr && quirn.KeepVisuals()) pump_.Post(ClickOn(Button::btnclose));
      return;
    }
    pump_.Post([&] { row.change(quirn); });
    pump_.Post(ClickOn(Button::btnReplay));
  };
  quirn.Execute();

  EXPECT_EQ(ends, 2);
  EXPECT_EQ(JournalOf({"ShowAndRaise", "OnEnd", "SetHeight", "click ", "window "}), row.trace);
  EXPECT_TRUE(FakeWindow::Live().empty());
  EXPECT_EQ(pump_.Waits(), row.waits);
  EXPECT_EQ(pump_.Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Run, RunReplaySwitchesTest, ::testing::ValuesIn(kReplaySwitchesCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A nested run that starts and ends during a step wait ends the wait and leaves the outer run free: its
// window then offers Pause, not Resume and Step, as after Resume.
TEST_F(RunNestedTest, WaitEndedByANestedRunShowsTheButtonsOfFreeRunning) {
  TQuirn outer;
  PrepareScan(outer, 3);
  SetSwitches(outer, true, true, true);
  TQuirn inner;
  inner.SetLineText("a b");
  bool nested = false;
  pump_.whenIdle = [&] {
    if (nested) return;
    nested = true;
    pump_.Post([&] { inner.Execute(); });
  };
  outer.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    pump_.Post(ClickOn(Button::btnclose));
  };
  outer.Execute();

  EXPECT_EQ(JournalOf({"On"}),
            (Trace{"OnBegin", "OnScan 1 [resume step]", "OnScan 2 [pause]", "OnScan 3 [pause]", "OnEnd"}));
  EXPECT_EQ(FakeWindow::Stats().destroyed, 1);
}

// The demo's Parse clicked during a step wait, both boxes ticked: the nested run takes over the window,
// and the Done that ends it in its own end wait leaves the outer run to scan the rest of its file, free
// running, and to count its whole total.
TEST_F(RunNestedTest, DoneInANestedRunLeavesTheOuterRunToScanItsWholeFile) {
  TQuirn outer;
  PrepareScan(outer, 3);
  SetSwitches(outer, true, true, true);
  TQuirn inner;
  inner.Filename = WriteFile("inner.txt", "a b c\r\nd\r\n");
  inner.Action = 1;
  SetSwitches(inner, true, true, false);
  inner.OnScan = [&] { FakeWindow::Note("inner OnScan " + std::to_string(inner.LineNumber())); };
  inner.OnEnd = [&] {
    FakeWindow::Note("inner OnEnd");
    pump_.Post(ClickOn(Button::btnclose));
  };
  std::int32_t total = 0;
  outer.OnScan = [&] {
    NoteScan(outer);
    total += outer.TokenCount();
  };
  bool nested = false;
  pump_.whenIdle = [&] {
    if (nested) return;
    nested = true;
    pump_.Post([&] {
      inner.Execute();
      FakeWindow::Note("inner run over");
    });
  };
  outer.Execute();

  EXPECT_EQ(JournalOf({"On", "inner ", "click "}),
            (Trace{"OnBegin", "OnScan 1 [resume step]", "inner OnScan 1", "inner OnScan 2", "inner OnEnd",
                   "click btnclose", "inner run over", "OnScan 2", "OnScan 3", "OnEnd"}));
  EXPECT_EQ(total, 6);
  EXPECT_EQ(outer.Action, 1);  // not ended early
  EXPECT_EQ(inner.Action, 1);
  EXPECT_EQ(FakeWindow::Stats().created, 1);
  EXPECT_TRUE(FakeWindow::Live().empty());
  EXPECT_EQ(pump_.Waits(), 2);  // the outer run's step wait, the inner run's end wait
}

// While a nested run without the visualiser runs, the window still shows the outer run: its Done ends
// the outer run, and the nested run scans its whole file.
TEST_F(RunNestedTest, DoneDuringANestedRunWithoutVisualsEndsTheRunTheWindowShows) {
  TQuirn outer;
  PrepareScan(outer, 3);
  SetSwitches(outer, true, true, true);
  TQuirn inner;
  inner.Filename = WriteFile("inner.txt", "a\r\nb\r\nc\r\n");
  inner.Action = 1;
  inner.OnBegin = [&] { pump_.Post(ClickOn(Button::btnclose)); };  // the inner run's next pump clicks it
  inner.OnScan = [&] { FakeWindow::Note("inner OnScan " + std::to_string(inner.LineNumber())); };
  inner.OnEnd = [] { FakeWindow::Note("inner OnEnd"); };
  bool nested = false;
  pump_.whenIdle = [&] {
    if (nested) return;
    nested = true;
    pump_.Post([&] { inner.Execute(); });
  };
  outer.Execute();

  EXPECT_EQ(JournalOf({"On", "inner ", "click "}),
            (Trace{"OnBegin", "OnScan 1 [resume step]", "click btnclose", "inner OnScan 1", "inner OnScan 2",
                   "inner OnScan 3", "inner OnEnd", "OnEnd"}));
  EXPECT_EQ(outer.Action, 2);  // ended early
  EXPECT_EQ(inner.Action, 1);
  ASSERT_EQ(FakeWindow::Live().size(), 1u);
  EXPECT_FALSE(FakeWindow::Live().front()->IsShown());
}

// A run started from the wait at the end of another: during it the window offers no Replay (the waiting
// run's), at its own end it waits and offers its own, and its Replay and Done act on it alone. Its Done
// destroys the window, which ends the outer run's wait too.
class RunNestedEndWaitTest : public RunFixture, public ::testing::WithParamInterface<int> {};

TEST_P(RunNestedEndWaitTest, EachRunOffersItsOwnReplay) {
  const int replays = GetParam();
  TQuirn inner;
  inner.Filename = WriteFile("inner.txt", "a b\r\nc\r\n");
  inner.Action = 1;
  SetSwitches(inner, true, true, false);
  inner.OnScan = [&] {
    const bool replay = FakeWindow::Current()->State().Enabled(Button::btnReplay);
    FakeWindow::Note("inner OnScan " + std::to_string(inner.LineNumber()) + (replay ? " Replay" : ""));
  };
  int innerEnds = 0;
  inner.OnEnd = [&] {
    FakeWindow::Note("inner OnEnd");
    pump_.Post(ClickOn(++innerEnds <= replays ? Button::btnReplay : Button::btnclose));
  };
  TQuirn outer;
  PrepareScan(outer, 1);
  SetSwitches(outer, true, true, false);
  outer.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    pump_.Post([&] {
      inner.Execute();
      FakeWindow::Note("inner run over");
    });
  };
  outer.Execute();

  Trace expected = {"window 1 created", "OnEnd", "btnReplay:on", "btnReplay:off"};
  const Trace innerRun = {"inner OnScan 1", "inner OnScan 2", "inner OnEnd", "btnReplay:on"};
  for (int n = 0; n < replays; ++n)
    expected = Concat({expected, innerRun, {"click btnReplay", "btnReplay:off"}});
  expected = Concat({expected, innerRun, {"click btnclose", "window 1 destroyed", "inner run over"}});
  EXPECT_EQ(JournalOf({"OnEnd", "inner ", "click ", "btnReplay:o", "window "}), expected);
  EXPECT_EQ(innerEnds, replays + 1);
  EXPECT_EQ(pump_.Waits(), replays + 2);
}

INSTANTIATE_TEST_SUITE_P(Run, RunNestedEndWaitTest, ::testing::Values(0, 1),
                         [](const auto& row) { return row.param == 0 ? "Done" : "ReplayThenDone"; });

// A nested run that fails after taking over the window (its output would replace its input) leaves
// Execute with the window still up: the window goes back to the outer run, which waits in it at its
// end and ends it with its own Done.
TEST_F(RunNestedTest, WindowOfAFailedNestedRunGoesBackToTheOuterRun) {
  TQuirn outer;
  PrepareScan(outer, 2);
  SetSwitches(outer, true, true, true);
  TQuirn inner;
  inner.Filename = WriteFile("inner.txt", "a\r\n");
  inner.OutputFile = inner.Filename;
  inner.OutputOverwrite = true;
  inner.Action = 1;
  SetSwitches(inner, true, true, false);
  bool nested = false;
  pump_.whenIdle = [&] {
    if (nested) return;
    nested = true;
    pump_.Post([&] {
      try {
        inner.Execute();
      } catch (const EInOutError& error) {
        FakeWindow::Note(std::string("inner run failed: ") + error.what());
      }
    });
  };
  outer.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    pump_.Post(ClickOn(Button::btnclose));
  };
  outer.Execute();

  const Trace failed = JournalOf({"inner run failed"});
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_THAT(failed.front(), ::testing::HasSubstr("it is the input file"));
  EXPECT_EQ(JournalOf({"On", "btnReplay:o", "click ", "window "}),
            (Trace{"window 1 created", "OnBegin", "OnScan 1 [resume step]", "btnReplay:off",
                   "OnScan 2 [pause]", "OnEnd", "btnReplay:on", "click btnclose", "window 1 destroyed"}));
  EXPECT_TRUE(FakeWindow::Live().empty());
}

// The threads of this process, as the kernel lists them.
std::size_t ThreadCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A scan of a large file reads ahead on a thread of its own; a scan nested in it reads on its own thread,
// so nesting costs no thread and no read-ahead blocks.
TEST_F(RunNestedTest, NestedScanReadsWithoutAThreadOfItsOwn) {
  if (std::thread::hardware_concurrency() <= 1) GTEST_SKIP() << "no read-ahead on one core";
  std::string text;
  while (text.size() <= 2 * TTextReader::ReadAheadMinimum)
    text += "w x\r\n";
  TQuirn outer;
  outer.Filename = WriteFile("outer.txt", text);
  outer.Action = 1;
  TQuirn inner;
  inner.Filename = WriteFile("inner.txt", text);
  inner.Action = 1;
  std::size_t outerThreads = 0;
  std::size_t innerThreads = 0;
  inner.OnScan = [&] {
    innerThreads = ThreadCount();
    inner.Action = 2;  // one line is enough
  };
  outer.OnScan = [&] {
    outerThreads = ThreadCount();
    outer.Action = 2;
    inner.Execute();
  };
  const std::size_t before = ThreadCount();
  outer.Execute();
  EXPECT_GT(outerThreads, before);  // the outer scan's reader (ThreadSanitizer may add one of its own)
  EXPECT_EQ(innerThreads, outerThreads);
}

// A window that the user minimised comes back whenever a run waits in it.
struct MinimisedCase {
  const char* name;
  bool stepMode;
  bool minimiseAfterLine;  // else at the end of the scan
  Trace trace;
};
void PrintTo(const MinimisedCase& row, std::ostream* os) {
  *os << row.name;
}

const MinimisedCase kMinimisedCases[] = {
    {"StepWait",
     true,
     true,
     {"OnScan 1 [resume step]", "BringBack", "mainpanel=STEP MODE", "click btnclose", "OnEnd"}},
    {"EndWait", false, false, {"OnScan 1 [pause]", "OnEnd", "BringBack", "btnReplay:on", "click btnclose"}},
};

class RunMinimisedTest : public RunFixture, public ::testing::WithParamInterface<MinimisedCase> {};

TEST_P(RunMinimisedTest, WaitBringsTheWindowBack) {
  const MinimisedCase& row = GetParam();
  TQuirn quirn;
  PrepareScan(quirn, 1);
  SetSwitches(quirn, true, true, row.stepMode);
  quirn.OnScan = [&] {
    NoteScan(quirn);
    if (row.minimiseAfterLine) FakeWindow::Current()->MinimiseByUser();
  };
  quirn.OnEnd = [&] {
    FakeWindow::Note("OnEnd");
    if (!row.minimiseAfterLine) FakeWindow::Current()->MinimiseByUser();
  };
  bool minimisedInWait = true;
  pump_.whenIdle = [&] {
    minimisedInWait = FakeWindow::Current()->State().minimised;
    pump_.Post(ClickOn(Button::btnclose));
  };
  quirn.Execute();
  EXPECT_FALSE(minimisedInWait);
  EXPECT_EQ(JournalOf({"OnScan", "OnEnd", "BringBack", "mainpanel=STEP", "btnReplay:o", "click "}),
            row.trace);
}

INSTANTIATE_TEST_SUITE_P(Run, RunMinimisedTest, ::testing::ValuesIn(kMinimisedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// --- What a run writes to the window ---

struct PrepareCase {
  const char* name;
  std::int16_t action;
  bool keepVisuals;
  bool stepMode;
  bool outputFile;
  TBrellconvert convertCase;
  const char* inputText;
  const char* outputText;
  bool meterShown;
  bool progressShown;
  int height;
  bool pauseEnabled;
  bool resumeAndStepEnabled;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const PrepareCase& row, std::ostream* os) {
  *os << row.name;
}

// The stored window is 374 pixels high; without the 50-pixel toolbar it loses 50 - 9.
const PrepareCase kPrepareCases[] = {
    {"ScanWithOutputFile", 1, false, false, true, ccUpper, "File Input: in.txt", "File Output: out.txt", true,
     true, 374 - 50 + 9, true, false},
    {"PatternScanWithoutOutputFile", 3, true, false, false, ccLower, "File Input: in.txt",
     "File Output: None", true, false, 374, true, false},
    {"ScanInStepMode", 1, true, true, false, ccNone, "File Input: in.txt", "File Output: None", true, false,
     374, false, true},
    {"ParseOnly", 0, true, true, true, ccNone, "File Input: None", "File Output: None", false, true, 374,
     false, false},
};

class VisualsPrepareTest : public RunFixture, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(VisualsPrepareTest, FillsInTheWindowBeforeTheRun) {
  const PrepareCase& row = GetParam();
  TQuirn quirn;
  quirn.Filename = WriteFile("in.txt", "a b\r\n");
  quirn.Action = row.action;
  if (row.outputFile) quirn.OutputFile = dir_.File("out.txt");
  quirn.ConvertCase = row.convertCase;
  quirn.OutputEmbraceChars = "<>";
  quirn.Visualcaption = "Caption X";
  quirn.Pattern = "a?c";
  quirn.MatchQuotes = true;
  SetSwitches(quirn, true, row.keepVisuals, row.stepMode);
  std::optional<FakeWindowState> prepared;
  pump_.Post([&] {  // dispatched by the pump at the end of PrepareVisuals
    if (FakeWindow* window = FakeWindow::Current()) prepared = window->State();
  });
  pump_.whenIdle = [&] { pump_.Post(ClickOn(Button::btnclose)); };
  quirn.Execute();

  ASSERT_TRUE(prepared.has_value());
  const FakeWindowState& state = *prepared;
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.left, 1);
  EXPECT_EQ(state.top, 1);
  EXPECT_EQ(state.Text(Text::mainpanel), "Executing...");
  EXPECT_EQ(state.Text(Text::Caption), "Caption X");
  EXPECT_EQ(state.Text(Text::inputlabel), row.inputText);
  EXPECT_EQ(state.Text(Text::outputlabel), row.outputText);
  EXPECT_EQ(state.Text(Text::outsep), "Output Separator: [,]");
  EXPECT_EQ(state.Text(Text::emb), "Output Embracer: <>");
  EXPECT_EQ(state.Text(Text::pat), "Pattern: a?c");
  EXPECT_EQ(state.Text(Text::sep), "Separator: []");
  EXPECT_TRUE(state.Checked(TVisualsCheck::matchcheck));
  EXPECT_FALSE(state.Checked(TVisualsCheck::filtercheck));
  EXPECT_EQ(state.Checked(TVisualsCheck::upper), row.convertCase == ccUpper);
  EXPECT_EQ(state.Checked(TVisualsCheck::lower), row.convertCase == ccLower);
  EXPECT_EQ(state.Shown(Part::meter), row.meterShown);
  EXPECT_EQ(state.Shown(Part::Label6), row.progressShown);
  for (Part part : kToolbar) {
    EXPECT_EQ(state.Shown(part), row.keepVisuals) << test::Name(part);
  }
  EXPECT_EQ(state.height, row.height);
  EXPECT_EQ(state.Enabled(Button::btnpause), row.pauseEnabled);
  EXPECT_EQ(state.Enabled(Button::btnResume), row.resumeAndStepEnabled);
  EXPECT_EQ(state.Enabled(Button::btnstep), row.resumeAndStepEnabled);
}

INSTANTIATE_TEST_SUITE_P(Visuals, VisualsPrepareTest, ::testing::ValuesIn(kPrepareCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(VisualsTest, ParseLineShowsTheConvertedLineAndItsTokens) {
  TQuirn quirn;
  SetSwitches(quirn, true, false, false);
  quirn.ConvertCase = ccUpper;
  quirn.SetLineText("alpha beta gamma");
  quirn.OnParse = [&] { pump_.Post([] { FakeWindow::Note("pumped"); }); };
  quirn.Execute();
  EXPECT_EQ(JournalAfter("ShowAndRaise"),
            (Trace{"Memo1=", "Memo2=", "Memo3=", "ClearTokens", "mainpanel=Parsing...",
                   "Memo1=ALPHA BETA GAMMA", "Memo2=ALPHA BETA GAMMA", "AddTokens(ALPHA|BETA|GAMMA)",
                   "pumped", "Tokenpanel=Tokens: 3", "Close", "window 1 destroyed"}));
}

TEST_F(VisualsTest, ScanShowsEachLineAndDone) {
  TQuirn quirn;
  // 10 bytes; the last line has no line end, but counts two, so the scan reads 120 percent.
  quirn.Filename = WriteFile("input.txt", "a b\r\n\r\nxyz");
  quirn.Action = 3;
  quirn.Pattern = "a";
  SetSwitches(quirn, true, true, false);
  std::vector<std::int32_t> percents;
  quirn.OnParse = [&] { pump_.Post([] { FakeWindow::Note("pumped"); }); };
  quirn.OnScan = [&] {
    FakeWindow::Note("OnScan " + std::to_string(quirn.LineNumber()));
    percents.push_back(quirn.PercentDone());
  };
  quirn.OnEnd = [] { FakeWindow::Note("OnEnd"); };
  pump_.whenIdle = [&] { pump_.Post(ClickOn(Button::btnclose)); };
  quirn.Execute();

  Trace cleared = {"Memo1=", "Memo2=", "Memo3=", "ClearTokens"};
  Trace expected = Concat({
      cleared,
      {"mainpanel=Parsing...", "Memo1=a b", "Memo2=a b", "AddTokens(a|b)", "pumped", "Tokenpanel=Tokens: 2",
       "mainpanel=Matching Pattern...", "mainpanel=Matching Pattern...", "mainpanel=Scanning...",
       "textlabel=Text (length = 3)", "tokenlabel=2 Tokens", "linepanel=Line: 1", "meter%50",
       "Outputmeter%50", "OnScan 1"},
      cleared,  // the empty line leaves the status texts alone and runs no pump
      {"mainpanel=Scanning...", "textlabel=Text (length = 0)", "tokenlabel=0 Tokens", "linepanel=Line: 2",
       "meter%70", "Outputmeter%70", "OnScan 2", "pumped"},
      cleared,
      {"mainpanel=Parsing...", "Memo1=xyz", "Memo2=xyz", "AddTokens(xyz)", "pumped", "Tokenpanel=Tokens: 1",
       "mainpanel=Matching Pattern...", "mainpanel=Scanning...", "textlabel=Text (length = 3)",
       "tokenlabel=1 Tokens", "linepanel=Line: 3", "meter%100", "Outputmeter%100", "OnScan 3"},
      {"OnEnd", "mainpanel=Done", "btnpause:off", "btnResume:off", "btnstep:off", "btnReplay:on",
       "click btnclose", "Close", "Close", "window 1 destroyed"},
  });
  EXPECT_EQ(JournalAfter("ShowAndRaise"), expected);
  EXPECT_EQ(percents, (std::vector<std::int32_t>{50, 70, 120}));
}

TEST_F(VisualsTest, NoDoneDisplayWithoutKeepVisuals) {
  TQuirn quirn;
  PrepareScan(quirn, 1);
  SetSwitches(quirn, true, false, false);
  quirn.Execute();
  EXPECT_EQ(JournalAfter("OnEnd"), (Trace{"Close", "window 1 destroyed"}));
}

}  // namespace
}  // namespace quirn
