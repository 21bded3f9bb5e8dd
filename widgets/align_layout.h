// SPDX-License-Identifier: MIT
// TAlignLayout: places child widgets by the classic alignment rules, so that a window built from stored
// pixel geometry resizes the way the classic one does.
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>
#include <cstdint>

namespace quirn {

// The classic Align values. A control aligned to a side takes the whole free width (alTop, alBottom) or
// height (alLeft, alRight) at that side, with its stored height or width, and the free area shrinks by it;
// alClient takes what is left; alNone keeps its stored geometry.
enum class TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TAlignLayout : public QLayout {
 public:
  explicit TAlignLayout(QWidget* parent = nullptr);
  ~TAlignLayout() override;

  // Adds a widget (a child of the layout's widget) with its stored geometry in the parent's coordinates.
  void addAligned(QWidget* widget, QRect stored, TAlign side);
  // Moves or resizes a widget's stored geometry; the layout applies it on its next pass.
  void setStoredGeometry(QWidget* widget, QRect stored);
  [[nodiscard]] QRect storedGeometry(const QWidget* widget) const;
  // The size the stored geometry was made for; it is the layout's size hint.
  void setDesignSize(QSize size);

  // Hidden widgets take no room. The sides are served in the classic order (top, bottom, left, right,
  // client); controls at one side in the order of their stored position (the outermost first), and
  // controls at the same position in the order they were added.
  void setGeometry(const QRect& rect) override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSize() const override;
  void addItem(QLayoutItem* item) override;  // as alNone at the item's current geometry
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] int count() const override;

 private:
  struct Entry {
    QLayoutItem* item;
    QRect stored;
    TAlign side;
  };
  [[nodiscard]] QList<const Entry*> VisibleAt(TAlign side) const;

  QList<Entry> entries_;
  QSize designSize_;
};

}  // namespace quirn
