// SPDX-License-Identifier: MIT
// TDriveComboBox: the mounted file systems that hold files, the root first; choosing one opens its top
// directory.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace quirn {

class TDirectoryListBox;

class TDriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  // Offers the machine's file systems, showing the one that holds the current directory.
  explicit TDriveComboBox(QWidget* parent = nullptr);

  // Replaces the offered roots (the machine's by default).
  void SetDrives(const QStringList& roots);
  [[nodiscard]] QStringList Drives() const { return roots_; }
  // The root of the shown file system.
  [[nodiscard]] QString Drive() const;
  // The directory list that opens the chosen file system's top directory. The drive list follows it in
  // turn, showing the file system that holds its directory.
  void SetDirList(TDirectoryListBox* dirList);

 signals:
  void driveChanged(const QString& root);

 private:
  void chooseDrive(int index);
  void showDriveOf(const QString& directory);

  QStringList roots_;
  QPointer<TDirectoryListBox> dirList_;
};

}  // namespace quirn
