// The file list: reading, filtering and sorting a directory's files.
#include "widgets/file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "widgets/directory_watch.h"
#include "widgets/file_mask.h"
#include "widgets/list_item_delegate.h"

namespace quirn {

namespace {
constexpr int kDefaultItemHeight = 13;

// Whether the entry is a file to list: a regular file, or a symbolic link to one.
bool IsListedFile(int directory, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status {};
  return fstatat(directory, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// The names of the files in the directory, not hidden ones, as the system gives them. Read with the
// system's own calls because Qt's directory listing leaves out names that are not valid UTF-8.
QList<QByteArray> FileNamesIn(const QString& directory) {
  QList<QByteArray> names;
  DIR* stream = opendir(QFile::encodeName(directory).constData());
  if (stream == nullptr) return names;
  while (const dirent* entry = readdir(stream))
    if (entry->d_name[0] != '.' && IsListedFile(dirfd(stream), *entry)) names.append(entry->d_name);
  closedir(stream);
  return names;
}
}  // namespace

// Only identical names compare as equal, which the search in Update relies on. "a.txt" and "A.txt"
// tie when case is ignored, and the plain comparison then puts "A.txt" first.
bool FileNameBefore(const QString& a, const QString& b) {
  const int folded = a.compare(b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

QString JoinPath(const QString& directory, const QString& name) {
  if (name.isEmpty()) return {};
  // The root already ends in "/", so "/" and "etc" give "/etc" rather than "//etc".
  return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

TFileListBox::TFileListBox(QWidget* parent)
    : QListWidget(parent),
      delegate_(new TListItemDelegate(kDefaultItemHeight, 0, this)),
      watch_(new TDirectoryWatch(this)) {
  setItemDelegate(delegate_);
  connect(watch_, &TDirectoryWatch::changed, this, &TFileListBox::showChangesOnDisk);
  setUniformItemSizes(true);  // lays out 10,000 rows without measuring each
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Must be set before SetDirectory, which reads the directory through this mask straight away.
  mask_ = QStringLiteral("*.*");
  SetDirectory(QDir::currentPath());
}

void TFileListBox::SetDirectory(const QString& directory) {
  directory_ = QDir::cleanPath(QDir(directory).absolutePath());
  watch_->Watch(directory_);
  Update();
}

void TFileListBox::SetMask(const QString& mask) {
  mask_ = mask;
  Update();
}

// Sorted by the names shown; names shown alike (they differ in bytes that are not UTF-8) by their bytes.
QList<TFileListBox::TEntry> TFileListBox::MatchingEntries() const {
  const TFileMask mask(mask_);
  QList<TEntry> entries;
  for (const QByteArray& bytes : FileNamesIn(directory_)) {
    QString text = QString::fromUtf8(bytes);
    if (mask.Matches(text)) entries.append({std::move(text), bytes});
  }
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    return a.Text != b.Text ? FileNameBefore(a.Text, b.Text) : a.Bytes < b.Bytes;
  });
  return entries;
}

void TFileListBox::Update() {
  const QList<QListWidgetItem*> selection = selectedItems();
  const QByteArray selected =
      selection.isEmpty() ? QByteArray() : selection.front()->data(NameBytesRole).toByteArray();
  const QList<TEntry> entries = MatchingEntries();
  setUpdatesEnabled(false);
  clear();
  int selectedRow = -1;
  for (const TEntry& entry : entries) {
    auto* item = new QListWidgetItem(entry.Text, this);
    item->setData(NameBytesRole, entry.Bytes);
    if (!selected.isEmpty() && entry.Bytes == selected) selectedRow = count() - 1;
  }
  setUpdatesEnabled(true);
  // A selected file that is still there stays selected.
  if (selectedRow >= 0) setCurrentRow(selectedRow);
}

// Keeps the user's place in the list while files come and go.
void TFileListBox::showChangesOnDisk() {
  const int scrolled = verticalScrollBar()->value();
  Update();
  // Restored after Update, since selecting the row again can scroll the list.
  verticalScrollBar()->setValue(scrolled);
}

QString TFileListBox::SelectedName() const {
  // Asks for the selection, not the current row, because a row can be current without being
  // selected.
  const QList<QListWidgetItem*> items = selectedItems();
  return items.isEmpty() ? QString() : items.front()->text();
}

QString TFileListBox::FileName() const {
  // With nothing selected the name is empty, and JoinPath then returns an empty path instead of
  // the bare directory.
  return JoinPath(directory_, SelectedName());
}

QByteArray TFileListBox::FileNameBytes() const {
  const QList<QListWidgetItem*> items = selectedItems();
  if (items.isEmpty()) return {};
  QByteArray path = QFile::encodeName(directory_);
  if (!path.endsWith('/')) path += '/';
  return path + items.front()->data(NameBytesRole).toByteArray();
}

void TFileListBox::keyPressEvent(QKeyEvent* event) {
  const bool upOrDown = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
  if (upOrDown && event->modifiers() == Qt::NoModifier && selectedItems().isEmpty() && currentRow() >= 0) {
    // The row is already current, so the selection command is given explicitly to select it
    // without moving.
    setCurrentRow(currentRow(), QItemSelectionModel::ClearAndSelect);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

int TFileListBox::ItemHeight() const {
  return delegate_->itemHeight();
}

void TFileListBox::SetItemHeight(int height) {
  delegate_->setItemHeight(height);
  doItemsLayout();
}

}  // namespace quirn
