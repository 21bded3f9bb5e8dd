// SPDX-License-Identifier: MIT
// The directory list: building the path and subdirectory entries and opening the chosen one.
#include "widgets/directory_list.h"

#include <QDir>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "widgets/directory_watch.h"
#include "widgets/file_list.h"
#include "widgets/list_item_delegate.h"

namespace quirn {

namespace {
constexpr int kDefaultItemHeight = 16;
constexpr int kIndentWidth = 8;

// The directories from the root down to the given one, the root first.
QStringList PathFromRoot(const QString& directory) {
  // The leading slash yields an empty part, which is skipped: "/usr/share" gives "/", "/usr" and
  // "/usr/share", and the root alone gives one entry.
  QStringList paths{QStringLiteral("/")};
  for (const QString& part : directory.split('/', Qt::SkipEmptyParts))
    paths.append(JoinPath(paths.back(), part));
  return paths;
}
}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListWidget(parent),
      delegate_(new TListItemDelegate(kDefaultItemHeight, kIndentWidth, this)),
      watch_(new TDirectoryWatch(this)) {
  setItemDelegate(delegate_);
  connect(watch_, &TDirectoryWatch::changed, this, &TDirectoryListBox::showChangesOnDisk);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::openChosenEntry);
  // Comes last because it needs watch_. Nothing outside can be connected to directoryChanged yet,
  // so the starting directory has to be read with Directory().
  SetDirectory(QDir::currentPath());
}

void TDirectoryListBox::addEntry(const QString& path, const QString& text, int level, bool opened) {
  // Passing the list as parent appends the item and makes the list its owner, so the order of
  // calls is the order of rows.
  auto* item = new QListWidgetItem(
      style()->standardIcon(opened ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon), text, this);
  item->setData(PathRole, path);
  item->setData(TListItemDelegate::LevelRole, level);
}

void TDirectoryListBox::SetDirectory(const QString& directory) {
  // An absolute, cleaned path is needed because PathFromRoot splits it at the slashes and starts
  // from the root.
  directory_ = QDir::cleanPath(QDir(directory).absolutePath());
  watch_->Watch(directory_);
  fillEntries();
  // The path entries come first, so the last of them is the current directory: row 2 for
  // "/usr/share".
  setCurrentRow(static_cast<int>(PathFromRoot(directory_).size()) - 1);
  if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
  emit directoryChanged(directory_);
}

// The path entries, opened, then the subdirectories, sorted ignoring case.
void TDirectoryListBox::fillEntries() {
  const QStringList path = PathFromRoot(directory_);
  QStringList subdirectories = QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
  std::sort(subdirectories.begin(), subdirectories.end(), FileNameBefore);

  setUpdatesEnabled(false);
  clear();
  // The root's dirName() is empty, so it shows its path instead.
  for (int level = 0; level < path.size(); ++level)
    addEntry(path[level], level == 0 ? path[level] : QDir(path[level]).dirName(), level, true);
  const int subdirectoryLevel = static_cast<int>(path.size());
  for (const QString& name : subdirectories)
    addEntry(JoinPath(directory_, name), name, subdirectoryLevel, false);
  setUpdatesEnabled(true);
}

// Subdirectories that came or went show at once; the highlighted entry and the scroll position stay.
void TDirectoryListBox::showChangesOnDisk() {
  // The path is kept instead of the row or the item, since fillEntries deletes the items and rows
  // may shift.
  const QString highlighted = currentItem() != nullptr ? currentItem()->data(PathRole).toString() : QString();
  const int scrolled = verticalScrollBar()->value();
  fillEntries();
  // If that directory is gone, no row matches and none is chosen here.
  for (int row = 0; row < count(); ++row)
    if (item(row)->data(PathRole).toString() == highlighted) setCurrentRow(row);
  // Set after setCurrentRow, which may itself scroll the list.
  verticalScrollBar()->setValue(scrolled);
}

void TDirectoryListBox::SetFileList(TFileListBox* fileList) {
  fileList_ = fileList;
  if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::openChosenEntry(QListWidgetItem* item) {
  // toString() gives a copy of the path, which matters because SetDirectory clears the list and so
  // deletes the item.
  SetDirectory(item->data(PathRole).toString());
}

int TDirectoryListBox::ItemHeight() const {
  return delegate_->itemHeight();
}

void TDirectoryListBox::SetItemHeight(int height) {
  delegate_->setItemHeight(height);
  doItemsLayout();
}

}  // namespace quirn
