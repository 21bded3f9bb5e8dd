// TFocusRing: shows which control of a window holds the focus, from the window's first moment on.
#pragma once

#include <QPointer>
#include <QWidget>

namespace quirn {

// Styles mark the focus only once a key has moved it, and mark a list or a text box faintly or not at
// all. A ring makes every control's focus plain: the window's styles draw their own focus marks (buttons,
// check boxes, combo boxes, tabs) from the start, and a ring in the highlight colour is drawn over the
// edge of a list or a text box (any scroll area) while it holds the focus.
class TFocusRing : public QWidget {
  Q_OBJECT

 public:
  // Watches the focus in the window for as long as the window lives.
  static TFocusRing* ShowFocusIn(QWidget* window);

  // The control the ring is drawn around, or null while it is hidden.
  [[nodiscard]] QWidget* Target() const { return target_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit TFocusRing(QWidget* window);
  void followFocus(QWidget* focused);
  void placeOn(QWidget* target);

  QWidget* window_;
  QPointer<QWidget> target_;
};

}  // namespace quirn
