// Test helper: a person at the screen of the demo, who waits for what the windows show and then acts on
// the real controls: the visualiser's buttons and the demo's message boxes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace quirn::testing_support {

// The visible visualiser window, or null.
inline QWidget* ShownVisuals() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("BrellVisuals") && widget->isVisible()) return widget;
  return nullptr;
}

// Visualiser windows that still exist, shown or not.
inline int VisualsWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    count += widget->objectName() == QLatin1String("BrellVisuals") ? 1 : 0;
  return count;
}

// The text a control of the shown visualiser shows ("Caption" is the window title).
inline QString VisualsText(const char* name) {
  QWidget* form = ShownVisuals();
  if (form == nullptr) return QStringLiteral("<no window>");
  if (QLatin1String(name) == QLatin1String("Caption")) return form->windowTitle();
  QWidget* control = form->findChild<QWidget*>(QString::fromLatin1(name));
  return control != nullptr ? control->property("text").toString() : QStringLiteral("<no control>");
}

inline QAbstractButton* VisualsButton(const char* name) {
  QWidget* form = ShownVisuals();
  return form == nullptr ? nullptr : form->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

inline bool VisualsButtonUsable(const char* name) {
  QAbstractButton* button = VisualsButton(name);
  return button != nullptr && button->isEnabled() && !button->isHidden();
}

inline QMessageBox* ShownBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box != nullptr && box->isVisible() ? box : nullptr;
}

// The steps run in order; each waits until its condition holds (the run keeps pumping events, waiting or
// not), then acts. A step not ready within ten seconds fails the test and hides the visualiser and any
// box, which ends every wait of the run.
class TScriptedUser final : public QObject {
 public:
  TScriptedUser() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &TScriptedUser::tick);
  }

  TScriptedUser& When(QString what, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    return *this;
  }
  // Waits for the visualiser's state and line ("STEP MODE", "Line: 2"), then acts.
  TScriptedUser& WhenAt(const QString& state, const QString& line, std::function<void()> act) {
    return When(
        state + " at " + line,
        [=] { return VisualsText("mainpanel") == state && VisualsText("linepanel") == line; },
        std::move(act));
  }
  // Clicks a button of the visualiser, as soon as it can be clicked.
  TScriptedUser& Click(const char* button) {
    return When(
        QStringLiteral("%1 usable").arg(QLatin1String(button)),
        [button] { return VisualsButtonUsable(button); },
        [button] { QTest::mouseClick(VisualsButton(button), Qt::LeftButton); });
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

  void Start() {
    clock_.start();
    timer_.start();
  }
  [[nodiscard]] bool Finished() const { return next_ == steps_.size(); }

  QStringList BoxTexts;
  QString Failure;  // the step that timed out, if one did

 private:
  struct Step {
    QString what;
    std::function<bool()> ready;
    std::function<void()> act;
  };

  void tick() {
    if (busy_ || Finished()) return;
    busy_ = true;  // a click pumps events, which would tick again inside it
    Step& step = steps_[next_];
    if (step.ready()) {
      ++next_;
      step.act();
      clock_.restart();
    } else if (clock_.elapsed() > 10000) {
      Failure = "the demo never showed " + step.what;
      QTest::qFail(qPrintable(Failure), __FILE__, __LINE__);
      next_ = steps_.size();
      if (QWidget* form = ShownVisuals()) form->hide();
      if (QMessageBox* box = ShownBox()) box->reject();
    }
    if (Finished()) timer_.stop();
    busy_ = false;
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool busy_ = false;
  QTimer timer_;
  QElapsedTimer clock_;
};

}  // namespace quirn::testing_support
