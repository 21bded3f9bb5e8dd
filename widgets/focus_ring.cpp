// The focus ring: following the focus within one window and drawing the ring over a scroll area's edge.
#include "widgets/focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace quirn {

namespace {
constexpr int kRingWidth = 2;

// A list or a text box, whose style marks the focus faintly or not at all.
bool NeedsRing(const QWidget* control) {
  return qobject_cast<const QAbstractScrollArea*>(control) != nullptr;
}
}  // namespace

TFocusRing* TFocusRing::ShowFocusIn(QWidget* window) {
  return new TFocusRing(window);
}

TFocusRing::TFocusRing(QWidget* window) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("focusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followFocus(now); });
  window->installEventFilter(this);
  followFocus(QApplication::focusWidget());
}

void TFocusRing::followFocus(QWidget* focused) {
  if (focused != nullptr && focused->window() != window_) return;  // another window's focus
  // What the styles read to draw their focus marks. Qt sets it when a key moves the focus and clears
  // it on other moves, so it is set again on each.
  window_->setAttribute(Qt::WA_KeyboardFocusChange);
  if (target_ != nullptr) target_->removeEventFilter(this);
  target_ = focused != nullptr && NeedsRing(focused) ? focused : nullptr;
  if (target_ == nullptr) {
    hide();
    return;
  }
  target_->installEventFilter(this);
  placeOn(target_);
}

// Over the control, as a sibling above it, so that the ring is drawn after the control's own frame.
void TFocusRing::placeOn(QWidget* target) {
  if (parentWidget() != target->parentWidget()) setParent(target->parentWidget());
  setGeometry(target->geometry());
  setVisible(target->isVisible());
  raise();
}

bool TFocusRing::eventFilter(QObject* watched, QEvent* event) {
  // Only the active window shows its focus; its focus may have moved while it was not active.
  if (watched == window_ && event->type() == QEvent::WindowActivate) followFocus(window_->focusWidget());
  if (watched == window_ && event->type() == QEvent::WindowDeactivate) followFocus(nullptr);
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ParentChange:
        placeOn(target_);
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kRingWidth));
  painter.setBrush(Qt::NoBrush);
  const int inset = kRingWidth / 2;
  painter.drawRect(rect().adjusted(inset, inset, -inset, -inset));
}

}  // namespace quirn
