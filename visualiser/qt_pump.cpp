// TQtMessagePump: processEvents, blocking or not.
#include "visualiser/qt_pump.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "component/run_control.h"
#include "visualiser/brell_visuals.h"

namespace quirn {

void TQtMessagePump::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtMessagePump::WaitAndProcessMessages() {
  // What the user now looks at while the run waits must be the run's latest state.
  if (auto* window = dynamic_cast<TBrellVisuals*>(VisualsForm)) window->ShowPending();
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace quirn
