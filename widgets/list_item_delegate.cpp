// SPDX-License-Identifier: MIT
// Painting list rows at a fixed height with their level's indentation.
#include "widgets/list_item_delegate.h"

namespace quirn {

TListItemDelegate::TListItemDelegate(int itemHeight, int indentWidth, QObject* parent)
    : QStyledItemDelegate(parent), itemHeight_(itemHeight), indentWidth_(indentWidth) {}

// Level 2 with an indent width of 10 gives 20 pixels. The file list stores name bytes under the
// same role number, and its indent width of 0 keeps the result 0 whatever they convert to.
int TListItemDelegate::indentOf(const QModelIndex& index) const {
  return index.data(LevelRole).toInt() * indentWidth_;
}

void TListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem indented(option);
  // Moves only the left edge, so the row narrows and its right edge stays in place.
  indented.rect.setLeft(option.rect.left() + indentOf(index));
  QStyledItemDelegate::paint(painter, indented, index);
}

QSize TListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize natural = QStyledItemDelegate::sizeHint(option, index);
  // The width includes the indentation so that deep rows keep room for their whole text.
  return {natural.width() + indentOf(index), itemHeight_};
}

}  // namespace quirn
