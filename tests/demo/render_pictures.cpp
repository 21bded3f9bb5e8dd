// SPDX-License-Identifier: MIT
// quirn_demo_pictures SAMPLES_DIR OUTPUT_DIR: renders the demo to PNG files for the README, on the
// offscreen platform: the main window with a file chosen, and the main window beside the visualiser
// waiting in step mode. The offscreen platform draws no window frame, so each window gets a plain one.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <cstdio>

#include "demo/unit1.h"
#include "tests/demo/scripted_user.h"
#include "tests/visualiser/framed_picture.h"
#include "visualiser/qt_visuals.h"
#include "widgets/file_list.h"

namespace {

using quirn::test::Framed;
using quirn::testing_support::ShownVisuals;
using quirn::testing_support::TScriptedUser;

// The windows side by side on a desktop-coloured background, tops aligned.
QPixmap Beside(const QPixmap& left, const QPixmap& right) {
  constexpr int kGap = 16;
  QPixmap both(kGap * 3 + left.width() + right.width(), kGap * 2 + std::max(left.height(), right.height()));
  both.fill(QColor(0x3a, 0x6e, 0xa5));
  QPainter painter(&both);
  painter.drawPixmap(kGap, kGap, left);
  painter.drawPixmap(kGap * 2 + left.width(), kGap, right);
  return both;
}

bool Save(const QPixmap& picture, const QString& path) {
  if (picture.save(path)) return true;
  std::fprintf(stderr, "quirn_demo_pictures: cannot write %s\n", qPrintable(path));
  return false;
}

void ChooseFile(quirn::TForm1& form, const QString& name) {
  auto* files = form.findChild<quirn::TFileListBox*>(QStringLiteral("FileListBox1"));
  for (int row = 0; row < files->count(); ++row)
    if (files->item(row)->text() == name) files->setCurrentRow(row);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fputs("usage: quirn_demo_pictures SAMPLES_DIR OUTPUT_DIR\n", stderr);
    return 64;
  }
  quirn::InstallQtVisuals();
  const QDir output(QDir(QString::fromLocal8Bit(argv[2])).absolutePath());
  QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
  quirn::TForm1 form;
  form.show();
  ChooseFile(form, QStringLiteral("notes.txt"));
  QApplication::processEvents();
  bool saved = Save(Framed(form), output.filePath(QStringLiteral("demo-main-window.png")));

  // Both boxes ticked on the first click: the run waits in step mode. Two steps in, picture, then Done.
  form.findChild<QCheckBox*>(QStringLiteral("parser"))->setChecked(true);
  form.findChild<QCheckBox*>(QStringLiteral("keep"))->setChecked(true);
  ChooseFile(form, QStringLiteral("long-story.txt"));
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1", [] {})
      .Click("btnstep")
      .WhenAt("STEP MODE", "Line: 2", [] {})
      .Click("btnstep")
      .WhenAt("STEP MODE", "Line: 3",
              [&] {
                QApplication::processEvents();
                saved = Save(Beside(Framed(*ShownVisuals()), Framed(form)),
                             output.filePath(QStringLiteral("demo-step-mode.png"))) &&
                        saved;
              })
      .Click("btnclose")
      .AnswerBox();
  user.Start();
  form.findChild<QAbstractButton*>(QStringLiteral("BitBtn1"))->click();
  if (!user.Failure.isEmpty()) std::fprintf(stderr, "quirn_demo_pictures: %s\n", qPrintable(user.Failure));
  return saved && user.Finished() ? 0 : 1;
}
