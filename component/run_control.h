// The process-wide run-control flags and the guarded reference to the visualiser window in use.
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
// The window in use, or null; a destroyed window clears it (TVisualsWindow's destructor).
extern TVisualsWindow* VisualsForm;

}  // namespace quirn
