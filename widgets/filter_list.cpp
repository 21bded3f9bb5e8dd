// SPDX-License-Identifier: MIT
// The filter list: parsing a filter and passing the chosen mask to a file list.
#include "widgets/filter_list.h"

#include "widgets/file_list.h"

namespace quirn {

namespace {
constexpr char kEveryFile[] = "*.*";
}

QList<TFilterEntry> ParseFilter(QStringView filter) {
  QList<TFilterEntry> entries;
  const auto parts = filter.split(u'|');
  // Steps over pairs; an odd last part is a description without a mask, so "Text|*.txt|All" ends
  // with "All" and "*.*".
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i].trimmed().toString();
    QString mask = i + 1 < parts.size() ? parts[i + 1].trimmed().toString() : QString();
    // Drops the empty pair that a trailing "|" leaves. This has to come before the default mask is
    // filled in, or that pair would become an entry showing "*.*".
    if (description.isEmpty() && mask.isEmpty()) continue;
    if (mask.isEmpty()) mask = kEveryFile;
    entries.append({description.isEmpty() ? mask : description, mask});
  }
  return entries;
}

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::activated, this, &TFilterComboBox::chooseEntry);
  SetFilter(QStringLiteral("All files (*.*)|*.*"));
}

void TFilterComboBox::SetFilter(const QString& filter) {
  filter_ = filter;
  entries_ = ParseFilter(filter);
  clear();
  for (const TFilterEntry& entry : entries_)
    addItem(entry.Description);
  // Filling the box from code does not emit activated, so the first entry is applied by hand. With
  // no entries the index is out of range, but "*.*" still goes to the file list and to
  // maskChanged.
  chooseEntry(0);
}

QString TFilterComboBox::Mask() const {
  const int index = currentIndex();
  return index >= 0 && index < entries_.size() ? entries_[index].Mask : QString(kEveryFile);
}

void TFilterComboBox::SetFileList(TFileListBox* fileList) {
  fileList_ = fileList;
  // Hands over the mask without emitting maskChanged, since the choice itself is the same.
  if (fileList_ != nullptr) fileList_->SetMask(Mask());
}

void TFilterComboBox::chooseEntry(int index) {
  if (index >= 0 && index < count()) setCurrentIndex(index);
  if (fileList_ != nullptr) fileList_->SetMask(Mask());
  emit maskChanged(Mask());
}

}  // namespace quirn
