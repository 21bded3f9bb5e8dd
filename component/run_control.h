// Run control: the flags of each run, the guarded reference to the visualiser window in use, the wait
// after a scanned line and the five button operations that the window's click handlers call.
#pragma once

#include <atomic>

#include "component/visuals_window.h"

namespace quirn {

// The flags of one run. Every run of Execute has a set of its own: its waits read it, and the buttons of
// the window that shows the run set it. So a run nested in another (started by a handler) neither ends
// the other's wait nor takes its Done, and a run without a window is the only one that touches its
// flags: components that run on several threads at once share nothing here.
struct TRunControl {
  bool Paused = false;
  bool Running = true;
  bool Stepping = false;
  bool ReplayRequested = false;
  bool Aborted = false;
  bool VisualsClosed = false;
};

// Whether the next run with Visuals reuses the window in use instead of making a new one. Shared by
// every TQuirn in the process; written from any thread (every constructor clears it).
extern std::atomic<bool> VisualsCreated;
// The window in use, or null; a destroyed window clears it (TVisualsWindow's destructor). Only runs
// with Visuals set use it, on the GUI thread.
extern TVisualsWindow* VisualsForm;

// The reset that constructing a TQuirn performs: the next run with Visuals makes a new window.
void ResetSharedRunControl() noexcept;

// The window in use when it shows `run`, else null: a run writes only to its own window.
[[nodiscard]] TVisualsWindow* WindowOf(const TRunControl& run) noexcept;
// Whether a run may wait in `window` now: only while it is shown with the Done button that ends every
// wait, and a message pump is installed to deliver its clicks.
[[nodiscard]] bool CanWait(const TVisualsWindow* window) noexcept;
// Waits after a scanned line while the run is paused or single-stepped. Called on every line, so the
// test for neither is inline.
void WaitWhilePausedOrStepping(TRunControl& run);
inline void WaitAfterLine(TRunControl& run) {
  if (run.Paused || (run.Stepping && !run.Running)) WaitWhilePausedOrStepping(run);
}
// Hides and destroys the window in use, if there is one.
void DestroyVisualsForm() noexcept;
// Restores the window in use when it is minimised while a run shows it: for a program whose close
// waits for the runs in progress, so that the user sees what they wait for.
void BringBackVisualsForm();

// The button operations; each acts on the flags of the run that the window shows and on the window's
// buttons.
void btncloseClick(TVisualsWindow& window);   // Done
void btnpauseClick(TVisualsWindow& window);   // Pause
void btnResumeClick(TVisualsWindow& window);  // Resume
void btnstepClick(TVisualsWindow& window);    // Step
void btnReplayClick(TVisualsWindow& window);  // Replay

namespace detail {

// The factory that RegisterVisualsFactory installed; empty without a GUI.
TVisualsFactory& VisualsFactory();

// One call of Execute: its flags, and the run that its window showed before this one took it over.
struct TRun {
  TRunControl flags;
  TRunControl* windowShownBefore = nullptr;
};

// Makes `run` the run in progress of a component for one Execute, and puts back the one it held before
// (a run of the same component further down the stack) on every way out, a failure included; a window
// that this run took over goes back to the run it showed before.
class TRunScope {
 public:
  TRunScope(TRun*& current, TRun& run) noexcept;
  ~TRunScope();
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  TRun*& current_;
  TRun* before_;
};

// Whether the run starting on this thread is nested in another run there (started by one of its
// handlers, or by a message that one of its pumps dispatched).
[[nodiscard]] bool RunIsNested() noexcept;

}  // namespace detail

}  // namespace quirn
