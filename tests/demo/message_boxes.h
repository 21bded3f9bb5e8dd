// SPDX-License-Identifier: MIT
// Test helper: answers the demo's modal message boxes as a person would, recording what each one said.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace quirn::testing_support {

struct TShownBox {
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Caption;
  QString Text;
  QStringList Buttons;
};

// While it lives, every message box that becomes the active modal window is recorded and closed by a
// click on its first button. A test may act first, while the box is up (BeforeAnswer).
class TMessageBoxAnswerer : public QObject {
 public:
  TMessageBoxAnswerer() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &TMessageBoxAnswerer::answerShownBox);
    timer_.start();
  }

  QList<TShownBox> Boxes;
  std::function<void(QMessageBox&)> BeforeAnswer;
  // How often it has looked for a box: a test that expects none waits until it has looked again.
  [[nodiscard]] int Looks() const { return looks_; }

 private:
  void answerShownBox() {
    ++looks_;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->buttons().isEmpty()) return;
    TShownBox shown{box->icon(), box->windowTitle(), box->text(), {}};
    for (QAbstractButton* button : box->buttons())
      shown.Buttons.append(button->text());
    Boxes.append(shown);
    if (BeforeAnswer) BeforeAnswer(*box);
    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
  }

  QTimer timer_;
  int looks_ = 0;
};

}  // namespace quirn::testing_support
