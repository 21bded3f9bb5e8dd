// SPDX-License-Identifier: MIT
// InstallQtVisuals: the window factory and the pump, tied to the QApplication's lifetime.
#include "visualiser/qt_visuals.h"

#include <QApplication>

#include "component/quirn.h"
#include "component/run_control.h"
#include "visualiser/brell_visuals.h"
#include "visualiser/qt_pump.h"

namespace quirn {

void InstallQtVisuals() {
  static TQtMessagePump pump;
  Q_ASSERT(qApp != nullptr);
  RegisterVisualsFactory([](TQuirn& owner) -> TVisualsWindow* { return new TBrellVisuals(&owner); });
  Application.InstallPump(&pump);
  QObject::connect(qApp, &QObject::destroyed, [] {
    if (Application.Pump() == &pump) Application.InstallPump(nullptr);
    RegisterVisualsFactory({});
  });
}

}  // namespace quirn
