// Tests of the file controls: masks, filters, mount tables, and the drive, directory, file and filter
// lists chained on a temporary directory.

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/file_access.h"
#include "widgets/directory_list.h"
#include "widgets/drive_list.h"
#include "widgets/file_list.h"
#include "widgets/file_mask.h"
#include "widgets/filter_list.h"
#include "widgets/mount_table.h"

using namespace quirn;

namespace {

// The file's content does not matter to these tests, only its name. A failed check here leaves
// this helper and not the calling test, though Qt Test still records the failure.
void WriteFile(const QString& path) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
  file.write("word\n");
}

// Files and subdirectories of a directory, given as names; a name ending in "/" is a directory.
void MakeEntries(const QString& directory, const QStringList& names) {
  // Names are handled in the order given, and a directory has to come before the files inside it:
  // opening a file does not create its parent. In {"doomed/", "doomed/a.txt"} the first entry
  // makes room for the second.
  for (const QString& name : names) {
    if (name.endsWith('/'))
      QVERIFY(QDir(directory).mkpath(name));
    else
      WriteFile(directory + '/' + name);
  }
}

// Keeps the row order, so comparing the result checks the sorting as well as the content.
QStringList Texts(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row)
    texts.append(list.item(row)->text());
  return texts;
}

// Reads the whole path kept with each row, where the visible text may be just the last part of it.
QStringList Paths(const QListWidget& list) {
  QStringList paths;
  for (int row = 0; row < list.count(); ++row)
    paths.append(list.item(row)->data(TDirectoryListBox::PathRole).toString());
  return paths;
}

// Double-clicks an entry, as a person opens a directory.
void DoubleClickRow(QListWidget& list, int row) {
  // The row is scrolled into view first, or its rectangle could lie outside the visible area.
  // visualItemRect gives viewport coordinates, which is why the clicks go to the viewport and not
  // to the list itself.
  list.scrollToItem(list.item(row));
  const QRect rect = list.visualItemRect(list.item(row));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

// The comparison is exact, upper and lower case included, and the first match wins. Without a
// match the result is -1, which is no row, so callers ask for texts they know to be listed.
int RowOf(const QListWidget& list, const QString& text) {
  for (int row = 0; row < list.count(); ++row)
    if (list.item(row)->text() == text) return row;
  return -1;
}

}  // namespace

// Qt Test runs a slot once for every row that the slot of the same name ending in _data adds, and
// the others once. The slots share no members: those that need files or widgets make their own, so
// they can be run singly or in another order.
class FileControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void maskMatchesNames_data();
  void maskMatchesNames();
  void filterSplitsIntoEntries_data();
  void filterSplitsIntoEntries();
  void mountTableGivesFileSystemRoots_data();
  void mountTableGivesFileSystemRoots();
  void machineRootsStartWithRootAndLeaveOutKernelAreas();

  void fileListShowsMatchingFilesSorted_data();
  void fileListShowsMatchingFilesSorted();
  void fileListReadsAgainWhenItsDirectoryIsChosenAgain();
  void fileListFollowsChangesOnDisk();
  void fileListShowsNamesThatAreNotUtf8_data();
  void fileListShowsNamesThatAreNotUtf8();
  void fileListShowsTenThousandFiles();
  void removedDirectoryShowsEmpty();
  void unreadableDirectoryShowsEmpty();

  void directoryListShowsPathThenSubdirectories();
  void choosingDirectoriesMovesTheFileList();
  void choosingDriveOpensItsTopDirectory();
  void choosingFilterSetsTheFileListsMask();
};

void FileControlsTest::maskMatchesNames_data() {
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("matches");
  QTest::newRow("txt") << "*.txt"
                       << "notes.txt" << true;
  // Case is ignored: "*.txt" has to accept "NOTES.TXT", although Linux file names differ by case.
  QTest::newRow("upper-case name") << "*.txt"
                                   << "NOTES.TXT" << true;
  QTest::newRow("other extension") << "*.txt"
                                   << "notes.md" << false;
  // The mask must cover the whole name. ".txt" occurs in "notes.txt.bak", but ".bak" is left over,
  // so there is no match.
  QTest::newRow("extension only inside") << "*.txt"
                                         << "notes.txt.bak" << false;
  QTest::newRow("every file, with a dot") << "*.*"
                                          << "a.b" << true;
  // "*.*" stands for every file, as is usual in classic file dialogs. Read as an ordinary wildcard
  // it would demand a dot and lose "README".
  QTest::newRow("every file, no dot") << "*.*"
                                      << "README" << true;
  QTest::newRow("star alone") << "*"
                              << "Makefile" << true;
  // An empty mask does not restrict anything, just like a lone star.
  QTest::newRow("empty mask") << ""
                              << "anything" << true;
  QTest::newRow("second of two") << "*.txt;*.md"
                                 << "doc.MD" << true;
  QTest::newRow("neither of two") << "*.txt;*.md"
                                  << "doc.rst" << false;
  // Spaces around a part are dropped before matching; otherwise " *.md " would ask for a name that
  // ends in a space.
  QTest::newRow("spaces around parts") << " *.txt ; *.md "
                                       << "doc.md" << true;
  // The special meaning of "*.*" also holds for one part of a longer mask, not just for a mask
  // that consists of nothing else.
  QTest::newRow("every file among others") << "*.txt;*.*"
                                           << "README" << true;
  QTest::newRow("question mark") << "data?.csv"
                                 << "data1.csv" << true;
  // A question mark stands for exactly one character: "data1.csv" has the "1" for it, while
  // "data.csv" has nothing between "data" and the dot.
  QTest::newRow("question mark needs one") << "data?.csv"
                                           << "data.csv" << false;
  // Ignoring case extends to bracket classes, so the "B" of "Beta.txt" is matched by [ab].
  QTest::newRow("bracket class") << "[ab]*.txt"
                                 << "Beta.txt" << true;
}

void FileControlsTest::maskMatchesNames() {
  QFETCH(QString, mask);
  QFETCH(QString, name);
  QFETCH(bool, matches);
  QCOMPARE(TFileMask(mask).Matches(name), matches);
}

void FileControlsTest::filterSplitsIntoEntries_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QList<TFilterEntry>>("entries");
  // The bars cut the text into four pieces, read two at a time as description and mask, which
  // gives two entries. The mask shown in brackets inside a description is plain text.
  QTest::newRow("the demo's filter") << "Text Files|*.txt|All files(*.*)|*.*"
                                     << QList<TFilterEntry>{{"Text Files", "*.txt"},
                                                            {"All files(*.*)", "*.*"}};
  QTest::newRow("several patterns") << "Notes|*.txt;*.md" << QList<TFilterEntry>{{"Notes", "*.txt;*.md"}};
  // With no second piece the mask falls back to "*.*", so the entry shows every file.
  QTest::newRow("description without mask") << "Everything" << QList<TFilterEntry>{{"Everything", "*.*"}};
  QTest::newRow("empty description shows its mask") << "|*.log" << QList<TFilterEntry>{{"*.log", "*.log"}};
  // The closing bar leaves an empty piece after the first pair, and that piece must not become an
  // entry of its own.
  QTest::newRow("trailing bar") << "Text|*.txt|" << QList<TFilterEntry>{{"Text", "*.txt"}};
  // The pieces are "", "", "Text" and "*.txt". The first pair is empty on both sides and is
  // dropped; the second pair remains.
  QTest::newRow("empty pair dropped") << "||Text|*.txt" << QList<TFilterEntry>{{"Text", "*.txt"}};
  QTest::newRow("empty filter") << "" << QList<TFilterEntry>{};
}

void FileControlsTest::filterSplitsIntoEntries() {
  QFETCH(QString, filter);
  QFETCH(QList<TFilterEntry>, entries);
  const QList<TFilterEntry> parsed = ParseFilter(filter);
  // The sizes are compared first because a mismatch ends the test there, which keeps the index
  // below valid for both lists.
  QCOMPARE(parsed.size(), entries.size());
  // Compared field by field, so a failure names the description or the mask that differs.
  for (qsizetype i = 0; i < parsed.size(); ++i) {
    QCOMPARE(parsed[i].Description, entries[i].Description);
    QCOMPARE(parsed[i].Mask, entries[i].Mask);
  }
}

void FileControlsTest::mountTableGivesFileSystemRoots_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QStringList>("roots");
  // The table lists /mnt/data before / and /home after it, while the result puts / first and the
  // rest in name order. The proc, sysfs and cgroup2 lines give nothing.
  QTest::newRow("root first, pseudo file systems left out")
      << "proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n/dev/sdb1 /mnt/data ext4 rw 0 0\n"
         "/dev/sda1 / ext4 rw 0 0\ncgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n/dev/sdc1 /home xfs rw 0 0\n"
      << QStringList{"/", "/home", "/mnt/data"};
  // Leaving out /run must not work on the prefix alone: /run itself goes, but the stick mounted
  // below /run/media stays.
  QTest::newRow("system areas left out, removable media kept")
      << "/dev/sda1 / ext4 rw 0 0\ntmpfs /run tmpfs rw 0 0\ntmpfs /dev/shm tmpfs rw 0 0\n"
         "/dev/sdd1 /run/media/ann/STICK vfat rw 0 0\n"
      << QStringList{"/", "/run/media/ann/STICK"};
  // Mount tables separate their fields by spaces, so a space inside a path is written as the octal
  // escape \040 and has to be turned back.
  QTest::newRow("escaped space in a mount point")
      << "/dev/sda1 / ext4 rw 0 0\n/dev/sde1 /mnt/my\\040disk ext4 rw 0 0\n"
      << QStringList{"/", "/mnt/my disk"};
  // Duplicates are judged by mount point and not by device: a and b are both mounted on /srv,
  // which is listed once.
  QTest::newRow("each mount point once") << "/dev/sda1 / ext4 rw 0 0\n/dev/sda1 / ext4 rw 0 0\n"
                                            "a /srv ext4 rw 0 0\nb /srv ext4 rw 0 0\n"
                                         << QStringList{"/", "/srv"};
  // The root is put first only when the table has it; it is not added on its own account.
  QTest::newRow("no root in the table") << "/dev/sdb1 /data ext4 rw 0 0\n" << QStringList{"/data"};
  // Lines with too few fields are passed over without ending the reading, and the last line counts
  // even without a line break after it.
  QTest::newRow("short and empty lines") << "\n\nbroken line\n/dev/sda1 / ext4 rw 0 0" << QStringList{"/"};
}

void FileControlsTest::mountTableGivesFileSystemRoots() {
  QFETCH(QString, table);
  QFETCH(QStringList, roots);
  QCOMPARE(FileSystemRoots(table), roots);
}

// Reads the mount table of the machine the test runs on, so it can only check what holds
// everywhere and not a fixed list.
void FileControlsTest::machineRootsStartWithRootAndLeaveOutKernelAreas() {
  const QStringList roots = MountedFileSystemRoots();
  QVERIFY(!roots.isEmpty());
  QCOMPARE(roots.front(), QStringLiteral("/"));
  for (const QString& root : roots) {
    // The slash after "/sys" limits the check to paths below it; a mount point such as "/system"
    // would still be allowed.
    QVERIFY2(root != "/proc" && root != "/sys" && !root.startsWith("/sys/"), qPrintable(root));
    // A single file can be a mount point too, for example in a container, but it could not be
    // opened as a drive.
    QVERIFY2(QFileInfo(root).isDir(), qPrintable(root));
  }
  // A new drive list fills itself, without a call to SetDrives, and with the same roots in the
  // same order.
  TDriveComboBox drives;
  QCOMPARE(drives.Drives(), roots);
}

void FileControlsTest::fileListShowsMatchingFilesSorted_data() {
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QStringList>("shown");
  // Sorting ignores case: "NOTES.TXT" stands between "beta.TXT" and "zeta.txt", where an order by
  // character code would put it first.
  QTest::newRow("text files") << "*.txt" << QStringList{"alpha.txt", "beta.TXT", "NOTES.TXT", "zeta.txt"};
  QTest::newRow("every file, names without a dot too")
      << "*.*"
      << QStringList{"alpha.txt", "beta.TXT", "Makefile", "NOTES.TXT", "README", "report.md", "zeta.txt"};
  // A part without wildcards matches just that name. The matches of both parts form one sorted
  // list, so "README" comes before "report.md" although its part is second.
  QTest::newRow("two patterns") << "*.md;README" << QStringList{"README", "report.md"};
  QTest::newRow("nothing matches") << "*.csv" << QStringList{};
}

// Directories (even one named like a text file) and hidden files never show.
void FileControlsTest::fileListShowsMatchingFilesSorted() {
  QFETCH(QString, mask);
  QFETCH(QStringList, shown);
  QTemporaryDir directory;
  MakeEntries(directory.path(), {"zeta.txt", "NOTES.TXT", "alpha.txt", "beta.TXT", "README", "Makefile",
                                 "report.md", ".hidden.txt", "folder.txt/", "sub/"});
  TFileListBox files;
  files.SetDirectory(directory.path());
  files.SetMask(mask);
  QCOMPARE(Texts(files), shown);
  // Filling the list selects nothing, and without a selection both the name and the path are
  // empty.
  QCOMPARE(files.SelectedName(), QString());
  QCOMPARE(files.FileName(), QString());
}

void FileControlsTest::fileListReadsAgainWhenItsDirectoryIsChosenAgain() {
  QTemporaryDir directory;
  MakeEntries(directory.path(), {"old.txt", "gone.txt"});
  TDirectoryListBox directories;
  TFileListBox files;
  directories.SetFileList(&files);
  directories.SetDirectory(directory.path());
  directories.show();
  // The clicks below go to positions on the screen, so the list has to be shown and laid out
  // first.
  QVERIFY(QTest::qWaitForWindowExposed(&directories));
  QCOMPARE(Texts(files), (QStringList{"gone.txt", "old.txt"}));

  MakeEntries(directory.path(), {"new.txt"});
  QVERIFY(QFile::remove(directory.path() + "/gone.txt"));
  DoubleClickRow(directories, directories.currentRow());  // the current directory, chosen again
  // Compared at once, without waiting: choosing the directory has to read the files again by
  // itself, even though the directory stays the same.
  QCOMPARE(Texts(files), (QStringList{"new.txt", "old.txt"}));
}

void FileControlsTest::fileListFollowsChangesOnDisk() {
  QTemporaryDir directory;
  MakeEntries(directory.path(), {"keep.txt", "gone.txt"});
  TFileListBox files;
  files.SetDirectory(directory.path());
  // The rows are "gone.txt" and "keep.txt" in sorted order, so row 1 is the file that survives the
  // changes below.
  files.setCurrentRow(1);
  QCOMPARE(files.SelectedName(), QStringLiteral("keep.txt"));

  MakeEntries(directory.path(), {"arrived.txt"});
  QVERIFY(QFile::remove(directory.path() + "/gone.txt"));
  // News of a change on disk arrives through the event loop, so this comparison is repeated until
  // it holds or its time runs out.
  QTRY_COMPARE(Texts(files), (QStringList{"arrived.txt", "keep.txt"}));
  QCOMPARE(files.SelectedName(), QStringLiteral("keep.txt"));  // the selection stays with its file
}

void FileControlsTest::fileListShowsNamesThatAreNotUtf8_data() {
  QTest::addColumn<QString>("mask");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<QList<QByteArray>>("bytes");
  const QString bad = QStringLiteral("bad\uFFFD.txt");
  // The first two rows look the same on screen; just their bytes, fe before ff, tell them apart
  // and fix their order.
  QTest::newRow("text files") << "*.txt" << QStringList{bad, bad, "good.txt"}
                              << QList<QByteArray>{"bad\xfe.txt", "bad\xff.txt", "good.txt"};
  // In the last name c3 announces a second byte, but 28 is "(" and cannot continue it. So c3 alone
  // is replaced and the bracket is kept.
  QTest::newRow("every file") << "*.*" << QStringList{bad, bad, "good.txt", "raw\uFFFD("}
                              << QList<QByteArray>{"bad\xfe.txt", "bad\xff.txt", "good.txt", "raw\xc3\x28"};
}

// Each name shows with a replacement character for what is not UTF-8, and keeps its bytes, which the
// selected path gives back; the selection follows the bytes when the list is read again.
void FileControlsTest::fileListShowsNamesThatAreNotUtf8() {
  QFETCH(QString, mask);
  QFETCH(QStringList, shown);
  QFETCH(QList<QByteArray>, bytes);
  QTemporaryDir directory;
  const QByteArray folder = QFile::encodeName(directory.path());
  const QList<QByteArray> names{"good.txt", "bad\xff.txt", "bad\xfe.txt", "raw\xc3\x28", ".hidden\xff.txt"};
  // The guard is declared after the directory and the names, so it is destroyed before them: the
  // files are gone by the time the folder is removed, and the names it refers to still exist.
  const auto removeFiles = qScopeGuard([&] {  // Qt's removal of the folder does not see these names
    for (const QByteArray& name : names)
      ::unlink((folder + '/' + name).constData());
  });
  for (const QByteArray& name : names) {
    // Created with the system call because QFile takes its name as a QString, which cannot carry
    // these bytes unchanged.
    const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, name.constData());
    ::close(fd);
  }
  TFileListBox files;
  files.SetDirectory(directory.path());
  files.SetMask(mask);
  QCOMPARE(Texts(files), shown);
  // The text comparison above has already fixed the number of rows, so each row has its entry in
  // bytes.
  for (int row = 0; row < files.count(); ++row) {
    files.setCurrentRow(row);
    QCOMPARE(files.FileNameBytes(), folder + '/' + bytes[row]);
  }
  // Row 1 is the ff name, whose text equals that of row 0. Looking the selection up again by text
  // would meet row 0 first and give the fe name.
  files.setCurrentRow(1);
  files.Update();
  QCOMPARE(files.FileNameBytes(), folder + '/' + bytes[1]);
}

void FileControlsTest::fileListShowsTenThousandFiles() {
  QTemporaryDir directory;
  // Numbers are padded to five digits, 42 becoming "file00042.txt", so the order by name equals
  // the order by number and row 9999 can be foretold.
  for (int i = 0; i < 10000; ++i)
    WriteFile(directory.path() + QStringLiteral("/file%1.txt").arg(i, 5, 10, QLatin1Char('0')));
  TFileListBox files;
  // The list is far too small for all its rows, so reaching the last ones really takes scrolling.
  files.resize(145, 97);
  files.show();
  QVERIFY(QTest::qWaitForWindowExposed(&files));
  files.SetDirectory(directory.path());
  QCOMPARE(files.count(), 10000);
  QCOMPARE(files.item(0)->text(), QStringLiteral("file00000.txt"));
  QCOMPARE(files.item(9999)->text(), QStringLiteral("file09999.txt"));
  files.scrollToBottom();
  // After scrolling to the end, a row must lie five pixels above the lower edge. This is retried
  // because the view may finish its layout later.
  QTRY_VERIFY(files.itemAt(5, files.viewport()->height() - 5) != nullptr);
}

void FileControlsTest::removedDirectoryShowsEmpty() {
  QTemporaryDir root;
  // The directory to be removed lies one level down, so the temporary directory itself stays in
  // place.
  const QString doomed = root.path() + "/doomed";
  MakeEntries(root.path(), {"doomed/", "doomed/inner/", "doomed/a.txt", "doomed/b.txt"});
  TDirectoryListBox directories;
  TFileListBox files;
  directories.SetFileList(&files);
  directories.SetDirectory(doomed);
  directories.show();
  QVERIFY(QTest::qWaitForWindowExposed(&directories));
  // Two files, because the subdirectory "inner" does not count as one; it is the last row of the
  // directory list instead.
  QCOMPARE(files.count(), 2);
  QCOMPARE(directories.item(directories.count() - 1)->text(), QStringLiteral("inner"));

  QVERIFY(QDir(doomed).removeRecursively());
  QTRY_COMPARE(files.count(), 0);  // the watch empties it without being asked
  // The rows up to the current one are the path, and subdirectories follow it. A count of the
  // current row plus one therefore means nothing follows.
  QTRY_COMPARE(directories.count(), directories.currentRow() + 1);  // the path, no subdirectories

  // Choosing the vanished directory again must leave both lists where they are, without moving up
  // to a parent that still exists.
  DoubleClickRow(directories, directories.currentRow());
  QCOMPARE(files.count(), 0);
  QCOMPARE(directories.Directory(), doomed);
  QCOMPARE(directories.currentItem()->text(), QStringLiteral("doomed"));
}

void FileControlsTest::unreadableDirectoryShowsEmpty() {
  QTemporaryDir root;  // removed after the powers are back
  testing_support::TPermissionsApply permissions;
  // Permission bits do not hold back a process with root's powers, so without this check the
  // directory could still be read and the test would prove nothing.
  if (!permissions.Holds()) QSKIP("this root process cannot lower its power to read any directory");
  const QString locked = root.path() + "/locked";
  MakeEntries(root.path(), {"locked/", "locked/sub/", "locked/a.txt"});
  // With neither the read nor the execute bit, the owner can neither list the directory nor reach
  // the entries in it.
  QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
  TDirectoryListBox directories;
  TFileListBox files;
  directories.SetFileList(&files);
  directories.SetDirectory(locked);
  QCOMPARE(files.count(), 0);
  QCOMPARE(directories.count(), directories.currentRow() + 1);
  // The bits are given back so that the temporary directory can be emptied and removed.
  QVERIFY(QFile::setPermissions(locked,
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void FileControlsTest::directoryListShowsPathThenSubdirectories() {
  QTemporaryDir root;
  // The hidden directory and the file are there to be left out, and "zoo" is made first so that
  // the order shown cannot be the order of creation.
  MakeEntries(root.path(), {"top/", "top/zoo/", "top/Apple/", "top/banana/", "top/.hidden/", "top/file.txt"});
  // The temporary path may lead through a symbolic link; the canonical form gives the test one
  // fixed spelling to compare with.
  const QString top = QDir(root.path()).canonicalPath() + "/top";
  TDirectoryListBox directories;
  directories.SetDirectory(top);

  QStringList expected{"/"};
  // Builds one path per level: for /tmp/x/top these are "/", "/tmp", "/tmp/x" and "/tmp/x/top".
  // The root is treated apart, or the second entry would begin with two slashes.
  for (const QString& part : top.split('/', Qt::SkipEmptyParts))
    expected.append(expected.back() == "/" ? "/" + part : expected.back() + "/" + part);
  // Taken before the subdirectories are appended, so it is the row of the opened directory itself:
  // with the four paths above, row 3.
  const int currentRow = static_cast<int>(expected.size()) - 1;
  expected << top + "/Apple" << top + "/banana" << top + "/zoo";
  QCOMPARE(Paths(directories), expected);
  QCOMPARE(directories.currentRow(), currentRow);
  // A row shows just the last part of its path; the root has no such part and shows "/".
  QCOMPARE(directories.item(currentRow)->text(), QStringLiteral("top"));
  QCOMPARE(directories.item(0)->text(), QStringLiteral("/"));

  TDirectoryListBox startsHere;
  QCOMPARE(startsHere.Directory(), QDir::currentPath());
}

void FileControlsTest::choosingDirectoriesMovesTheFileList() {
  QTemporaryDir root;
  MakeEntries(root.path(), {"top/", "top/one.txt", "top/sub/", "top/sub/two.txt", "top/sub/three.txt"});
  const QString top = QDir(root.path()).canonicalPath() + "/top";
  TDirectoryListBox directories;
  TFileListBox files;
  directories.SetFileList(&files);
  // Set up before the first SetDirectory, so that call counts too: with the double-click on "sub"
  // it makes the two signals expected below.
  QSignalSpy changes(&directories, &TDirectoryListBox::directoryChanged);
  directories.SetDirectory(top);
  directories.resize(300, 400);
  directories.show();
  QVERIFY(QTest::qWaitForWindowExposed(&directories));
  QCOMPARE(Texts(files), QStringList{"one.txt"});

  DoubleClickRow(directories, RowOf(directories, "sub"));
  QCOMPARE(directories.Directory(), top + "/sub");
  QCOMPARE(files.Directory(), top + "/sub");
  QCOMPARE(Texts(files), (QStringList{"three.txt", "two.txt"}));
  QCOMPARE(changes.size(), 2);
  QCOMPARE(changes.back().front().toString(), top + "/sub");

  DoubleClickRow(directories, RowOf(directories, "top"));  // back up through the opened path
  QCOMPARE(files.Directory(), top);
  QCOMPARE(Texts(files), QStringList{"one.txt"});

  directories.setFocus();
  // Enter opens the current row, so the row is set first. It is looked up anew because the list
  // was rebuilt on the way back up.
  directories.setCurrentRow(RowOf(directories, "sub"));
  QTest::keyClick(&directories, Qt::Key_Return);  // Enter opens it too
  QCOMPARE(files.Directory(), top + "/sub");
}

void FileControlsTest::choosingDriveOpensItsTopDirectory() {
  QTemporaryDir first;
  QTemporaryDir second;
  MakeEntries(second.path(), {"inside/", "on-second.txt"});
  const QString firstRoot = QDir(first.path()).canonicalPath();
  const QString secondRoot = QDir(second.path()).canonicalPath();
  TDriveComboBox drives;
  TDirectoryListBox directories;
  TFileListBox files;
  drives.SetDirList(&directories);
  directories.SetFileList(&files);
  // Replaces the drives of the machine by three known ones, so the result does not depend on what
  // is mounted.
  drives.SetDrives({"/", firstRoot, secondRoot});
  directories.SetDirectory(firstRoot);
  // Both "/" and the first root contain this directory; the deepest one that does is shown.
  QCOMPARE(drives.Drive(), firstRoot);  // the drive list shows the drive of the directory

  drives.show();
  QVERIFY(QTest::qWaitForWindowExposed(&drives));
  QSignalSpy chosen(&drives, &TDriveComboBox::driveChanged);
  drives.setFocus();
  // One step down from the first root reaches the second, and the choice runs through the whole
  // chain: drive, directory, then files.
  QTest::keyClick(&drives, Qt::Key_Down);
  QCOMPARE(chosen.size(), 1);
  QCOMPARE(drives.Drive(), secondRoot);
  QCOMPARE(directories.Directory(), secondRoot);
  QCOMPARE(Texts(files), QStringList{"on-second.txt"});

  directories.SetDirectory(secondRoot + "/inside");
  QCOMPARE(drives.Drive(), secondRoot);  // a directory below a drive's top keeps that drive
  // Home goes to the first entry, which SetDrives was given as "/".
  QTest::keyClick(&drives, Qt::Key_Home);
  QCOMPARE(directories.Directory(), QStringLiteral("/"));
}

void FileControlsTest::choosingFilterSetsTheFileListsMask() {
  QTemporaryDir directory;
  MakeEntries(directory.path(), {"a.txt", "B.TXT", "c.md", "LICENSE"});
  TFilterComboBox filters;
  TFileListBox files;
  files.SetDirectory(directory.path());
  filters.SetFilter("Text Files|*.txt|All files(*.*)|*.*");
  // Linking the file list hands it the mask of the current filter at once, so "*.txt" applies
  // before anybody has chosen anything.
  filters.SetFileList(&files);
  QCOMPARE(filters.count(), 2);
  QCOMPARE(filters.itemText(0), QStringLiteral("Text Files"));
  QCOMPARE(filters.itemText(1), QStringLiteral("All files(*.*)"));
  QCOMPARE(files.Mask(), QStringLiteral("*.txt"));
  QCOMPARE(Texts(files), (QStringList{"a.txt", "B.TXT"}));

  filters.show();
  QVERIFY(QTest::qWaitForWindowExposed(&filters));
  QSignalSpy masks(&filters, &TFilterComboBox::maskChanged);
  filters.setFocus();
  QTest::keyClick(&filters, Qt::Key_Down);
  QCOMPARE(masks.size(), 1);
  QCOMPARE(files.Mask(), QStringLiteral("*.*"));
  // "LICENSE" has no dot and still shows under "*.*", and "B.TXT" sorts between "a.txt" and "c.md"
  // because case is ignored.
  QCOMPARE(Texts(files), (QStringList{"a.txt", "B.TXT", "c.md", "LICENSE"}));
}

QTEST_MAIN(FileControlsTest)
#include "file_controls_test.moc"
