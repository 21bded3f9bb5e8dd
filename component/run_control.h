// Run control: the process-wide flags, the guarded reference to the visualiser window in use, the wait
// after a scanned line and the five button operations that the window's click handlers call.
#pragma once

#include "component/visuals_window.h"

namespace quirn {

struct TRunControl {
  bool Paused = false;
  bool Running = false;
  bool Stepping = false;
  bool ReplayRequested = false;
  bool Aborted = false;
  bool VisualsClosed = false;
  bool VisualsCreated = false;
};

// Shared by every TQuirn in the process.
extern TRunControl RunControl;
// Sets the flags, storing only those that change: runs without a window on several threads at once (the
// command's workers) start with the flags already at rest, and so only read them.
void StoreRunControl(const TRunControl& flags) noexcept;
// The window in use, or null; a destroyed window clears it (TVisualsWindow's destructor).
extern TVisualsWindow* VisualsForm;

// Whether a run may wait now: only while a visible window shows the Done button that ends every wait,
// and a message pump is installed to deliver its clicks.
[[nodiscard]] bool CanWait() noexcept;
// Waits after a scanned line while the run is paused or single-stepped. Called on every line, so the
// test for neither is inline.
void WaitWhilePausedOrStepping();
inline void WaitAfterLine() {
  if (RunControl.Paused || (RunControl.Stepping && !RunControl.Running)) WaitWhilePausedOrStepping();
}
// Hides and destroys the window in use, if there is one.
void DestroyVisualsForm() noexcept;

// The button operations; each acts on the flags and on the buttons of the window that holds the button.
void btncloseClick(TVisualsWindow& window);   // Done
void btnpauseClick(TVisualsWindow& window);   // Pause
void btnResumeClick(TVisualsWindow& window);  // Resume
void btnstepClick(TVisualsWindow& window);    // Step
void btnReplayClick(TVisualsWindow& window);  // Replay

namespace detail {
// The factory that RegisterVisualsFactory installed; empty without a GUI.
TVisualsFactory& VisualsFactory();
}  // namespace detail

}  // namespace quirn
