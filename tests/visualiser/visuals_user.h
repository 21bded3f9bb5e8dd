// SPDX-License-Identifier: MIT
// Test helpers for the visualiser: finding the shown window and its controls by their classic names, and
// a scripted user who acts on the real controls whenever the run shows what the script waits for.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QObject>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace quirn::test {

// The visible visualiser window, or null.
inline QWidget* ShownVisuals() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("BrellVisuals") && widget->isVisible()) return widget;
  return nullptr;
}

inline int CountVisualsWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    count += widget->objectName() == QLatin1String("BrellVisuals") ? 1 : 0;
  return count;
}

template <typename T = QWidget>
T* Control(const char* name) {
  QWidget* form = ShownVisuals();
  return form == nullptr ? nullptr : form->findChild<T*>(QString::fromLatin1(name));
}

// What a control shows: a label's or panel's text, a memo's text, the window title for "Caption".
inline QString Text(const char* name) {
  QWidget* form = ShownVisuals();
  if (form == nullptr) return QStringLiteral("<no window>");
  if (QLatin1String(name) == QLatin1String("Caption")) return form->windowTitle();
  QWidget* control = form->findChild<QWidget*>(QString::fromLatin1(name));
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return memo->toPlainText();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  return QStringLiteral("<no text control %1>").arg(QLatin1String(name));
}

inline QStringList Items(const char* name) {
  QStringList items;
  if (auto* list = Control<QListWidget>(name))
    for (int i = 0; i < list->count(); ++i)
      items << list->item(i)->text();
  return items;
}

// A real mouse click in the middle of a button of the shown window.
inline void Click(const char* name) {
  auto* button = Control<QAbstractButton>(name);
  QVERIFY2(button != nullptr, name);
  QVERIFY2(button->isEnabled() && !button->isHidden(), name);
  QTest::mouseClick(button, Qt::LeftButton);
}

// Whether a button of the shown window can be clicked now.
inline bool ButtonUsable(const char* name) {
  auto* button = Control<QAbstractButton>(name);
  return button != nullptr && button->isEnabled() && !button->isHidden();
}

// A person at the screen: each step waits until its condition holds (the run keeps pumping events
// meanwhile, waiting or not), then acts. A step that is not ready within ten seconds fails the test and
// hides the window, which ends every wait of the run.
class TUser : public QObject {
 public:
  explicit TUser(int tickMilliseconds = 2) {
    timer_.setInterval(tickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &TUser::Tick);
  }

  TUser& When(QString what, std::function<bool()> ready, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    return *this;
  }
  TUser& WhenPanel(const char* state, std::function<void()> act) {
    QString expected = QString::fromLatin1(state);
    return When(
        expected, [expected] { return Text("mainpanel") == expected; }, std::move(act));
  }
  void Start() {
    clock_.start();
    timer_.start();
  }
  [[nodiscard]] bool Finished() const { return next_ == steps_.size(); }

 protected:
  // Called once, for the step that timed out.
  virtual void GiveUp(const QString& what) { Fail(QStringLiteral("the run never showed: %1").arg(what)); }
  // Fails the test with the message and hides the window, which ends every wait of the run.
  static void Fail(const QString& message) {
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    if (QWidget* form = ShownVisuals()) form->hide();
  }

 private:
  struct Step {
    QString what;
    std::function<bool()> ready;
    std::function<void()> act;
  };

  void Tick() {
    if (busy_ || Finished()) return;
    busy_ = true;  // an action's click pumps events, which would tick again inside it
    Step& step = steps_[next_];
    if (step.ready()) {
      ++next_;
      step.act();
      clock_.restart();
    } else if (clock_.elapsed() > 10000) {
      next_ = steps_.size();
      GiveUp(step.what);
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

}  // namespace quirn::test
