// SPDX-License-Identifier: MIT
// A small Qt program built against the installed package: it parses a line with the visualiser shown,
// presses Done in the wait at the end of the run, and prints what it saw. It includes every installed
// widget and visualiser header, so it also proves that they need nothing that is not installed.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "component/quirn.h"
#include "visualiser/ansi_text.h"
#include "visualiser/brell_visuals.h"
#include "visualiser/qt_pump.h"
#include "visualiser/qt_visuals.h"
#include "widgets/align_layout.h"
#include "widgets/percent_meter.h"
#include "widgets/picture_button.h"
#include "widgets/status_panel.h"

namespace {

QWidget* ShownVisuals() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("BrellVisuals") && widget->isVisible()) return widget;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quirn::InstallQtVisuals();
  quirn::TQuirn quirn;
  quirn.SetLineText("say \"hello world\" now");
  quirn.MatchQuotes = true;
  quirn.SetVisuals(true);
  quirn.SetKeepVisuals(true);
  QString caption;
  QTimer doneWhenShown;
  QObject::connect(&doneWhenShown, &QTimer::timeout, [&] {
    QWidget* form = ShownVisuals();
    auto* done = form == nullptr ? nullptr : form->findChild<QAbstractButton*>(QStringLiteral("btnclose"));
    auto* replay = form == nullptr ? nullptr : form->findChild<QAbstractButton*>(QStringLiteral("btnReplay"));
    if (done == nullptr || !replay->isEnabled()) return;  // not yet in the wait at the end of the run
    caption = done->text();
    doneWhenShown.stop();
    done->click();
  });
  doneWhenShown.start(5);
  quirn.Execute();
  quirn::TPercentMeter meter;
  meter.setPercent(150);
  std::printf("%d tokens, %s clicked, window gone: %s, meter %s\n", quirn.TokenCount(), qPrintable(caption),
              ShownVisuals() == nullptr ? "yes" : "no", qPrintable(meter.text()));
}
