// Run control: the shared flags, the waits of a run, the end phase with Replay and Done, and the buttons.
//
// Nested runs (Execute called from an event handler, or from another user-interface event during a wait)
// are allowed and run in full. They share the flags and the window with the outer run: a nested run's
// start resets the flags, which ends any wait of the outer run, and its end may destroy the window. Every
// use of the window therefore goes through VisualsForm, which a destroyed window clears, and code that
// holds a window across a pump checks its lifetime afterwards; a run whose window is gone goes on
// without displays and never waits.
#include "component/run_control.h"

#include <atomic>
#include <utility>

#include "component/quirn.h"
#include "component/quirn_p.h"
#include "platform/application.h"

namespace quirn {

TRunControl RunControl;
TVisualsWindow* VisualsForm = nullptr;

namespace detail {
TVisualsFactory& VisualsFactory() {
  static TVisualsFactory factory;
  return factory;
}
}  // namespace detail

namespace {

// Counts the starts of runs, so that a wait can tell that a nested run started (and reset the flags)
// while it waited.
std::atomic<unsigned> RunStarts{0};  // the command runs components on several threads at once

// Blocks for the next message; the caller tests the flags after it.
void WaitForMessage() {
  Application.WaitAndProcessMessages();
}

void PauseWait() {
  while (RunControl.Paused && !RunControl.Running && CanWait()) {
    WaitForMessage();
    if (RunControl.Aborted || RunControl.Running) break;
  }
}

void StepWait() {
  RunControl.Stepping = false;
  while (!RunControl.Stepping && CanWait()) {
    WaitForMessage();
    if (RunControl.Aborted || RunControl.Running) break;
  }
}

// A nested run that ended the wait leaves the run free (its start reset the flags), while the window
// still offers Resume and Step: show the buttons of free running, as Resume would.
void ShowButtonsAfterNestedRun() {
  const TRunControl& flags = RunControl;
  if (VisualsForm == nullptr || !flags.Running || flags.Paused || flags.Aborted) return;
  VisualsForm->SetEnabled(TVisualsButton::btnResume, false);
  VisualsForm->SetEnabled(TVisualsButton::btnpause, true);
  VisualsForm->SetEnabled(TVisualsButton::btnstep, false);
}

}  // namespace

void RegisterVisualsFactory(TVisualsFactory factory) {
  detail::VisualsFactory() = std::move(factory);
}

TVisualsWindow::~TVisualsWindow() {
  if (VisualsForm == this) VisualsForm = nullptr;
}

bool CanWait() noexcept {
  return VisualsForm != nullptr && VisualsForm->IsShown() &&
         VisualsForm->IsPartShown(TVisualsPart::btnclose) && Application.Pump() != nullptr;
}

void DestroyVisualsForm() noexcept {
  if (VisualsForm == nullptr) return;
  VisualsForm->Close();
  delete VisualsForm;  // its destructor clears VisualsForm
}

void WaitWhilePausedOrStepping() {
  const TRunControl& flags = RunControl;
  if (!CanWait()) return;
  bool pauseWait = flags.Paused && !flags.Stepping;
  VisualsForm->SetText(TVisualsText::mainpanel, pauseWait ? "PAUSED" : "STEP MODE");
  const unsigned runStarts = RunStarts.load(std::memory_order_relaxed);
  if (pauseWait)
    PauseWait();
  else if (!flags.Paused && flags.Stepping && !flags.Running)
    StepWait();
  if (RunStarts.load(std::memory_order_relaxed) != runStarts) ShowButtonsAfterNestedRun();
}

void StoreRunControl(const TRunControl& flags) noexcept {
  const auto store = [](bool& flag, bool value) {
    if (flag != value) flag = value;
  };
  store(RunControl.Paused, flags.Paused);
  store(RunControl.Running, flags.Running);
  store(RunControl.Stepping, flags.Stepping);
  store(RunControl.ReplayRequested, flags.ReplayRequested);
  store(RunControl.Aborted, flags.Aborted);
  store(RunControl.VisualsClosed, flags.VisualsClosed);
  store(RunControl.VisualsCreated, flags.VisualsCreated);
}

namespace detail {

void TQuirnPrivate::ResetRunControl() noexcept {
  RunStarts.fetch_add(1, std::memory_order_relaxed);
  TRunControl flags = RunControl;
  flags.Aborted = false;
  flags.VisualsClosed = false;
  flags.Paused = false;
  flags.Running = !stepMode;
  flags.Stepping = stepMode;
  StoreRunControl(flags);
}

// Returns true when the user asked for a replay; Execute then runs again in its own loop, so any number
// of replays take constant stack. `runVisuals` and `runKeepVisuals` are the switches as the run began.
bool TQuirnPrivate::FinishRun(bool runVisuals, bool runKeepVisuals) {
  TRunControl& flags = RunControl;
  if (runVisuals && !flags.VisualsClosed && !runKeepVisuals) {
    DestroyVisualsForm();
    flags.VisualsClosed = true;
    flags.VisualsCreated = false;
    return false;
  }
  if (flags.VisualsClosed) {  // Done during the run: the hidden window stays with its owner
    flags.VisualsCreated = false;
    return false;
  }
  if (!runKeepVisuals || !CanWait()) return false;
  VisualsForm->SetEnabled(TVisualsButton::btnReplay, true);
  while (!flags.VisualsClosed && !flags.ReplayRequested && !flags.Aborted && CanWait())
    WaitForMessage();
  if (flags.Aborted) {
    DestroyVisualsForm();
    flags.VisualsCreated = false;
    return false;
  }
  if (flags.ReplayRequested) {
    flags.ReplayRequested = false;
    if (VisualsForm != nullptr) VisualsForm->SetEnabled(TVisualsButton::btnReplay, false);
    // The replay runs in the window it was asked from, even if a handler (a nested run) cleared the
    // switches meanwhile: else it would run without the window and leave it open with no run behind it.
    q.SetVisuals(runVisuals);
    q.SetKeepVisuals(runKeepVisuals);
    return true;
  }
  return false;  // a nested run closed the window during the wait
}

}  // namespace detail

void btncloseClick(TVisualsWindow& window) {
  RunControl.Aborted = true;
  RunControl.VisualsClosed = true;
  RunControl.Running = true;
  RunControl.Paused = false;
  RunControl.Stepping = false;
  std::weak_ptr<const void> alive = window.Lifetime();
  Application.ProcessMessages();
  if (!alive.expired()) window.Close();
}

void btnpauseClick(TVisualsWindow& window) {
  RunControl.Paused = true;
  RunControl.Running = false;
  window.SetEnabled(TVisualsButton::btnResume, true);
  window.SetEnabled(TVisualsButton::btnstep, true);
  window.SetEnabled(TVisualsButton::btnpause, false);
  Application.ProcessMessages();
}

void btnResumeClick(TVisualsWindow& window) {
  RunControl.Paused = false;
  RunControl.Stepping = false;
  RunControl.Running = true;
  window.SetEnabled(TVisualsButton::btnResume, false);
  window.SetEnabled(TVisualsButton::btnpause, true);
  window.SetEnabled(TVisualsButton::btnstep, false);
  Application.ProcessMessages();
}

void btnstepClick(TVisualsWindow&) {
  RunControl.Stepping = true;
  RunControl.Paused = false;
  RunControl.Running = false;
  Application.ProcessMessages();
}

void btnReplayClick(TVisualsWindow&) {
  RunControl.ReplayRequested = true;
  Application.ProcessMessages();
}

}  // namespace quirn
