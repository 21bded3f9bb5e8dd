// Run control: the shared flags, the start and end phases of a run and the visualiser's life.
#include "component/run_control.h"

#include <utility>

#include "component/quirn.h"
#include "platform/application.h"

namespace quirn {

// Takes the visualiser window through a run using one process-wide set of flags and one window
// pointer: ResetRunControl sets the starting flags, PrepareVisuals makes or reuses the window, and
// FinishRun destroys it unless visuals are kept.
TRunControl RunControl;
TVisualsWindow* VisualsForm = nullptr;

namespace {
// A function-local static is built on first use, so registering from another file's static
// initialiser works too.
TVisualsFactory& VisualsFactory() {
  static TVisualsFactory factory;
  return factory;
}
}  // namespace

void RegisterVisualsFactory(TVisualsFactory factory) {
  VisualsFactory() = std::move(factory);
}

TVisualsWindow::~TVisualsWindow() {
  if (VisualsForm == this) VisualsForm = nullptr;
}

// Leaves VisualsCreated alone, so that a kept window is reused.
void TQuirn::ResetRunControl() noexcept {
  RunControl.Aborted = false;
  RunControl.VisualsClosed = false;
  RunControl.Paused = false;
  RunControl.Running = !StepMode();
  RunControl.Stepping = StepMode();
}

void TQuirn::PrepareVisuals() {
  if (!RunControl.VisualsCreated) {
    TVisualsFactory& factory = VisualsFactory();
    if (!factory) return;
    VisualsForm = factory(*this);
    VisualsForm->SetPosition(Visualleft, Visualtop);
    RunControl.VisualsCreated = true;
  }
  if (VisualsForm == nullptr) return;
  VisualsForm->SetText(TVisualsText::mainpanel, "Executing...");
  VisualsForm->ShowAndRaise();
  Application.ProcessMessages();
}

void TQuirn::FinishRun() {
  if (Visuals() && !RunControl.VisualsClosed && !KeepVisuals()) {
    if (VisualsForm != nullptr) {
      VisualsForm->Close();
      delete VisualsForm;  // clears VisualsForm
    }
    // Makes a second call do nothing until ResetRunControl clears the flag.
    RunControl.VisualsClosed = true;
    RunControl.VisualsCreated = false;
  }
}

}  // namespace quirn
