// SPDX-License-Identifier: MIT
// TListItemDelegate: rows of a fixed height, indented by a level, for the directory and file lists.
#pragma once

#include <QStyledItemDelegate>

namespace quirn {

class TListItemDelegate : public QStyledItemDelegate {
 public:
  // The role that holds an item's indentation level (an int; none means 0).
  static constexpr int LevelRole = Qt::UserRole + 1;

  TListItemDelegate(int itemHeight, int indentWidth, QObject* parent);

  void setItemHeight(int itemHeight) { itemHeight_ = itemHeight; }
  [[nodiscard]] int itemHeight() const { return itemHeight_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  [[nodiscard]] int indentOf(const QModelIndex& index) const;

  int itemHeight_;
  int indentWidth_;
};

}  // namespace quirn
