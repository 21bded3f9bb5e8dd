// The file list: reading, filtering and sorting a directory's files.
#include "widgets/file_list.h"

#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "widgets/directory_watch.h"
#include "widgets/file_mask.h"
#include "widgets/list_item_delegate.h"

namespace quirn {

namespace {
constexpr int kDefaultItemHeight = 13;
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

QStringList TFileListBox::MatchingNames() const {
  // Built once per reading, so its patterns are not compiled again for each name.
  const TFileMask mask(mask_);
  QStringList names;
  for (const QString& name : QDir(directory_).entryList(QDir::Files, QDir::NoSort))
    if (mask.Matches(name)) names.append(name);
  std::sort(names.begin(), names.end(), FileNameBefore);
  return names;
}

void TFileListBox::Update() {
  // Must be read before clear(), which removes the selection along with the rows.
  const QString selected = SelectedName();
  const QStringList names = MatchingNames();
  // Holds back repainting while the list is empty or half filled.
  setUpdatesEnabled(false);
  clear();
  addItems(names);
  setUpdatesEnabled(true);
  // A selected file that is still there stays selected.
  if (!selected.isEmpty()) {
    // The names are sorted by this same comparison, so a binary search works, and the position
    // found is also the row. The equality test matters when the file has gone: looking for "b.txt"
    // among "a.txt" and "c.txt" stops at "c.txt", which must not be selected.
    const auto found = std::lower_bound(names.cbegin(), names.cend(), selected, FileNameBefore);
    if (found != names.cend() && *found == selected) setCurrentRow(static_cast<int>(found - names.cbegin()));
  }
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
