// SPDX-License-Identifier: MIT
// TAlignLayout: the classic side-alignment pass over a free rectangle, in a QLayout.
#include "widgets/align_layout.h"

#include <QWidget>
#include <algorithm>

namespace quirn {
namespace {

// Where a control sits along the side it is aligned to; smaller is outermost.
int OrderAlongSide(const QRect& stored, TAlign side) {
  switch (side) {
    // The far sides are negated so that the outermost edge sorts first: at the bottom, a control
    // stored at top 220 with height 19 gives -239 and goes before one at 207 with height 13, which
    // gives -220.
    case TAlign::alTop:
      return stored.top();
    case TAlign::alBottom:
      return -(stored.top() + stored.height());
    case TAlign::alLeft:
      return stored.left();
    case TAlign::alRight:
      return -(stored.left() + stored.width());
    case TAlign::alNone:
    case TAlign::alClient:
      break;
  }
  return 0;
}

// Gives a control its place at one side of `free` and takes that place out of `free`.
QRect TakeSide(QRect& free, const QRect& stored, TAlign side) {
  QRect place = free;
  switch (side) {
    case TAlign::alTop:
      place.setHeight(stored.height());
      free.setTop(free.top() + stored.height());
      break;
    case TAlign::alBottom:
      // QRect's bottom() is the last row inside the rectangle, hence the + 1. With free rows 0 to
      // 238 and a height of 19, the place starts at 220 and the free area then ends at 219.
      place.setTop(free.bottom() + 1 - stored.height());
      free.setBottom(free.bottom() - stored.height());
      break;
    case TAlign::alLeft:
      place.setWidth(stored.width());
      free.setLeft(free.left() + stored.width());
      break;
    case TAlign::alRight:
      place.setLeft(free.right() + 1 - stored.width());
      free.setRight(free.right() - stored.width());
      break;
    // The free area is not reduced here, so several client controls would all get the same
    // rectangle.
    case TAlign::alClient:
      break;
    case TAlign::alNone:
      return stored;
  }
  return place;
}

// A widget gets exactly its place: the classic rules know no size policies, size hints or style margins,
// which QWidgetItem::setGeometry would apply (a fixed-height panel would shrink and centre itself).
void Place(QLayoutItem& item, const QRect& place) {
  if (QWidget* widget = item.widget())
    widget->setGeometry(place);
  else
    item.setGeometry(place);
}

}  // namespace

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  setSizeConstraint(QLayout::SetNoConstraint);
}

TAlignLayout::~TAlignLayout() {
  // The entries own their layout items but not the widgets, which belong to their parent widget.
  for (Entry& entry : entries_)
    delete entry.item;
}

void TAlignLayout::addAligned(QWidget* widget, QRect stored, TAlign side) {
  addChildWidget(widget);
  // The entry is made here directly because QLayout::addWidget would go through addItem and lose
  // the side.
  entries_.append({new QWidgetItem(widget), stored, side});
  widget->setGeometry(stored);
  invalidate();
}

void TAlignLayout::setStoredGeometry(QWidget* widget, QRect stored) {
  for (Entry& entry : entries_) {
    if (entry.item->widget() != widget) continue;
    entry.stored = stored;
    invalidate();
    return;
  }
}

QRect TAlignLayout::storedGeometry(const QWidget* widget) const {
  for (const Entry& entry : entries_)
    if (entry.item->widget() == widget) return entry.stored;
  return {};
}

void TAlignLayout::setDesignSize(QSize size) {
  designSize_ = size;
  invalidate();
}

QList<const TAlignLayout::Entry*> TAlignLayout::VisibleAt(TAlign side) const {
  QList<const Entry*> found;
  // The pointers lead into entries_, so they hold only until an entry is added or removed.
  for (const Entry& entry : entries_)
    if (entry.side == side && !entry.item->isEmpty()) found.append(&entry);
  std::stable_sort(found.begin(), found.end(), [side](const Entry* a, const Entry* b) {
    return OrderAlongSide(a->stored, side) < OrderAlongSide(b->stored, side);
  });
  return found;
}

void TAlignLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  QRect free = rect.marginsRemoved(contentsMargins());
  // For example, a free area 239 high with top controls of 15, 67 and 17 and bottom ones of 19 and
  // 13 leaves 108 for the left and right sides; with the 19 hidden it leaves 127.
  for (TAlign side : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient})
    for (const Entry* entry : VisibleAt(side))
      Place(*entry->item, TakeSide(free, entry->stored, side));
  // These ignore the rectangle and its margins, and take nothing from the other controls' room.
  for (const Entry* entry : VisibleAt(TAlign::alNone))
    Place(*entry->item, entry->stored);
}

QSize TAlignLayout::sizeHint() const {
  return designSize_.isValid() ? designSize_ : QSize(0, 0);
}

QSize TAlignLayout::minimumSize() const {
  return {0, 0};
}

void TAlignLayout::addItem(QLayoutItem* item) {
  entries_.append({item, item->geometry(), TAlign::alNone});
  invalidate();
}

QLayoutItem* TAlignLayout::itemAt(int index) const {
  return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
  if (index < 0 || index >= entries_.size()) return nullptr;
  QLayoutItem* item = entries_[index].item;
  entries_.removeAt(index);
  invalidate();
  // The caller now owns the item; its entry is gone, so the destructor does not delete it again.
  return item;
}

int TAlignLayout::count() const {
  return static_cast<int>(entries_.size());
}

}  // namespace quirn
