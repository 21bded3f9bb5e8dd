// SPDX-License-Identifier: MIT
// TDirectoryListBox: the path from the root to the current directory as opened folders, then its
// subdirectories.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QString>

namespace quirn {

class TDirectoryWatch;
class TFileListBox;
class TListItemDelegate;

// Choosing an entry (double-click or Enter) opens that directory. Hidden directories are left out; a
// directory that cannot be read, or no longer exists, shows its path with no subdirectories.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  // The role that holds an entry's full path.
  static constexpr int PathRole = Qt::UserRole;

  // Starts in the program's current directory.
  explicit TDirectoryListBox(QWidget* parent = nullptr);

  [[nodiscard]] QString Directory() const { return directory_; }
  // Opens the directory and reads it again, even when it is the current one.
  void SetDirectory(const QString& directory);
  // The file list that shows the files of the current directory; it moves there at once.
  void SetFileList(TFileListBox* fileList);

  [[nodiscard]] int ItemHeight() const;
  void SetItemHeight(int height);

 signals:
  void directoryChanged(const QString& directory);

 private:
  void openChosenEntry(QListWidgetItem* item);
  void addEntry(const QString& path, const QString& text, int level, bool opened);
  void fillEntries();
  void showChangesOnDisk();

  QString directory_;
  QPointer<TFileListBox> fileList_;
  TListItemDelegate* delegate_;
  TDirectoryWatch* watch_;
};

}  // namespace quirn
