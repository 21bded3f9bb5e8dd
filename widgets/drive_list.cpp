// SPDX-License-Identifier: MIT
// The drive list: offering the mounted file systems and opening the chosen one.
#include "widgets/drive_list.h"

#include <QDir>
#include <QStyle>

#include "widgets/directory_list.h"
#include "widgets/mount_table.h"

namespace quirn {

// The activated signal comes from a user's choice, not from setCurrentIndex, so showDriveOf can
// move the selection without opening a directory.
TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::activated, this, &TDriveComboBox::chooseDrive);
  SetDrives(MountedFileSystemRoots());
}

void TDriveComboBox::SetDrives(const QStringList& roots) {
  roots_ = roots;
  clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  // Rows follow the order of roots_, so a row's index also finds its root in Drive and
  // chooseDrive.
  for (const QString& root : roots_)
    addItem(icon, root);
  showDriveOf(dirList_ != nullptr ? dirList_->Directory() : QDir::currentPath());
}

QString TDriveComboBox::Drive() const {
  const int index = currentIndex();
  return index >= 0 ? roots_[index] : QString();
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dirList) {
  // Without this the former list would keep moving the selection whenever its directory changed.
  if (dirList_ != nullptr) disconnect(dirList_, nullptr, this, nullptr);
  dirList_ = dirList;
  if (dirList_ == nullptr) return;
  connect(dirList_, &TDirectoryListBox::directoryChanged, this, &TDriveComboBox::showDriveOf);
  showDriveOf(dirList_->Directory());
}

void TDriveComboBox::chooseDrive(int index) {
  if (index < 0 || index >= roots_.size()) return;
  if (dirList_ != nullptr) dirList_->SetDirectory(roots_[index]);
  emit driveChanged(roots_[index]);
}

// Shows the root with the longest match at the start of the directory, without opening it.
void TDriveComboBox::showDriveOf(const QString& directory) {
  int best = -1;
  for (int i = 0; i < roots_.size(); ++i) {
    const QString& root = roots_[i];
    // The added slash keeps "/mnt/a" from claiming "/mnt/ab". With "/", "/home" and "/home/x"
    // offered, "/home/y" shows "/home", the longer of its two matches.
    const bool holds = root == "/" || directory == root || directory.startsWith(root + '/');
    if (holds && (best < 0 || root.size() > roots_[best].size())) best = i;
  }
  // With no match, -1 clears the selection and Drive returns an empty string.
  setCurrentIndex(best);
}

}  // namespace quirn
