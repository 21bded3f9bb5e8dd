// SPDX-License-Identifier: MIT
// TFilterComboBox: a choice of file masks, "Text Files|*.txt|All files(*.*)|*.*", that sets a file list's
// mask.
#pragma once

#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringView>

namespace quirn {

class TFileListBox;

struct TFilterEntry {
  QString Description;
  QString Mask;
  friend bool operator==(const TFilterEntry&, const TFilterEntry&) = default;
};

// Splits a filter into its entries: description and mask alternate, separated by "|". A description
// without a mask gets "*.*"; an empty description shows its mask; pairs with both parts empty are dropped.
QList<TFilterEntry> ParseFilter(QStringView filter);

class TFilterComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TFilterComboBox(QWidget* parent = nullptr);

  [[nodiscard]] QString Filter() const { return filter_; }
  // Replaces the entries and chooses the first.
  void SetFilter(const QString& filter);
  // The mask of the chosen entry ("*.*" when there is none).
  [[nodiscard]] QString Mask() const;
  // The file list whose mask follows the chosen entry; it takes the current mask at once.
  void SetFileList(TFileListBox* fileList);

 signals:
  void maskChanged(const QString& mask);

 private:
  void chooseEntry(int index);

  QString filter_;
  QList<TFilterEntry> entries_;
  QPointer<TFileListBox> fileList_;
};

}  // namespace quirn
