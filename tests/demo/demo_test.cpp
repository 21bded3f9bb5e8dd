// Tests of the demo's main window: its stored layout and Quirn1's stored values, and Parse clicks on files
// chosen through the file controls, with the message boxes answered by the test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "demo/unit1.h"
#include "tests/demo/demo_fixture.h"
#include "tests/demo/message_boxes.h"
#include "tests/support/file_access.h"
#include "widgets/directory_list.h"
#include "widgets/drive_list.h"
#include "widgets/file_list.h"
#include "widgets/filter_list.h"

using namespace quirn;
using testing_support::TMessageBoxAnswerer;

// Checks the demo's main window from the outside: mouse clicks and key presses go in, and message
// boxes, control states and Quirn1's fields are read back. Qt Test calls each private slot as a
// test; a slot whose name ends in _data only fills the table of rows that its partner reads with
// QFETCH. init() opens a new window over fresh files before every row and cleanup() takes it down,
// so rows share no window state. A Parse click returns only after the whole run, so a test that
// expects a box must create its TMessageBoxAnswerer before clicking.
class DemoTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controlsHaveStoredGeometry_data();
  void controlsHaveStoredGeometry();
  void formHasStoredCaptionFontsAndTabOrder();
  void quirn1HasStoredValues();

  void parseWithoutVisualiserReportsTokens_data();
  void parseWithoutVisualiserReportsTokens();
  void parseWithoutFileSelectedShowsNoBox();
  void runFailureShowsErrorBox_data();
  void runFailureShowsErrorBox();
  void fileReplacedByNoFileShowsErrorBox_data();
  void fileReplacedByNoFileShowsErrorBox();
  void nameThatIsNotUtf8IsListedAndParsed();
  void closeDuringRunTakesEffectAfterwards();
  void arrowKeysInTheFileList_data();
  void arrowKeysInTheFileList();
  void enterPressesOnlyTheFocusedButton_data();
  void enterPressesOnlyTheFocusedButton();
  void focusShowsFromTheFirstClick_data();
  void focusShowsFromTheFirstClick();

 private:
  // These three forward to the fixture, which owns the window, the folder and the rules for
  // finding and clicking controls.
  void chooseFile(const QString& name) { demo_.ChooseFile(name); }
  void clickParse() { demo_.ClickParse(); }
  template <typename T>
  T* control(const char* name) {
    // The fixture ends the program when no control has this name and type, so callers use the
    // result without a null check.
    return demo_.Control<T>(name);
  }

  testing_support::TDemoFixture demo_;
  // Borrowed from demo_, which owns the window; valid from the end of init() until cleanup().
  TForm1* form_ = nullptr;
};

// Test files end their lines with CR LF, as the stored format does, so that the counts below hold
// whatever line ends the reader accepts besides.
void DemoTest::init() {
  // The token counts expected further down come from these bytes, so a change here must be carried
  // into the rows and into the texts that say 6 tokens.
  demo_.Start({{"counted.txt", "one two, three\r\nsay \"hello world\" now\r\n"},
               {"UPPER.TXT", "a,b\r\n"},
               {"NOTES", "no dot in this name\r\n"},
               {"empty.txt", ""}});
  form_ = &demo_.Form();
}

void DemoTest::cleanup() {
  // Cleared first because Stop() destroys the window it points to. Stop() then restores the
  // current folder before the temporary one is removed.
  form_ = nullptr;
  demo_.Stop();
}

void DemoTest::controlsHaveStoredGeometry_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QRect>("geometry");
  // The rectangles are x, y, width and height, relative to the form. The kind must carry the
  // namespace, as the meta-object reports it.
  QTest::newRow("DriveComboBox1") << "DriveComboBox1"
                                  << "quirn::TDriveComboBox" << QRect(13, 50, 145, 19);
  QTest::newRow("DirectoryListBox1") << "DirectoryListBox1"
                                     << "quirn::TDirectoryListBox" << QRect(12, 73, 145, 97);
  QTest::newRow("FileListBox1") << "FileListBox1"
                                << "quirn::TFileListBox" << QRect(160, 73, 145, 97);
  QTest::newRow("FilterComboBox1") << "FilterComboBox1"
                                   << "quirn::TFilterComboBox" << QRect(160, 172, 145, 21);
  QTest::newRow("BitBtn1") << "BitBtn1"
                           << "quirn::TPictureButton" << QRect(167, 220, 89, 26);
  QTest::newRow("parser") << "parser"
                          << "QCheckBox" << QRect(288, 204, 97, 17);
  QTest::newRow("keep") << "keep"
                        << "QCheckBox" << QRect(288, 226, 97, 17);
}

// Compares position and size separately because only the width may differ from the stored one, and
// only for check boxes: one stored 97 wide whose size hint is 110 must be 110 wide, while a hint
// of 90 leaves it at 97.
void DemoTest::controlsHaveStoredGeometry() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QRect, geometry);
  // Looked up directly rather than through control(), so that a missing name fails this row and
  // the other rows still run.
  auto* widget = form_->findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  // className() gives the object's own class, so a plain base widget in place of the derived one
  // fails here.
  QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
  QCOMPARE(widget->pos(), geometry.topLeft());
  QCOMPARE(widget->height(), geometry.height());
  // Check boxes grow where the desktop's face needs more room for the caption than the classic one.
  if (qobject_cast<QCheckBox*>(widget) != nullptr)
    QCOMPARE(widget->width(), std::max(geometry.width(), widget->sizeHint().width()));
  else
    QCOMPARE(widget->width(), geometry.width());
  QVERIFY(widget->isVisible());
}

void DemoTest::formHasStoredCaptionFontsAndTabOrder() {
  QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
  QCOMPARE(form_->windowTitle(), QStringLiteral("TQuirn Component Demo"));
  QCOMPARE(form_->pos(), QPoint(130, 101));
  QCOMPARE(form_->size(), QSize(435, 300));
  // Fixed in size: a title with a system menu, minimise and close boxes, and no maximise box.
  QCOMPARE(form_->windowFlags() &
               (Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  auto* label = control<QLabel>("Label1");
  QCOMPARE(label->text(),
           QStringLiteral("Select a file and click the parse button to see TQuirn in action."));
  QCOMPARE(label->pos(), QPoint(22, 6));
  QVERIFY(label->height() >= label->fontMetrics().height() * 2);  // sized to its two lines of text

  QCOMPARE(control<QToolButton>("BitBtn1")->text(), QStringLiteral("&Parse"));
  QVERIFY(control<QToolButton>("BitBtn1")->icon().isNull());
  QCOMPARE(control<QCheckBox>("parser")->text(), QStringLiteral("Show Parser"));
  QCOMPARE(control<QCheckBox>("keep")->text(), QStringLiteral("Keep Display"));
  QVERIFY(!control<QCheckBox>("parser")->isChecked());
  QVERIFY(!control<QCheckBox>("keep")->isChecked());

  // Only the form's direct children are checked; widgets nested inside lists and combo boxes are
  // left out. pointSize() is -1 for a font set in pixels, so the font must be set in points.
  for (QWidget* widget : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    QVERIFY2(widget->font().bold(), qPrintable(widget->objectName()));
    QCOMPARE(widget->font().pointSize(), 8);
  }

  const QStringList tabOrder{
      "DriveComboBox1", "DirectoryListBox1", "FileListBox1", "FilterComboBox1", "BitBtn1", "parser", "keep"};
  control<QWidget>("DriveComboBox1")->setFocus();
  QTRY_COMPARE(QApplication::focusWidget()->objectName(), tabOrder.front());
  // Starts at 1 because the first name has just been checked. Each Tab goes to whichever widget
  // holds the focus at that moment, so six presses walk the seven names.
  for (qsizetype i = 1; i < tabOrder.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), tabOrder[i]);
  }

  auto* files = control<TFileListBox>("FileListBox1");
  QCOMPARE(files->Directory(), QDir::currentPath());
  QCOMPARE(files->Mask(), QStringLiteral("*.txt"));
  QCOMPARE(files->SelectedName(), QString());
  QCOMPARE(control<TFilterComboBox>("FilterComboBox1")->count(), 2);
}

// Reads Quirn1 before any click, because a Parse click replaces some of these values:
// parseWithoutVisualiserReportsTokens finds Action at 1 and Visuals, KeepVisuals and StepMode
// false afterwards.
void DemoTest::quirn1HasStoredValues() {
  const TQuirn& quirn = form_->Quirn1;
  QCOMPARE(quirn.QuoteChars.view(), std::string_view("\""));
  QVERIFY(quirn.ConvertCase == ccNone);
  QCOMPARE(quirn.Action, std::int16_t{0});
  QCOMPARE(quirn.StartLine, 0);
  QCOMPARE(quirn.EndLine, 0);
  QVERIFY(quirn.MatchQuotes);
  QVERIFY(!quirn.FilterQuotes);
  QVERIFY(quirn.OnBegin && quirn.OnEnd && quirn.OnScan);
  QVERIFY(!quirn.OnError);
  QVERIFY(quirn.Visuals() && quirn.KeepVisuals() && quirn.StepMode());
  QCOMPARE(quirn.Visualcaption.view(), std::string_view("TBrell Visuals"));
  QCOMPARE(quirn.Visualleft, std::int16_t{1});
  QCOMPARE(quirn.Visualtop, std::int16_t{1});
  QCOMPARE(quirn.OutputSeparator.view(), std::string_view(","));
  QVERIFY(!quirn.OutputOverwrite);
  QCOMPARE(quirn.OutputFile.view(), std::string_view());
  QCOMPARE(quirn.Pattern.view(), std::string_view());
}

void DemoTest::parseWithoutVisualiserReportsTokens_data() {
  QTest::addColumn<bool>("allFiles");
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("tokens");
  // The first line gives one, two and three; the second gives say, the quoted phrase as a single
  // token, and now: 3 + 3 = 6. Without quote matching the phrase would split and the count would
  // be 7.
  QTest::newRow("words, a comma and a quoted phrase") << false << "counted.txt" << 6;
  QTest::newRow("upper-case name under *.txt") << false << "UPPER.TXT" << 2;
  // A file without lines must still end in a box, with a count of 0.
  QTest::newRow("empty file") << false << "empty.txt" << 0;
  // The list starts with the mask *.txt, which hides this name, so the row first switches the
  // filter. Its five words are split at spaces alone.
  QTest::newRow("name without a dot under *.*") << true << "NOTES" << 5;
}

void DemoTest::parseWithoutVisualiserReportsTokens() {
  QFETCH(bool, allFiles);
  QFETCH(QString, file);
  QFETCH(int, tokens);
  if (allFiles) {
    auto* filters = control<TFilterComboBox>("FilterComboBox1");
    filters->setFocus();
    // One step down from the first filter reaches the second and last one, and the file list must
    // take over its mask without further action.
    QTest::keyClick(filters, Qt::Key_Down);
    QCOMPARE(control<TFileListBox>("FileListBox1")->Mask(), QStringLiteral("*.*"));
  }
  chooseFile(file);
  // No row expects 99, so the later comparison proves that the run set the total. Start() leaves
  // it at 0, which would let the empty file's row pass even if nothing had been written.
  TokenTotal = 99;

  TMessageBoxAnswerer answerer;
  clickParse();
  QCOMPARE(answerer.Boxes.size(), 1);
  const auto& box = answerer.Boxes.front();
  QCOMPARE(box.Icon, QMessageBox::Information);
  QCOMPARE(box.Caption, QStringLiteral("Information"));
  QCOMPARE(box.Text, QStringLiteral("File contains %1 tokens").arg(tokens));
  // The button text is compared raw, with the ampersand that marks its shortcut key.
  QCOMPARE(box.Buttons, QStringList{"&OK"});
  QCOMPARE(TokenTotal, tokens);

  const TQuirn& quirn = form_->Quirn1;
  QCOMPARE(QString::fromStdString(std::string(quirn.Filename.view())), QDir::currentPath() + "/" + file);
  QCOMPARE(quirn.FS.view(), std::string_view(" ,"));
  QCOMPARE(quirn.Action, std::int16_t{1});
  // All three are stored as true; with both check boxes unticked, the click must have turned them
  // off.
  QVERIFY(!quirn.Visuals() && !quirn.KeepVisuals() && !quirn.StepMode());
  QCOMPARE(QString::fromStdString(std::string(quirn.Visualcaption.view())),
           "Parsing: " + QDir::currentPath() + "/" + file);
}

void DemoTest::parseWithoutFileSelectedShowsNoBox() {
  // A value other than the 0 set by Start(), so that a run which reset or counted anything would
  // show.
  TokenTotal = 42;
  TMessageBoxAnswerer answerer;
  clickParse();
  // A box shown by the click, at once or from the event queue, is caught by the answerer's next look.
  const int looks = answerer.Looks();
  // The retry keeps the event loop turning until two more looks have been made, which gives a box
  // queued by the click time to appear before the list of boxes is found empty.
  QTRY_VERIFY(answerer.Looks() >= looks + 2);
  QCOMPARE(answerer.Boxes.size(), 0);
  QCOMPARE(TokenTotal, 42);
  QCOMPARE(form_->Quirn1.Filename.view(), std::string_view());
}

void DemoTest::runFailureShowsErrorBox_data() {
  QTest::addColumn<QString>("folder");  // below the start folder, holding counted.txt
  QTest::addColumn<bool>("lockInput");
  QTest::addColumn<QString>("outputFile");
  QTest::addColumn<QString>("named");
  QTest::addColumn<QString>("reason");
  QTest::newRow("unreadable file") << "" << true << ""
                                   << "counted.txt"
                                   << "Permission denied";
  QTest::newRow("output in a missing folder") << "" << false << "missing/out.txt"
                                              << "missing/out.txt"
                                              << "No such file or directory";
  // The folder name alone is short enough to create, yet the path is too long wherever the
  // temporary folder lies: a slash and 250 letters make 251 characters, and /counted.txt adds 12,
  // giving at least 263 against the limit of 255.
  QTest::newRow("path longer than the component holds") << QString(250, 'd') << false << ""
                                                        << "counted.txt"
                                                        << "Its path is longer than 255 bytes.";
}

void DemoTest::runFailureShowsErrorBox() {
  QFETCH(QString, folder);
  QFETCH(bool, lockInput);
  QFETCH(QString, outputFile);
  QFETCH(QString, named);
  QFETCH(QString, reason);
  const QString directory = folder.isEmpty() ? QDir::currentPath() : QDir::currentPath() + "/" + folder;
  if (!folder.isEmpty()) {
    QVERIFY(QDir().mkdir(directory));
    // The relative source name resolves against the temporary folder, which Start() made the
    // current one.
    QVERIFY(QFile::copy("counted.txt", directory + "/counted.txt"));
    control<TDirectoryListBox>("DirectoryListBox1")->SetDirectory(directory);
  }
  std::unique_ptr<testing_support::TPermissionsApply> permissions;
  if (lockInput) {
    // With only the owner's write bit set, the name can still be listed and chosen, but opening it
    // for reading is refused. Root may ignore these bits, so the row counts only if the helper
    // reports that they hold for this process; otherwise it is skipped.
    QVERIFY(QFile::setPermissions(directory + "/counted.txt", QFileDevice::WriteOwner));
    permissions = std::make_unique<testing_support::TPermissionsApply>();
    if (!permissions->Holds()) QSKIP("this root process cannot lower its power to read any file");
  }
  if (!outputFile.isEmpty())
    form_->Quirn1.OutputFile = QFile::encodeName(directory + "/" + outputFile).toStdString();
  // Chosen only now, because the long-path row has just pointed the list at another folder.
  chooseFile("counted.txt");

  TMessageBoxAnswerer answerer;
  clickParse();
  QCOMPARE(answerer.Boxes.size(), 1);
  const auto& box = answerer.Boxes.front();
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(box.Caption, QStringLiteral("Error"));
  // The first line names the input file in every row, even where the output file is what failed;
  // the file at fault and the reason are looked for separately below.
  QVERIFY2(box.Text.startsWith("Could not parse " + directory + "/counted.txt\n"), qPrintable(box.Text));
  QVERIFY2(box.Text.contains(directory + "/" + named), qPrintable(box.Text));
  QVERIFY2(box.Text.contains(reason), qPrintable(box.Text));
  QCOMPARE(box.Buttons, QStringList{"&OK"});

  // The program goes on: once the cause is gone the same click counts the file.
  permissions.reset();
  form_->Quirn1.OutputFile = "";
  control<TDirectoryListBox>("DirectoryListBox1")->SetDirectory(QDir::currentPath());
  chooseFile("counted.txt");
  // Without this the error box would stay in front, and the second click would make the size 2.
  answerer.Boxes.clear();
  clickParse();
  QCOMPARE(answerer.Boxes.size(), 1);
  QCOMPARE(answerer.Boxes.front().Text, QStringLiteral("File contains 6 tokens"));
}

void DemoTest::fileReplacedByNoFileShowsErrorBox_data() {
  QTest::addColumn<QString>("replacement");
  QTest::addColumn<QString>("reason");
  // The replacement strings are compared literally in the test. A string that matches none of its
  // branches would leave the name simply deleted.
  QTest::newRow("a FIFO, which no one writes") << "fifo"
                                               << "It is a named pipe (FIFO), not a file.";
  QTest::newRow("a device that never ends") << "link to /dev/zero"
                                            << "It is a character device, not a file.";
  QTest::newRow("a directory") << "directory"
                               << "It is a directory, not a file.";
}

// The name is listed as a file, then becomes something else before the click: the run must not wait on
// it (a FIFO would hold both windows until a writer came, /dev/zero never ends).
void DemoTest::fileReplacedByNoFileShowsErrorBox() {
  QFETCH(QString, replacement);
  QFETCH(QString, reason);
  chooseFile("counted.txt");
  // The system calls below need the name as bytes in the file system's encoding, not as a QString.
  const QByteArray path = QFile::encodeName(QDir::currentPath() + "/counted.txt");
  QVERIFY(QFile::remove(QString::fromLocal8Bit(path)));
  if (replacement == "fifo") QCOMPARE(::mkfifo(path.constData(), 0600), 0);
  if (replacement == "link to /dev/zero") QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
  if (replacement == "directory") QVERIFY(QDir().mkdir(QString::fromLocal8Bit(path)));

  TMessageBoxAnswerer answerer;
  // Start() sets the total to 0, so a different value is needed to notice a run that resets it.
  TokenTotal = 7;
  clickParse();
  QCOMPARE(answerer.Boxes.size(), 1);
  const auto& box = answerer.Boxes.front();
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(box.Caption, QStringLiteral("Error"));
  QCOMPARE(box.Text, "Could not parse " + QDir::currentPath() + "/counted.txt\n\n" + reason);
  QCOMPARE(TokenTotal, 7);  // no run began
}

// Such a name shows with a replacement character and is opened by its own bytes.
void DemoTest::nameThatIsNotUtf8IsListedAndParsed() {
  // The byte FF never occurs in valid UTF-8, so a QString cannot carry this name faithfully. The
  // file is therefore created with the system's own calls on the raw bytes.
  const QByteArray path = QFile::encodeName(QDir::currentPath()) + "/bad\xff.txt";
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  QVERIFY(fd >= 0);
  // Qt's removal of the temporary folder does not see such a name.
  const auto removeFile = qScopeGuard([&path] { ::unlink(path.constData()); });
  // The lone FF byte stands between two separators and counts as a token of its own: one, FF, two
  // and three make 4.
  const std::string_view text = "one \xff two, three\r\n";
  QCOMPARE(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  const QString shown = QStringLiteral("bad\uFFFD.txt");
  // The file appears after the window was shown, so the list has to notice it by itself; the retry
  // gives it time.
  QTRY_VERIFY(!control<TFileListBox>("FileListBox1")->findItems(shown, Qt::MatchExactly).isEmpty());
  chooseFile(shown);

  TMessageBoxAnswerer answerer;
  clickParse();
  QCOMPARE(answerer.Boxes.size(), 1);
  QCOMPARE(answerer.Boxes.front().Text, QStringLiteral("File contains 4 tokens"));
  // The component must receive the real bytes, not the replacement character shown in the list.
  QCOMPARE(form_->Quirn1.Filename.view(), path.toStdString());
}

// A close asked for while the run shows its box waits for the run to return, then ends the window.
void DemoTest::closeDuringRunTakesEffectAfterwards() {
  chooseFile("counted.txt");
  TMessageBoxAnswerer answerer;
  // Starting at false also makes the test fail if the handler below is never called.
  bool shownWhileBoxUp = false;
  // Runs inside clickParse(), while the box is still up. The window must remain visible straight
  // after close(), which shows that the close was put off.
  answerer.BeforeAnswer = [&](QMessageBox&) {
    form_->close();
    shownWhileBoxUp = form_->isVisible();
  };
  clickParse();
  QCOMPARE(answerer.Boxes.size(), 1);
  QVERIFY(shownWhileBoxUp);
  // The postponed close may need the event loop once the click has returned, hence the retry.
  QTRY_VERIFY(!form_->isVisible());
}

void DemoTest::arrowKeysInTheFileList_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QString>("selected");
  // The list shows counted.txt, empty.txt, UPPER.TXT under "Text Files".
  QTest::newRow("Down selects the first file") << QList<int>{Qt::Key_Down} << "counted.txt";
  QTest::newRow("Up selects the first file") << QList<int>{Qt::Key_Up} << "counted.txt";
  QTest::newRow("Down twice, the second") << QList<int>{Qt::Key_Down, Qt::Key_Down} << "empty.txt";
  // In plain byte order UPPER.TXT would come first, since capitals sort before small letters; its
  // last place shows that the order ignores case.
  QTest::newRow("End, the last") << QList<int>{Qt::Key_End} << "UPPER.TXT";
  // End lands on the third name, UPPER.TXT, and Up moves back to the second, empty.txt.
  QTest::newRow("to the last and up") << QList<int>{Qt::Key_End, Qt::Key_Up} << "empty.txt";
}

// Keys as the window system delivers them: Tab from the directory list, then the keys of the row.
void DemoTest::arrowKeysInTheFileList() {
  QFETCH(QList<int>, keys);
  QFETCH(QString, selected);
  // Keys sent to the window reach a control only through the focus, which needs the window to be
  // active.
  QVERIFY(QTest::qWaitForWindowActive(form_));
  // Starting one control earlier lets Tab bring the focus to the file list without a mouse click,
  // which would already have selected a row.
  control<QWidget>("DirectoryListBox1")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), control<QWidget>("FileListBox1"));
  for (int key : keys)
    QTest::keyClick(form_->windowHandle(), static_cast<Qt::Key>(key));
  QCOMPARE(control<TFileListBox>("FileListBox1")->SelectedName(), selected);
}

void DemoTest::enterPressesOnlyTheFocusedButton_data() {
  // Following the tab order, 1 reaches the filter list, 2 the Parse button and 3 Show Parser.
  QTest::addColumn<int>("tabs");  // from the file list
  QTest::addColumn<int>("key");
  QTest::addColumn<QStringList>("boxes");
  const QStringList counted{"File contains 6 tokens"};
  QTest::newRow("Enter on Parse") << 2 << int{Qt::Key_Return} << counted;
  QTest::newRow("Enter of the keypad on Parse") << 2 << int{Qt::Key_Enter} << counted;
  QTest::newRow("Space on Parse") << 2 << int{Qt::Key_Space} << counted;
  // A file is chosen in this row too, so if Enter triggered Parse from another control, a box
  // would appear and the row would fail.
  QTest::newRow("Enter on the file list") << 0 << int{Qt::Key_Return} << QStringList{};
  QTest::newRow("Enter on the filter list") << 1 << int{Qt::Key_Return} << QStringList{};
  QTest::newRow("Enter on Show Parser") << 3 << int{Qt::Key_Return} << QStringList{};
}

// Keys as the window system delivers them, to whichever control holds the focus.
void DemoTest::enterPressesOnlyTheFocusedButton() {
  QFETCH(int, tabs);
  QFETCH(int, key);
  QFETCH(QStringList, boxes);
  QVERIFY(QTest::qWaitForWindowActive(form_));
  // The mouse click in here also puts the focus on the file list, from which the tabs are counted.
  chooseFile("counted.txt");
  for (int i = 0; i < tabs; ++i)
    QTest::keyClick(form_->windowHandle(), Qt::Key_Tab);
  TMessageBoxAnswerer answerer;
  QTest::keyClick(form_->windowHandle(), static_cast<Qt::Key>(key));
  // A box shown by the key, at once or from the event queue, is caught by the answerer's next look.
  const int looks = answerer.Looks();
  QTRY_VERIFY(answerer.Looks() >= looks + 2);
  // Comparing all texts at once checks the number of boxes and their contents together; an empty
  // list means no box at all.
  QStringList texts;
  for (const auto& box : answerer.Boxes)
    texts << box.Text;
  QCOMPARE(texts, boxes);
  QCOMPARE(control<QCheckBox>("parser")->isChecked(), false);  // Enter ticks nothing
}

void DemoTest::focusShowsFromTheFirstClick_data() {
  QTest::addColumn<QString>("name");
  for (const char* name : {"DriveComboBox1", "DirectoryListBox1", "FileListBox1", "FilterComboBox1",
                           "BitBtn1", "parser", "keep"})
    QTest::newRow(name) << name;
}

// Before any key is pressed, a control clicked with the mouse looks different while it holds the focus
// from how it looks once a click elsewhere has taken the focus away; in a list, a row is then selected.
void DemoTest::focusShowsFromTheFirstClick() {
  QFETCH(QString, name);
  QVERIFY(QTest::qWaitForWindowActive(form_));
  auto* clicked = control<QWidget>(name.toLatin1().constData());
  // Any control but the clicked one will do, so keep serves for all rows except its own.
  auto* elsewhere = control<QWidget>(name == "keep" ? "parser" : "keep");
  // The clicked control is a direct child, so its geometry is already in the form's coordinates,
  // as grab() expects. Limiting both pictures to this area keeps the tick that the second click
  // sets elsewhere out of the comparison.
  const QRect area = clicked->geometry();
  TMessageBoxAnswerer answerer;  // a Parse click without a file shows none
  QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(clicked->width() / 2, 8));  // a list's first row
  // A click on a combo box opens its list, which takes the input until it is closed. Escape closes
  // it without choosing another entry.
  if (qobject_cast<QComboBox*>(clicked) != nullptr) {
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);  // the list it opened
    QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
  }
  QTRY_COMPARE(QApplication::focusWidget(), clicked);
  // Taken after the click has had its effect, so a ticked check box or a selected row is the same
  // in both pictures and the difference comes from the focus.
  const QImage focused = form_->grab(area).toImage();
  QTest::mouseClick(elsewhere, Qt::LeftButton);
  QTRY_COMPARE(QApplication::focusWidget(), elsewhere);
  const QImage unfocused = form_->grab(area).toImage();
  QVERIFY2(focused != unfocused, "the focus does not show");
}

// Supplies main() with a QApplication and runs the slots. The .moc file is included below because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(DemoTest)
#include "demo_test.moc"
