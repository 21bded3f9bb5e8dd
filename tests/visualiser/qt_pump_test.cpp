// SPDX-License-Identifier: MIT
// TQtMessagePump and InstallQtVisuals: what a pass dispatches, that a wait blocks until an event comes,
// and that the pump and the window factory leave with the QApplication.
#include "visualiser/qt_pump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "component/quirn.h"
#include "component/run_control.h"
#include "platform/application.h"
#include "visualiser/brell_visuals.h"
#include "visualiser/qt_visuals.h"

class TQtPumpTest : public QObject {
  Q_OBJECT

 private slots:
  void passWithAWindowShownDispatchesWhatIsPending();
  void passWithoutAWindowDispatchesSoon();
  void waitBlocksUntilAnEventArrives();
  void waitShowsWhatTheRunWroteFirst();
  void installedUntilTheApplicationGoes();
};

void TQtPumpTest::passWithAWindowShownDispatchesWhatIsPending() {
  quirn::TQuirn owner;
  auto* window = new quirn::TBrellVisuals(&owner);
  quirn::VisualsForm = window;
  window->ShowAndRaise();
  quirn::TQtMessagePump pump;
  for (int round = 0; round < 3; ++round) {  // every pass, however soon after the last
    bool dispatched = false;
    QMetaObject::invokeMethod(
        this, [&] { dispatched = true; }, Qt::QueuedConnection);
    pump.ProcessMessages();
    QVERIFY(dispatched);
  }
  window->Close();
  QCOMPARE(quirn::VisualsForm, window);
  delete window;
  QCOMPARE(quirn::VisualsForm, nullptr);  // a destroyed window clears the reference
}

void TQtPumpTest::passWithoutAWindowDispatchesSoon() {
  quirn::TQtMessagePump pump;
  bool dispatched = false;
  QMetaObject::invokeMethod(
      this, [&] { dispatched = true; }, Qt::QueuedConnection);
  QElapsedTimer clock;
  clock.start();
  while (!dispatched && clock.elapsed() < 5000)
    pump.ProcessMessages();
  QVERIFY(dispatched);
}

void TQtPumpTest::waitBlocksUntilAnEventArrives() {
  quirn::TQtMessagePump pump;
  bool fired = false;
  QTimer::singleShot(50, this, [&] { fired = true; });
  while (!fired)
    pump.WaitAndProcessMessages();  // returns only once events have arrived; here the timer's
  QVERIFY(fired);
}

// The window holds a run's writes back until its next frame; a wait must not keep the user looking at an
// older state. The pump reaches the window only through VisualsForm.
void TQtPumpTest::waitShowsWhatTheRunWroteFirst() {
  quirn::TQuirn owner;
  auto* window = new quirn::TBrellVisuals(&owner);
  quirn::VisualsForm = window;
  window->SetText(quirn::TVisualsText::mainpanel, "Waiting");
  const auto* panel = window->Form()->findChild<QLabel*>(QStringLiteral("mainpanel"));
  QVERIFY(panel != nullptr);
  QCOMPARE(panel->text(), QString());
  std::optional<QString> shownInWait;
  QTimer::singleShot(0, this, [&] { shownInWait = panel->text(); });
  quirn::TQtMessagePump pump;
  while (!shownInWait)
    pump.WaitAndProcessMessages();
  QCOMPARE(*shownInWait, QStringLiteral("Waiting"));
  delete window;
}

void TQtPumpTest::installedUntilTheApplicationGoes() {
  QVERIFY(dynamic_cast<quirn::TQtMessagePump*>(quirn::Application.Pump()) != nullptr);
  QVERIFY(static_cast<bool>(quirn::detail::VisualsFactory()));
  // The rest of this check runs in main, after the QApplication is gone.
}

int main(int argc, char** argv) {
  int failures = 0;
  {
    QApplication app(argc, argv);
    quirn::InstallQtVisuals();
    TQtPumpTest test;
    failures = QTest::qExec(&test, argc, argv);
  }
  // Gone with the application: a run after it is headless again, instead of pumping a dead event loop.
  if (quirn::Application.Pump() != nullptr || quirn::detail::VisualsFactory()) {
    std::fprintf(stderr, "FAIL: the Qt pump or the window factory outlived the QApplication\n");
    return 1;
  }
  return failures;
}

#include "qt_pump_test.moc"
