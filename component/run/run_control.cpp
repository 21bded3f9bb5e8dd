// Run control: each run's flags, the waits of a run, the end phase with Replay and Done, and the buttons.
//
// Nested runs (Execute called from an event handler, or from another user-interface event during a wait)
// are allowed and run in full, each with its own flags. A nested run with Visuals takes over the window
// in use: its buttons then steer the nested run, and at its end the nested run destroys the window as
// any run does, or hands it back when it leaves it alive. A wait that a nested run ran inside ends when
// that run is over, and the outer run goes on free running; only the wait at the end of a run goes on
// waiting for its Replay or Done. Every use of the window goes through WindowOf, which gives a run only
// the window that shows it, so no run touches a window that another run destroyed or made.
#include "component/run_control.h"

#include <utility>

#include "component/quirn.h"
#include "component/quirn_p.h"
#include "platform/application.h"

namespace quirn {

std::atomic<bool> VisualsCreated{false};
TVisualsWindow* VisualsForm = nullptr;

namespace detail {
TVisualsFactory& VisualsFactory() {
  static TVisualsFactory factory;
  return factory;
}
}  // namespace detail

namespace {

// Runs of Execute on this thread: those in progress, and how many have started (a wait compares the
// count before and after a message to tell that a nested run started meanwhile). Per thread, since the
// command runs components on several threads at once.
thread_local int RunsInProgress = 0;
thread_local unsigned RunStarts = 0;

// Blocks for the next message; the caller tests the flags after it.
void WaitForMessage() {
  Application.WaitAndProcessMessages();
}

// A wait ends at once when a run nested in it has started and ended (the message it dispatched ran it).
void PauseWait(TRunControl& run) {
  const unsigned starts = RunStarts;
  while (run.Paused && !run.Running && CanWait(WindowOf(run))) {
    WaitForMessage();
    if (run.Aborted || run.Running || RunStarts != starts) break;
  }
}

void StepWait(TRunControl& run) {
  const unsigned starts = RunStarts;
  run.Stepping = false;
  while (!run.Stepping && CanWait(WindowOf(run))) {
    WaitForMessage();
    if (run.Aborted || run.Running || RunStarts != starts) break;
  }
}

// After a nested run ended its wait, the outer run goes on free running, and its window (when the nested
// run left it) offers the buttons of free running, as after Resume.
void GoOnAfterNestedRun(TRunControl& run) {
  if (run.Aborted) return;
  run.Paused = false;
  run.Stepping = false;
  run.Running = true;
  TVisualsWindow* window = WindowOf(run);
  if (window == nullptr) return;
  window->SetEnabled(TVisualsButton::btnResume, false);
  window->SetEnabled(TVisualsButton::btnpause, true);
  window->SetEnabled(TVisualsButton::btnstep, false);
}

// Hides and destroys a run's own window, if it has one; the next run makes a new one.
void DestroyWindow(TVisualsWindow* window) noexcept {
  if (window == nullptr) return;
  window->Close();
  delete window;  // its destructor clears VisualsForm
  VisualsCreated = false;
}

}  // namespace

void RegisterVisualsFactory(TVisualsFactory factory) {
  detail::VisualsFactory() = std::move(factory);
}

TVisualsWindow::~TVisualsWindow() {
  if (VisualsForm == this) VisualsForm = nullptr;
}

void ResetSharedRunControl() noexcept {
  VisualsCreated.store(false, std::memory_order_relaxed);
}

TVisualsWindow* WindowOf(const TRunControl& run) noexcept {
  TVisualsWindow* window = VisualsForm;
  return window != nullptr && window->ShownRun() == &run ? window : nullptr;
}

bool CanWait(const TVisualsWindow* window) noexcept {
  return window != nullptr && window->IsShown() && window->IsPartShown(TVisualsPart::btnclose) &&
         Application.Pump() != nullptr;
}

void DestroyVisualsForm() noexcept {
  if (VisualsForm == nullptr) return;
  VisualsForm->Close();
  delete VisualsForm;  // its destructor clears VisualsForm
}

void BringBackVisualsForm() {
  TVisualsWindow* window = VisualsForm;
  if (window != nullptr && window->ShownRun() != nullptr && window->IsShown()) window->BringBack();
}

void WaitWhilePausedOrStepping(TRunControl& run) {
  TVisualsWindow* window = WindowOf(run);
  if (!CanWait(window)) return;
  const bool pauseWait = run.Paused && !run.Stepping;
  window->BringBack();
  window->SetText(TVisualsText::mainpanel, pauseWait ? "PAUSED" : "STEP MODE");
  const unsigned starts = RunStarts;
  if (pauseWait)
    PauseWait(run);
  else if (!run.Paused && run.Stepping && !run.Running)
    StepWait(run);
  if (RunStarts != starts) GoOnAfterNestedRun(run);
}

namespace detail {

TRunScope::TRunScope(TRun*& current, TRun& run) noexcept : current_(current), before_(current) {
  current_ = &run;
  ++RunsInProgress;
}

TRunScope::~TRunScope() {
  TRun& run = *current_;
  if (TVisualsWindow* window = WindowOf(run.flags)) window->SetShownRun(run.windowShownBefore);
  current_ = before_;
  --RunsInProgress;
}

bool RunIsNested() noexcept {
  return RunsInProgress > 1;
}

void TQuirnPrivate::ResetRunControl() noexcept {
  ++RunStarts;
  TRunControl& flags = run->flags;
  flags.Aborted = false;
  flags.VisualsClosed = false;
  flags.Paused = false;
  flags.Running = !stepMode;
  flags.Stepping = stepMode;
}

// Returns true when the user asked for a replay; Execute then runs again in its own loop, so any number
// of replays take constant stack. The switches are read as they stand now.
bool TQuirnPrivate::FinishRun() {
  TRunControl& flags = run->flags;
  TVisualsWindow* window = WindowOf(flags);
  if (q.Visuals() && !flags.VisualsClosed && !keepVisuals) {
    DestroyWindow(window);
    flags.VisualsClosed = true;
    return false;
  }
  if (flags.VisualsClosed) {  // Done during the run: the hidden window stays with its owner
    if (window != nullptr) VisualsCreated = false;
    return false;
  }
  // A handler cleared Visuals during the run: no run uses the window any more.
  if (window != nullptr && !q.Visuals()) {
    DestroyWindow(window);
    return false;
  }
  if (!keepVisuals || !CanWait(window)) return false;
  return WaitForReplayOrDone(flags, *window);
}

// The wait at the end of a run: true when Replay ended it.
bool TQuirnPrivate::WaitForReplayOrDone(TRunControl& flags, TVisualsWindow& shown) {
  shown.BringBack();
  shown.SetEnabled(TVisualsButton::btnReplay, true);
  unsigned starts = RunStarts;
  TVisualsWindow* window = &shown;
  while (!flags.VisualsClosed && !flags.ReplayRequested && !flags.Aborted && CanWait(window)) {
    WaitForMessage();
    window = WindowOf(flags);
    // A nested run that handed the window back leaves it to this wait again, with Replay to offer.
    if (RunStarts != starts && window != nullptr) window->SetEnabled(TVisualsButton::btnReplay, true);
    starts = RunStarts;
  }
  if (flags.Aborted) {
    DestroyWindow(window);
    return false;
  }
  if (!flags.ReplayRequested) return false;  // a nested run closed the window during the wait
  flags.ReplayRequested = false;
  if (window != nullptr) window->SetEnabled(TVisualsButton::btnReplay, false);
  // A replay without Visuals leaves the window without a run behind it.
  if (!q.Visuals()) DestroyWindow(window);
  return true;
}

}  // namespace detail

void btncloseClick(TVisualsWindow& window) {
  if (TRunControl* run = window.ShownRun()) {
    run->Aborted = true;
    run->VisualsClosed = true;
    run->Running = true;
    run->Paused = false;
    run->Stepping = false;
  }
  std::weak_ptr<const void> alive = window.Lifetime();
  Application.ProcessMessages();
  if (!alive.expired()) window.Close();
}

void btnpauseClick(TVisualsWindow& window) {
  if (TRunControl* run = window.ShownRun()) {
    run->Paused = true;
    run->Running = false;
  }
  window.SetEnabled(TVisualsButton::btnResume, true);
  window.SetEnabled(TVisualsButton::btnstep, true);
  window.SetEnabled(TVisualsButton::btnpause, false);
  Application.ProcessMessages();
}

void btnResumeClick(TVisualsWindow& window) {
  if (TRunControl* run = window.ShownRun()) {
    run->Paused = false;
    run->Stepping = false;
    run->Running = true;
  }
  window.SetEnabled(TVisualsButton::btnResume, false);
  window.SetEnabled(TVisualsButton::btnpause, true);
  window.SetEnabled(TVisualsButton::btnstep, false);
  Application.ProcessMessages();
}

void btnstepClick(TVisualsWindow& window) {
  if (TRunControl* run = window.ShownRun()) {
    run->Stepping = true;
    run->Paused = false;
    run->Running = false;
  }
  Application.ProcessMessages();
}

void btnReplayClick(TVisualsWindow& window) {
  if (TRunControl* run = window.ShownRun()) run->ReplayRequested = true;
  Application.ProcessMessages();
}

}  // namespace quirn
