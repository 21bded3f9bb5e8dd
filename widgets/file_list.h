// TFileListBox: the files of one directory whose names match a mask, sorted, one of them selectable.
#pragma once

#include <QListWidget>
#include <QString>

namespace quirn {

class TDirectoryWatch;
class TListItemDelegate;

// Lists files only, not directories or hidden names; a name that is not valid UTF-8 shows with a
// replacement character and keeps its bytes, which open the file. The list is read again whenever its
// directory or mask is set, even to the same value, and shortly after its directory changes on disk, so it
// shows files that appeared or vanished meanwhile; a directory that cannot be read, or no longer exists,
// shows as empty.
class TFileListBox : public QListWidget {
  Q_OBJECT

 public:
  // Starts in the program's current directory with the mask "*.*" and no file selected.
  explicit TFileListBox(QWidget* parent = nullptr);

  [[nodiscard]] QString Directory() const { return directory_; }
  void SetDirectory(const QString& directory);
  [[nodiscard]] QString Mask() const { return mask_; }
  void SetMask(const QString& mask);
  // Reads the directory again.
  void Update();

  // The selected file's name, empty when none is selected.
  [[nodiscard]] QString SelectedName() const;
  // The selected file's full path, empty when none is selected.
  [[nodiscard]] QString FileName() const;
  // The selected file's full path as the system names it, byte for byte; empty when none is selected.
  [[nodiscard]] QByteArray FileNameBytes() const;

  // Each row's name as the system gives it.
  static constexpr int NameBytesRole = Qt::UserRole + 1;

  [[nodiscard]] int ItemHeight() const;
  void SetItemHeight(int height);

 protected:
  // The view makes its first row current, unselected, when it takes the focus; the first Up or Down then
  // selects that row instead of moving past it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct TEntry {
    QString Text;  // as shown
    QByteArray Bytes;
  };
  [[nodiscard]] QList<TEntry> MatchingEntries() const;
  void showChangesOnDisk();

  QString directory_;
  QString mask_;
  TListItemDelegate* delegate_;
  TDirectoryWatch* watch_;
};

// The order of names in the lists: ignoring case, names that differ only in case in a fixed order.
bool FileNameBefore(const QString& a, const QString& b);
// The directory and the name joined by one "/"; empty for an empty name.
QString JoinPath(const QString& directory, const QString& name);

}  // namespace quirn
