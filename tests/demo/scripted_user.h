// SPDX-License-Identifier: MIT
// Test helper: a person at the screen of the demo, who waits for what the windows show and then acts on
// the real controls: the visualiser's buttons and the demo's message boxes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <functional>
#include <utility>

#include "tests/visualiser/visuals_user.h"

namespace quirn::testing_support {

using quirn::test::ButtonUsable;
using quirn::test::Control;
using quirn::test::CountVisualsWindows;
using quirn::test::ShownVisuals;
using quirn::test::Text;

inline QMessageBox* ShownBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box != nullptr && box->isVisible() ? box : nullptr;
}

// The visualiser's user, who also waits for the visualiser's line, clicks as a step of its own and
// answers the demo's message boxes. A step not ready within ten seconds also closes any box shown.
class TScriptedUser final : public quirn::test::TUser {
 public:
  TScriptedUser() : TUser(5) {}

  TScriptedUser& When(QString what, std::function<bool()> ready, std::function<void()> act) {
    TUser::When(std::move(what), std::move(ready), std::move(act));
    return *this;
  }
  // Waits for the visualiser's state and line ("STEP MODE", "Line: 2"), then acts.
  TScriptedUser& WhenAt(const QString& state, const QString& line, std::function<void()> act) {
    return When(
        state + " at " + line, [=] { return Text("mainpanel") == state && Text("linepanel") == line; },
        std::move(act));
  }
  // Clicks a button of the visualiser, as soon as it can be clicked.
  TScriptedUser& Click(const char* button) {
    return When(
        QStringLiteral("%1 usable").arg(QLatin1String(button)), [button] { return ButtonUsable(button); },
        [button] { QTest::mouseClick(Control<QAbstractButton>(button), Qt::LeftButton); });
  }
  // Reads the message box that shows next and closes it with its button.
  TScriptedUser& AnswerBox() {
    return When(
        QStringLiteral("a message box"), [] { return ShownBox() != nullptr; },
        [this] {
          QMessageBox* box = ShownBox();
          BoxTexts.append(box->text());
          QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
        });
  }

  QStringList BoxTexts;
  QString Failure;  // the step that timed out, if one did

 private:
  void GiveUp(const QString& what) override {
    Failure = "the demo never showed " + what;
    Fail(Failure);
    if (QMessageBox* box = ShownBox()) box->reject();
  }
};

}  // namespace quirn::testing_support
