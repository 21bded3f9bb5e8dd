// The directory list: building the path and subdirectory entries and opening the chosen one.
#include "widgets/directory_list.h"

#include <QDir>
#include <QStyle>
#include <algorithm>

#include "widgets/file_list.h"
#include "widgets/list_item_delegate.h"

namespace quirn {

namespace {
constexpr int kDefaultItemHeight = 16;
constexpr int kIndentWidth = 8;

// The directories from the root down to the given one, the root first.
QStringList PathFromRoot(const QString& directory) {
  QStringList paths{QStringLiteral("/")};
  for (const QString& part : directory.split('/', Qt::SkipEmptyParts))
    paths.append(JoinPath(paths.back(), part));
  return paths;
}
}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListWidget(parent), delegate_(new TListItemDelegate(kDefaultItemHeight, kIndentWidth, this)) {
  setItemDelegate(delegate_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::openChosenEntry);
  SetDirectory(QDir::currentPath());
}

void TDirectoryListBox::addEntry(const QString& path, const QString& text, int level, bool opened) {
  auto* item = new QListWidgetItem(
      style()->standardIcon(opened ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon), text, this);
  item->setData(PathRole, path);
  item->setData(TListItemDelegate::LevelRole, level);
}

void TDirectoryListBox::SetDirectory(const QString& directory) {
  directory_ = QDir::cleanPath(QDir(directory).absolutePath());
  const QStringList path = PathFromRoot(directory_);
  QStringList subdirectories = QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
  std::sort(subdirectories.begin(), subdirectories.end(), [](const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  });

  setUpdatesEnabled(false);
  clear();
  for (int level = 0; level < path.size(); ++level)
    addEntry(path[level], level == 0 ? path[level] : QDir(path[level]).dirName(), level, true);
  const int subdirectoryLevel = static_cast<int>(path.size());
  for (const QString& name : subdirectories)
    addEntry(JoinPath(directory_, name), name, subdirectoryLevel, false);
  setCurrentRow(subdirectoryLevel - 1);
  setUpdatesEnabled(true);

  if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
  emit directoryChanged(directory_);
}

void TDirectoryListBox::SetFileList(TFileListBox* fileList) {
  fileList_ = fileList;
  if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
}

void TDirectoryListBox::openChosenEntry(QListWidgetItem* item) {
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
