// The visualiser window in real runs: real clicks on the real buttons while the run waits.
#include "visualiser/brell_visuals.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>

#include "component/quirn.h"
#include "component/run_control.h"
#include "visualiser/qt_visuals.h"
#include "visuals_user.h"
#include "widgets/percent_meter.h"

using quirn::TQuirn;
using quirn::test::Click;
using quirn::test::Control;
using quirn::test::CountVisualsWindows;
using quirn::test::Items;
using quirn::test::ShownVisuals;
using quirn::test::Text;
using quirn::test::TUser;

namespace {

// A fresh directory with a text file of numbered lines ("line 1 alpha beta", ...), or of given lines.
class TFixture {
 public:
  std::string Lines(int count, const char* name = "lines.txt") {
    std::string text;
    for (int i = 1; i <= count; ++i)
      text += "line " + std::to_string(i) + " alpha beta\r\n";
    return Write(name, text);
  }
  // The stream is a temporary, so it is flushed and closed at the end of its statement, before a
  // run opens the file. Binary mode keeps the CR LF pairs and the bytes above 0x7F as given. A
  // file of the same name is replaced.
  std::string Write(const char* name, const std::string& bytes) {
    std::string path = dir_.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Builds the name and creates nothing; the tests use it to name the output file of a run.
  [[nodiscard]] std::string Path(const char* name) const {
    return dir_.filePath(QString::fromLatin1(name)).toStdString();
  }

 private:
  // Removes the directory and its files when it is destroyed. The tests declare the fixture before
  // the TQuirn that uses it, so the component goes first and the files outlast it.
  QTemporaryDir dir_;
};

// A scan of `file` with the visualiser shown, kept open after the run, and the given step mode.
void SetUpWatchedScan(TQuirn& quirn, const std::string& file, bool stepMode) {
  // These are starting values: a test may change them before Execute, as closeThroughTheFrame does
  // with the keep setting. With the visuals kept, a run that reaches its end waits for Replay or
  // Done, so the test has to script a click there or Execute does not return.
  quirn.Filename = file;
  quirn.Action = 1;
  quirn.SetVisuals(true);
  quirn.SetKeepVisuals(true);
  quirn.SetStepMode(stepMode);
}

// Replay is disabled in a new window and while a replay runs, so finding it enabled marks the wait
// at the end. The null check is needed because this is polled as a condition, and may be asked
// when there is no window.
bool EndOfRunWait() {
  auto* replay = Control<QAbstractButton>("btnReplay");
  return replay != nullptr && replay->isEnabled();
}

// Both halves are needed. The panel text alone would also match the wait after an earlier line,
// and the count alone is already right before the run starts to wait. The count is never reset by
// the tests, so it runs on through a replay: after 40 lines, the first replayed line is 41.
bool StepWaitAfter(int lines, const int& scanned) {
  return scanned == lines && Text("mainpanel") == QLatin1String("STEP MODE");
}

QWidget* Notebook() {
  return Control("TabbedNotebook1");
}

}  // namespace

class TBrellVisualsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the first test, so the Qt window is installed before any run
  // asks for visuals.
  void initTestCase() { quirn::InstallQtVisuals(); }
  // Qt Test calls this after each test and after each data row, so a window left showing is
  // reported against the row that left it and does not disturb the next one.
  void cleanup() { QCOMPARE(ShownVisuals(), nullptr); }

  void newWindowHasTheStoredControls();
  void storedGeometry_data();
  void storedGeometry();
  void prepareVisuals_data();
  void prepareVisuals();
  void placedOnCreationKeptOnReplay();
  void replayWithoutKeepVisualsLosesTheToolbar();
  void stepModeLetsOneLineThroughPerStep();
  void pauseStepResumeAndDoneWhilePaused();
  void lineDisplay_data();
  void lineDisplay();
  void closeThroughTheFrame_data();
  void closeThroughTheFrame();
  void nestedExecuteFromAClick_data();
  void nestedExecuteFromAClick();
  void keyboardMnemonicsSteerTheRun();
  void spacePressesTheButtonWithTheFocus();
  void eachFrameShowsOneLineWhole();
  void longestTextsShowWhole_data();
  void longestTextsShowWhole();
  void interfaceReachesTheNamedControls();
};

// Builds the window directly, with no run and without showing it, so the checks see the state the
// constructor leaves. The later tests build on some of it, such as Replay starting disabled.
void TBrellVisualsTest::newWindowHasTheStoredControls() {
  TQuirn quirn;
  auto* window = new quirn::TBrellVisuals(&quirn);
  QWidget* form = window->Form();
  QCOMPARE(form->objectName(), QStringLiteral("BrellVisuals"));
  QVERIFY(form->isHidden());
  QCOMPARE(form->windowTitle(), QStringLiteral("TBrell Visuals"));
  QCOMPARE(form->size(), QSize(309, 347));
  // The min/max hint covers two bits, so the masked test fails if the frame has the system menu or
  // either one of the two buttons.
  QVERIFY(!(form->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint)));
  QCOMPARE(form->font().pointSize(), 8);

  struct Expected {
    const char* name;
    const char* text;
    bool bold;
  };
  // Texts are compared exactly: the space at the end of "Output Separator: " belongs to the
  // expected caption. The panel is the odd one out, empty and not bold until a run writes to it.
  for (auto [name, text, bold] :
       {Expected{"textlabel", "Text", true}, Expected{"tokenlabel", "Tokens", true},
        Expected{"sep", "Separator:", true}, Expected{"pat", "Pattern:", true},
        Expected{"inputlabel", "File Input", true}, Expected{"outputlabel", "File Output", true},
        Expected{"outsep", "Output Separator: ", true}, Expected{"Label6", "Progress...", true},
        Expected{"emb", "Output Embracer:", true}, Expected{"mainpanel", "", false}}) {
    auto* label = form->findChild<QLabel*>(QString::fromLatin1(name));
    QVERIFY2(label != nullptr, name);
    QCOMPARE(label->text(), QString::fromLatin1(text));
    QCOMPARE(label->font().bold(), bold);
    QCOMPARE(label->font().pointSize(), 8);
  }
  struct Button {
    const char* name;
    const char* caption;
    bool enabled;
  };
  // Before a run there is nothing to step, resume or replay, so just Done and Pause start enabled.
  for (auto [name, caption, enabled] :
       {Button{"btnclose", "&Done", true}, Button{"btnpause", "&Pause", true},
        Button{"btnResume", "&Resume", false}, Button{"btnstep", "&Step", false},
        Button{"btnReplay", "&Replay", false}}) {
    auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(button != nullptr, name);
    QCOMPARE(button->text(), QString::fromLatin1(caption));
    QCOMPARE(button->isEnabled(), enabled);
    QVERIFY(!button->icon().isNull());
    // The expected rectangle borrows the button's own position, so this compares the size alone.
    // The positions are checked by storedGeometry.
    QCOMPARE(button->geometry(), QRect(button->geometry().topLeft(), QSize(48, 45)));
  }
  // These boxes display the settings of a run and are not meant to be clicked, hence disabled from
  // the start.
  for (const char* name : {"matchcheck", "filtercheck", "upper", "lower"}) {
    auto* check = form->findChild<QCheckBox*>(QString::fromLatin1(name));
    QVERIFY2(check != nullptr && !check->isEnabled() && check->font().bold(), name);
  }
  auto* notebook = form->findChild<QTabWidget*>(QStringLiteral("TabbedNotebook1"));
  QCOMPARE(notebook->count(), 2);
  QCOMPARE(notebook->tabText(0), QStringLiteral("&Input"));
  QCOMPARE(notebook->tabText(1), QStringLiteral("&Output"));
  QCOMPARE(notebook->currentIndex(), 0);
  QVERIFY(!notebook->tabBar()->font().bold());
  // isHidden() asks for the control's own flag. isVisible() would be false for every control here,
  // because the form itself has not been shown.
  QVERIFY(form->findChild<QWidget*>(QStringLiteral("meter"))->isHidden());
  QVERIFY(!form->findChild<QWidget*>(QStringLiteral("Outputmeter"))->isHidden());
  for (const char* name : {"Memo1", "Memo2", "Memo3"})
    QVERIFY2(form->findChild<QPlainTextEdit*>(QString::fromLatin1(name))->isReadOnly(), name);
  QVERIFY(form->findChild<QListWidget*>(QStringLiteral("ListBox1")) != nullptr);

  // The stored tab order: the classic controls that take focus, as the Tab key visits them.
  const QStringList tabOrder{"btnclose", "btnpause",   "btnResume",   "TabbedNotebook1", "Memo1",
                             "ListBox1", "matchcheck", "filtercheck", "upper",           "lower",
                             "Memo2",    "Memo3",      "btnstep",     "btnReplay"};
  // The focus chain is a ring, so the walk starts after the form and stops on coming back to it.
  // Widgets that Qt adds inside the notebook and the memos are passed over by name. Being enabled
  // is not asked, which is why disabled controls such as btnResume appear in the expected order.
  QStringList visited;
  for (QWidget* widget = form->nextInFocusChain(); widget != form; widget = widget->nextInFocusChain())
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && tabOrder.contains(widget->objectName()))
      visited << widget->objectName();
  QCOMPARE(visited, tabOrder);
}

// Positions are relative to the parent: the form for the toolbar, notebook and status bar, the
// notebook page for the rest. The buttons are 48 wide but stand 47 apart, so neighbours share one
// column: btnclose covers x 3 to 50 and btnpause starts at 50. The status bar runs from 324 for 23
// pixels and so ends exactly at the form's height of 347.
void TBrellVisualsTest::storedGeometry_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");  // a width of -1 is the page's whole width
  // The status panels are fitted to the desktop's face (longestTextsShowWhole).
  const std::initializer_list<std::pair<const char*, QRect>> rows = {
      {"Bevel1", {0, 0, 309, 50}},     {"btnclose", {3, 3, 48, 45}},
      {"btnpause", {50, 3, 48, 45}},   {"btnResume", {97, 3, 48, 45}},
      {"btnstep", {144, 3, 48, 45}},   {"btnReplay", {191, 3, 48, 45}},
      {"RzPanel1", {0, 324, 309, 23}}, {"TabbedNotebook1", {-1, 51, 305, 270}},
      {"textlabel", {0, 0, -1, 15}},   {"Memo1", {0, 15, -1, 67}},
      {"tokenlabel", {0, 82, -1, 17}}, {"inputlabel", {0, 0, -1, 16}},
      {"Memo2", {0, 16, -1, 67}},      {"outputlabel", {0, 83, -1, 17}},
      {"Memo3", {0, 100, -1, 67}},     {"outsep", {0, 167, -1, 21}},
      {"emb", {0, 188, -1, 18}},
  };
  for (const auto& [name, geometry] : rows)
    QTest::newRow(name) << QString::fromLatin1(name) << geometry;
}

void TBrellVisualsTest::storedGeometry() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  TQuirn quirn;
  auto* window = new quirn::TBrellVisuals(&quirn);
  // The window has to be really shown, as layouts are not applied to a hidden form.
  window->ShowAndRaise();
  QVERIFY(QTest::qWaitForWindowExposed(window->Form()));
  QWidget* control = window->Form()->findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  auto* notebook = window->Form()->findChild<QTabWidget*>(QStringLiteral("TabbedNotebook1"));
  QWidget* page = control->parentWidget();
  // indexOf gives -1 when the parent is not a notebook page, so controls placed on the form itself
  // are compared as they stand. For the others the -1 width is replaced by the width the page has
  // on this desktop, which depends on the style's frame.
  if (notebook->indexOf(page) >= 0) {
    notebook->setCurrentWidget(page);  // a page is laid out when it is shown
    if (geometry.width() == -1) geometry.setWidth(notebook->currentWidget()->contentsRect().width());
  }
  // Layout work arrives through the event loop, so the comparison is retried until it holds or
  // times out.
  QTRY_COMPARE(control->geometry(), geometry);
  window->Close();
}

// The expected columns follow from the inputs. The meter shows for any action but 0. Pause is on
// for such an action without step mode, and Step for such an action with it, so a match in step
// mode has Pause off and Step on. With action 0 a single line is parsed from memory: both files
// read "None", even in the row that names an output file.
void TBrellVisualsTest::prepareVisuals_data() {
  QTest::addColumn<int>("action");
  QTest::addColumn<bool>("withOutput");
  QTest::addColumn<bool>("keep");
  QTest::addColumn<bool>("stepMode");
  QTest::addColumn<QString>("inputText");
  QTest::addColumn<QString>("outputText");
  QTest::addColumn<bool>("meterShown");
  QTest::addColumn<bool>("pauseOn");
  QTest::addColumn<bool>("stepOn");

  QTest::newRow("parse a line, kept") << 0 << false << true << false << "File Input: None"
                                      << "File Output: None" << false << false << false;
  QTest::newRow("parse a line, output named, not kept") << 0 << true << false << false << "File Input: None"
                                                        << "File Output: None" << false << false << false;
  QTest::newRow("parse a line in step mode") << 0 << false << true << true << "File Input: None"
                                             << "File Output: None" << false << false << false;
  QTest::newRow("scan without output, kept") << 1 << false << true << false << "File Input: lines.txt"
                                             << "File Output: None" << true << true << false;
  QTest::newRow("scan with output, not kept") << 1 << true << false << false << "File Input: lines.txt"
                                              << "File Output: out.txt" << true << true << false;
  QTest::newRow("match with output, step mode") << 3 << true << true << true << "File Input: lines.txt"
                                                << "File Output: out.txt" << true << false << true;
  QTest::newRow("match without output, not kept") << 3 << false << false << false << "File Input: lines.txt"
                                                  << "File Output: None" << true << true << false;
}

void TBrellVisualsTest::prepareVisuals() {
  QFETCH(int, action);
  QFETCH(bool, withOutput);
  QFETCH(bool, keep);
  QFETCH(bool, stepMode);
  TFixture files;
  TQuirn quirn;
  // The file name and the line in memory are both set in every row, so it is the action that
  // decides which of them the window reports.
  quirn.Filename = files.Lines(3);
  quirn.SetLineText("a line, in memory");
  quirn.Action = static_cast<std::int16_t>(action);
  if (withOutput) quirn.OutputFile = files.Path("out.txt");
  quirn.OutputOverwrite = true;
  quirn.OutputSeparator = ";";
  quirn.OutputEmbraceChars = "<>";
  quirn.FS = ",";
  quirn.Pattern = "b*";
  quirn.MatchQuotes = true;
  quirn.ConvertCase = quirn::ccUpper;
  quirn.Visualcaption = "Watching";
  quirn.SetVisuals(true);
  quirn.SetKeepVisuals(keep);
  quirn.SetStepMode(stepMode);

  // What the window shows is read at the first parsed line, before the line writes its own texts.
  bool seen = false;
  // The flag is raised before the checks, so they run for the first line and not again. A failing
  // check returns from this lambda only: the test is marked as failed, but the run still goes on
  // to its end. The flag is verified after Execute, so the test cannot pass without having looked.
  quirn.OnParse = [&] {
    if (seen) return;
    seen = true;
    QWidget* form = ShownVisuals();
    QVERIFY(form != nullptr);
    QCOMPARE(Text("Caption"), QStringLiteral("Watching"));
    QCOMPARE(Text("mainpanel"), QStringLiteral("Executing..."));
    QFETCH(QString, inputText);
    QFETCH(QString, outputText);
    QCOMPARE(Text("inputlabel"), inputText);
    QCOMPARE(Text("outputlabel"), outputText);
    QCOMPARE(Text("outsep"), QStringLiteral("Output Separator: [;]"));
    QCOMPARE(Text("emb"), QStringLiteral("Output Embracer: <>"));
    QCOMPARE(Text("sep"), QStringLiteral("Separator: [,]"));
    QCOMPARE(Text("pat"), QStringLiteral("Pattern: b*"));
    QCOMPARE(Control("sep")->size(), Control("sep")->sizeHint());  // it sizes itself to its text
    QVERIFY(Control<QCheckBox>("matchcheck")->isChecked());
    QVERIFY(!Control<QCheckBox>("filtercheck")->isChecked());
    QVERIFY(Control<QCheckBox>("upper")->isChecked());
    QVERIFY(!Control<QCheckBox>("lower")->isChecked());
    QFETCH(bool, meterShown);
    QCOMPARE(!Control("meter")->isHidden(), meterShown);
    // This label depends on the output file name alone. In the row that parses a line with an
    // output named it is shown, although the output label reads "None".
    QCOMPARE(!Control("Label6")->isHidden(), withOutput);
    QFETCH(bool, pauseOn);
    QFETCH(bool, stepOn);
    QCOMPARE(Control("btnpause")->isEnabled(), pauseOn);
    QCOMPARE(Control("btnstep")->isEnabled(), stepOn);
    QCOMPARE(Control("btnResume")->isEnabled(), stepOn);
    // The toolbar is shown exactly when the visuals are kept: a part that is hidden must not be
    // kept, and the reverse.
    for (const char* part : {"btnstep", "btnpause", "btnResume", "btnReplay", "btnclose", "Bevel1"})
      QVERIFY2(Control(part)->isHidden() != keep, part);
    // Without the toolbar the form loses 41 pixels, 347 - 306, so the notebook has to give way as
    // well, which the next check covers.
    QCOMPARE(form->height(), keep ? 347 : 306);
    // Without the toolbar the notebook still ends above the status bar.
    QVERIFY(Notebook()->geometry().bottom() < Control("RzPanel1")->geometry().top());
    // bottom() is the last row inside the rectangle, so equality means the bar sits flush with the
    // form's lower edge: 324 + 23 - 1 = 346 with the toolbar shown.
    QVERIFY(Control("RzPanel1")->geometry().bottom() == form->height() - 1);
  };
  TUser user;
  // Script just the waits that the row will reach; a step whose condition never comes true would
  // leave the user unfinished. Action 0 has no step wait even in step mode. One Resume is enough,
  // since it lets the remaining lines run freely.
  if (stepMode && action != 0) user.WhenPanel("STEP MODE", [] { Click("btnResume"); });
  if (keep) user.When("the end-of-run wait", EndOfRunWait, [] { Click("btnclose"); });
  user.Start();
  quirn.Execute();
  QVERIFY(seen);
  QVERIFY(user.Finished());
  QCOMPARE(CountVisualsWindows(), 0);
}

void TBrellVisualsTest::placedOnCreationKeptOnReplay() {
  TFixture files;
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Lines(4), false);
  quirn.FS = "";
  quirn.Visualleft = 40;
  quirn.Visualtop = 30;
  // A QPointer turns null when its window is deleted, which lets the test tell a destroyed window
  // from a hidden one.
  QPointer<QWidget> first;
  bool replayOffWhileReplaying = false;
  // The pointer is still null during the first run, so the flag is written during the replay only.
  // It starts as false, so a replay that scans no line fails the test too.
  quirn.OnScan = [&] {
    if (!first.isNull()) replayOffWhileReplaying = !Control("btnReplay")->isEnabled();
  };
  TUser user;
  user.When("the end of the first run", EndOfRunWait, [&] {
    first = ShownVisuals();
    QCOMPARE(first->pos(), QPoint(40, 30));
    QCOMPARE(Text("sep"), QStringLiteral("Separator: []"));
    QCOMPARE(Text("mainpanel"), QStringLiteral("Done"));
    // Move the window and change the page as a user would. The replay must reuse this window and
    // leave both alone, going back neither to (40, 30) nor to the first page.
    first->move(120, 90);
    auto* tabs = Control<QTabWidget>("TabbedNotebook1")->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(Control<QTabWidget>("TabbedNotebook1")->currentIndex(), 1);
    Click("btnReplay");
  });
  user.When("the end of the replay", EndOfRunWait, [&] {
    QCOMPARE(ShownVisuals(), first.data());
    QCOMPARE(first->pos(), QPoint(120, 90));
    QCOMPARE(Control<QTabWidget>("TabbedNotebook1")->currentIndex(), 1);
    // The first run showed the empty separator set as it was given. By the replay the set holds a
    // space and a tab, which the caption now shows.
    QCOMPARE(Text("sep"), QStringLiteral("Separator: [ \t]"));
    // The line number starts again for a replay; counting on would have given 8.
    QCOMPARE(Text("linepanel"), QStringLiteral("Line: 4"));
    Click("btnclose");
  });
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QVERIFY(replayOffWhileReplaying);
  QVERIFY(first.isNull());  // Done in the end-of-run wait destroys the window
  quirn.OnScan = nullptr;

  // A separate Execute creates a new window, so the position comes from Visualleft and Visualtop
  // again and the first page is in front, whatever the user did to the old window.
  TUser again;
  again.When("the end of a new run", EndOfRunWait, [&] {
    QCOMPARE(ShownVisuals()->pos(), QPoint(40, 30));
    QCOMPARE(Control<QTabWidget>("TabbedNotebook1")->currentIndex(), 0);
    Click("btnclose");
  });
  again.Start();
  quirn.Execute();
  QVERIFY(again.Finished());
}

// A handler clears KeepVisuals during the wait at the end of a run, and the user clicks Replay: the
// replay runs with the switches as they now stand, in the same window without its toolbar (41 pixels
// lower, the notebook moved up by as much), does not wait at its end, and destroys the window.
void TBrellVisualsTest::replayWithoutKeepVisualsLosesTheToolbar() {
  TFixture files;
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Lines(2), false);
  QPointer<QWidget> window;
  QRect keptGeometry;
  QRect keptNotebook;
  QString replayed;
  quirn.OnScan = [&] {
    if (window.isNull() || quirn.KeepVisuals() || quirn.LineNumber() != 1) return;
    replayed = QStringLiteral("%1 %2 %3 %4")
                   .arg(ShownVisuals() == window.data())
                   .arg(Control("btnclose")->isHidden())
                   .arg(keptGeometry.height() - window->height())
                   .arg(keptNotebook.top() - Notebook()->geometry().top());
  };
  TUser user;
  user.When("the end of the first run", EndOfRunWait, [&] {
    window = ShownVisuals();
    keptGeometry = window->geometry();
    keptNotebook = Notebook()->geometry();
    quirn.SetKeepVisuals(false);
    Click("btnReplay");
  });
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QCOMPARE(replayed, QStringLiteral("1 1 41 41"));
  QTRY_VERIFY(window.isNull());
}

void TBrellVisualsTest::stepModeLetsOneLineThroughPerStep() {
  TFixture files;
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Lines(4), true);
  int scanned = 0;
  quirn.OnScan = [&] { ++scanned; };
  TUser user;
  // Queues one scripted step per line before the run starts. The line number is captured by value
  // because the loop variable is gone when the step fires, while the count is captured by
  // reference so that each poll sees its current value.
  for (int line = 1; line <= 4; ++line)
    user.When(
        "STEP MODE after a line", [&, line] { return StepWaitAfter(line, scanned); },
        [&, line] {
          QCOMPARE(Text("linepanel"), QStringLiteral("Line: %1").arg(line));
          QVERIFY(!Control("btnpause")->isEnabled());
          Click("btnstep");
        });
  user.When("the end-of-run wait", EndOfRunWait, [&] {
    QCOMPARE(scanned, 4);
    QCOMPARE(Text("mainpanel"), QStringLiteral("Done"));
    QVERIFY(!Control("btnstep")->isEnabled());
    QVERIFY(!Control("btnResume")->isEnabled());
    Click("btnclose");
  });
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QCOMPARE(scanned, 4);
  QCOMPARE(CountVisualsWindows(), 0);
}

void TBrellVisualsTest::pauseStepResumeAndDoneWhilePaused() {
  TFixture files;
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Lines(40), false);
  quirn.Visualleft = 15;
  quirn.Visualtop = 25;
  int scanned = 0;
  quirn.OnScan = [&] {
    ++scanned;
    if (scanned == 3 || scanned == 20) Click("btnpause");  // the user clicks while the run is free
  };
  QPointer<QWidget> first;
  TUser user;
  user.WhenPanel("PAUSED", [&] {
    first = ShownVisuals();
    QCOMPARE(scanned, 3);
    QCOMPARE(Text("linepanel"), QStringLiteral("Line: 3"));
    QVERIFY(!Control("btnpause")->isEnabled());
    QVERIFY(Control("btnResume")->isEnabled());
    Click("btnstep");
  });
  user.When(
      "STEP MODE after line 4", [&] { return StepWaitAfter(4, scanned); }, [] { Click("btnResume"); });
  user.When(
      "PAUSED after line 20", [&] { return scanned == 20 && Text("mainpanel") == QLatin1String("PAUSED"); },
      [] {
        QVERIFY(!Control("btnpause")->isEnabled());
        Click("btnclose");
      });
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QCOMPARE(scanned, 20);  // the scan ended at the start of the next line
  // Done during a run hides the window but does not destroy it, unlike Done in the wait at the
  // end, so the pointer must still be set here.
  QVERIFY(!first.isNull());
  QVERIFY(first->isHidden());  // hidden, left to its owner

  quirn.Action = 1;  // ending early set it to 2
  // The count goes on from 20, so the pause points at 3 and 20 are not met again and all 40 lines
  // run through: 20 + 40 = 60. The new run must bring up a different window at the configured
  // position.
  TUser again;
  again.When("the end of a new run", EndOfRunWait, [&] {
    QVERIFY(ShownVisuals() != first.data());
    QCOMPARE(ShownVisuals()->pos(), QPoint(15, 25));
    QCOMPARE(CountVisualsWindows(), 1);
    Click("btnclose");
  });
  again.Start();
  quirn.Execute();
  QVERIFY(again.Finished());
  QCOMPARE(scanned, 60);
}

// Quotes stay part of their token, and the blank inside them does not split it: say "hello world"
// now gives three tokens, joined in the output by two semicolons. A run of two blanks, as in the
// first row, yields no empty token.
void TBrellVisualsTest::lineDisplay_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QStringList>("tokens");
  QTest::addColumn<QString>("output");

  QTest::newRow("plain words") << QByteArray("alpha  beta gamma") << "alpha  beta gamma"
                               << QStringList{"alpha", "beta", "gamma"} << "alpha;beta;gamma";
  QTest::newRow("a quoted group") << QByteArray("say \"hello world\" now") << "say \"hello world\" now"
                                  << QStringList{"say", "\"hello world\"", "now"}
                                  << "say;\"hello world\";now";
  QTest::newRow("Windows-1252 bytes")
      << QByteArray("caf\xe9 \x80uro \x93q\x94") << u"café €uro “q”"_qs
      << QStringList{u"café"_qs, u"€uro"_qs, u"“q”"_qs} << u"café;€uro;“q”"_qs;
  // The literal is split after \xa7 because a hex escape takes in all hex digits that follow, and
  // the letters a, d and e are such digits.
  QTest::newRow("UTF-8 text") << QByteArray(
                                     "na\xc3\xafve fa\xc3\xa7"
                                     "ade")
                              << u"naïve façade"_qs << QStringList{u"naïve"_qs, u"façade"_qs}
                              << u"naïve;façade"_qs;
}

void TBrellVisualsTest::lineDisplay() {
  QFETCH(QByteArray, line);
  QFETCH(QStringList, tokens);
  TFixture files;
  TQuirn quirn;
  // The line under test comes second, so its displays have to replace those of the first line, and
  // as the last line of the file it also brings the percentage to 100.
  SetUpWatchedScan(quirn, files.Write("known.txt", "first line\r\n" + line.toStdString() + "\r\n"), true);
  quirn.MatchQuotes = true;
  quirn.OutputFile = files.Path("out.txt");
  quirn.OutputSeparator = ";";
  int scanned = 0;
  int percent = -1;
  // The percentage is read while the line is scanned and compared with both meters during the wait
  // that follows it, so the meters have to show the progress of this very line.
  quirn.OnScan = [&] {
    ++scanned;
    percent = quirn.PercentDone();
  };
  TUser user;
  user.When(
      "STEP MODE after line 1", [&] { return StepWaitAfter(1, scanned); }, [] { Click("btnstep"); });
  user.When(
      "STEP MODE after line 2", [&] { return StepWaitAfter(2, scanned); },
      [&] {
        QFETCH(QString, shown);
        QFETCH(QString, output);
        // The length counts bytes, not characters: "naïve façade" has 12 characters but is shown
        // as 14, since two of its letters take two bytes each in UTF-8.
        QCOMPARE(Text("textlabel"), QStringLiteral("Text (length = %1)").arg(line.size()));
        QCOMPARE(Text("tokenlabel"), QStringLiteral("%1 Tokens").arg(tokens.size()));
        QCOMPARE(Text("Tokenpanel"), QStringLiteral("Tokens: %1").arg(tokens.size()));
        QCOMPARE(Text("linepanel"), QStringLiteral("Line: 2"));
        QCOMPARE(Text("Memo1"), shown);
        QCOMPARE(Text("Memo2"), shown);
        QCOMPARE(Text("Memo3"), output);
        QCOMPARE(Items("ListBox1"), tokens);
        QCOMPARE(Control<quirn::TPercentMeter>("meter")->percent(), percent);
        QCOMPARE(Control<quirn::TPercentMeter>("Outputmeter")->percent(), percent);
        // The meter is looked up through its Qt base class here to reach the caption that is drawn
        // on it.
        QCOMPARE(Control<QProgressBar>("meter")->text(), QStringLiteral("%1%").arg(percent));
        Click("btnResume");
      });
  user.When("the end-of-run wait", EndOfRunWait, [] { Click("btnclose"); });
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QCOMPARE(percent, 100);
}

void TBrellVisualsTest::closeThroughTheFrame_data() {
  QTest::addColumn<QString>("when");
  QTest::addColumn<bool>("keep");
  QTest::addColumn<int>("scannedAtEnd");

  QTest::newRow("in a step wait: acts as Done") << "STEP MODE" << true << 1;
  QTest::newRow("in a pause wait: acts as Done") << "PAUSED" << true << 2;
  QTest::newRow("in the end-of-run wait: acts as Done") << "end" << true << 30;
  QTest::newRow("without the toolbar: refused") << "free" << false << 30;
}

void TBrellVisualsTest::closeThroughTheFrame() {
  QFETCH(QString, when);
  QFETCH(bool, keep);
  QFETCH(int, scannedAtEnd);
  TFixture files;
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Lines(30), when == QLatin1String("STEP MODE"));
  quirn.SetKeepVisuals(keep);
  int scanned = 0;
  bool refused = false;
  QPointer<QWidget> form;
  quirn.OnScan = [&] {
    ++scanned;
    if (scanned == 2 && when == QLatin1String("PAUSED")) Click("btnpause");
    if (scanned == 2 && when == QLatin1String("free")) {
      form = ShownVisuals();
      QVERIFY(!form->close());
    }
    if (scanned == 3 && when == QLatin1String("free")) refused = ShownVisuals() == form.data();
  };
  TUser user;
  // close() returns false in each of these waits although the request is obeyed: the form ignores
  // the event and the run ends by the route that Done takes. What becomes of the window is
  // therefore checked after Execute.
  auto closeIt = [&] {
    form = ShownVisuals();
    QVERIFY(!form->close());  // the close event is taken over, not accepted
  };
  // The row named "free" adds no scripted step, as its close comes from OnScan.
  if (when == QLatin1String("end"))
    user.When("the end-of-run wait", EndOfRunWait, closeIt);
  else if (keep)
    user.WhenPanel(qPrintable(when), closeIt);
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QCOMPARE(scanned, scannedAtEnd);
  if (!keep) {
    QVERIFY(refused);
  } else if (when == QLatin1String("end")) {
    QVERIFY(form.isNull());  // as Done there: destroyed
  } else {
    QVERIFY(!form.isNull() && form->isHidden());  // as Done during a run: hidden
  }
}

void TBrellVisualsTest::nestedExecuteFromAClick_data() {
  QTest::addColumn<bool>("insideStepClick");
  QTest::newRow("a click during a step wait") << false;
  QTest::newRow("a click delivered inside the Step click's pump") << true;
}

void TBrellVisualsTest::nestedExecuteFromAClick() {
  QFETCH(bool, insideStepClick);
  TFixture files;
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Lines(5), true);
  int scanned = 0;
  int nestedRuns = 0;
  quirn.OnScan = [&] { ++scanned; };
  // Like the demo's Parse button: it sets the properties and runs the same component again.
  QPushButton parse(QStringLiteral("Parse"));
  // The button is a window of its own beside the visualiser, and is shown so that it can receive
  // real mouse clicks.
  parse.show();
  // The nested run does not keep its visuals, so it returns without waiting for a click.
  // Exceptions are caught here because they must not pass through Qt's event delivery; one that
  // occurs is reported as a test failure.
  connect(&parse, &QPushButton::clicked, &parse, [&] {
    try {
      quirn.SetKeepVisuals(false);
      quirn.Action = 1;
      quirn.Execute();
      ++nestedRuns;
    } catch (const std::exception& error) {
      QFAIL(error.what());
    }
  });
  TUser user;
  user.When(
      "STEP MODE after line 1", [&] { return StepWaitAfter(1, scanned); },
      [&] {
        // In the first case the nested run takes place directly inside this step, while the outer
        // run waits.
        if (!insideStepClick) {
          QTest::mouseClick(&parse, Qt::LeftButton);
          return;
        }
        // The queued call does not run here. It waits in the event queue until the handler of the
        // Step click below processes events, so the nested run starts while that click is still
        // being handled.
        QMetaObject::invokeMethod(
            &parse, [&] { QTest::mouseClick(&parse, Qt::LeftButton); }, Qt::QueuedConnection);
        Click("btnstep");  // its handler pumps, and the pump runs the nested run, which destroys the window
      });
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QCOMPARE(nestedRuns, 1);
  // One line of the outer run plus the five of the nested one is the least there can be. How many
  // more lines the outer run scans is left open.
  QVERIFY(scanned >= 1 + 5);
  // Polled, because a window may still be waiting in the event loop for its deletion.
  QTRY_COMPARE(CountVisualsWindows(), 0);
}

void TBrellVisualsTest::keyboardMnemonicsSteerTheRun() {
  TFixture files;
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Lines(5), true);
  int scanned = 0;
  quirn.OnScan = [&] { ++scanned; };
  TUser user;
  user.When(
      "STEP MODE after line 1", [&] { return StepWaitAfter(1, scanned); },
      [] {
        QWidget* form = ShownVisuals();
        // Qt matches shortcuts in the active window, so the first key has to wait until the form
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form, Qt::Key_S, Qt::AltModifier);
      });
  user.When(
      "STEP MODE after line 2", [&] { return StepWaitAfter(2, scanned); },
      [] { QTest::keyClick(ShownVisuals(), Qt::Key_D, Qt::AltModifier); });
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QCOMPARE(scanned, 2);
}

QString FocusedControl() {
  // Asks the form for its own focus widget, not the application, so the answer also holds while
  // the window is not active. With no window or no focus the result is a text that matches no
  // control name.
  QWidget* focused = ShownVisuals() != nullptr ? ShownVisuals()->focusWidget() : nullptr;
  return focused != nullptr ? focused->objectName() : QStringLiteral("<none>");
}

// A key as the window system delivers it: to the control that holds the focus.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Sending the key to the native window lets Qt route it by focus; keyClick on a widget would
  // hand it to that widget directly. windowHandle() is null until the native window exists, so the
  // form must have been shown.
  QTest::keyClick(ShownVisuals()->windowHandle(), key, modifiers);
}

// Space clicks the button with the focus, so the window puts it on the button that carries the run on
// as it waits (Step, Resume, Pause, Replay), draws its frame, and a key ends a run only once the user
// has put the focus on Done.
void TBrellVisualsTest::spacePressesTheButtonWithTheFocus() {
  TFixture files;
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Lines(40), true);
  int scanned = 0;
  QStringList focusWhenPausing;
  quirn.OnScan = [&] {
    ++scanned;
    if (scanned != 6) return;
    focusWhenPausing << FocusedControl();
    PressKey(Qt::Key_Space);  // while the run is free
  };
  TUser user;
  user.When(
          "STEP MODE after line 1",
          [&] { return StepWaitAfter(1, scanned) && FocusedControl() == "btnstep"; },
          [] {
            // A style may draw the focus frame in the active window only, so activation is awaited
            // before the picture is taken.
            QVERIFY(QTest::qWaitForWindowActive(ShownVisuals()));
            auto* step = Control("btnstep");
            // Compares the button's picture with and without the focus. The focus then has to go
            // back to Step, or Space would be typed into the memo.
            const QImage focused = step->grab().toImage();
            Control("Memo1")->setFocus();
            QVERIFY2(step->grab().toImage() != focused, "the focus frame does not show");
            step->setFocus();
            PressKey(Qt::Key_Space);
          })
      .When(
          "STEP MODE after line 2", [&] { return StepWaitAfter(2, scanned); },
          [] {
            QCOMPARE(FocusedControl(), QStringLiteral("btnstep"));
            PressKey(Qt::Key_R, Qt::AltModifier);  // Resume
          })
      .When(
          "PAUSED after line 6",
          [&] { return Text("mainpanel") == "PAUSED" && FocusedControl() == "btnResume"; },
          [] { PressKey(Qt::Key_Space); })
      .When(
          "the end of the run", [] { return EndOfRunWait() && FocusedControl() == "btnReplay"; },
          [] { PressKey(Qt::Key_Space); })
      .When(
          "STEP MODE after line 1 of the replay", [&] { return StepWaitAfter(41, scanned); },
          [] {
            QCOMPARE(FocusedControl(), QStringLiteral("btnstep"));
            // Tabs on as a user would until Done has the focus. The bound ends the loop if Done
            // cannot be reached by Tab.
            for (int tabs = 0; tabs < 20 && FocusedControl() != "btnclose"; ++tabs)
              PressKey(Qt::Key_Tab);
            PressKey(Qt::Key_Space);
          });
  user.Start();
  quirn.Execute();
  QVERIFY(user.Finished());
  QCOMPARE(focusWhenPausing, QStringList{"btnpause"});
  QCOMPARE(scanned, 41);
  QCOMPARE(ShownVisuals(), nullptr);
}

// What the window shows of the line, checked at every pass of the event loop while a free run scans
// lines of different lengths and token counts ("n7 w w" has 3): every display must belong to the line
// in Memo1. Before any line is shown there is nothing to compare.
void TBrellVisualsTest::eachFrameShowsOneLineWhole() {
  TFixture files;
  std::string text;
  // Line i has i % 5 words after its number, so the number alone foretells the display: for 7 that
  // is 2 words and 3 tokens. Neighbouring lines differ in their token count, so a display left
  // over from the line before shows up.
  for (int i = 1; i <= 20000; ++i) {
    text += "n" + std::to_string(i);
    for (int word = 0; word < i % 5; ++word)
      text += " w";
    text += "\r\n";
  }
  TQuirn quirn;
  SetUpWatchedScan(quirn, files.Write("lines.txt", text), false);
  QSet<QString> linesSeen;
  QStringList mixed;
  // A timer with interval 0 fires once per pass of the event loop. It is declared after the sets
  // its lambda refers to, so it is destroyed before them.
  QTimer everyPass;
  everyPass.setInterval(0);
  connect(&everyPass, &QTimer::timeout, [&] {
    const QString line = Text("Memo1").trimmed();
    if (!line.startsWith(QLatin1Char('n')) || Text("linepanel").isEmpty()) return;
    linesSeen.insert(line);
    // Takes the first word, "n7", drops the letter and recovers the line number, from which all
    // the expected texts are built.
    const int number = line.section(QLatin1Char(' '), 0, 0).mid(1).toInt();
    const int tokens = 1 + number % 5;
    const QStringList shown{Text("linepanel"), Text("textlabel"), Text("tokenlabel"), Text("Tokenpanel"),
                            QString::number(Items("ListBox1").size())};
    const QStringList expected{QStringLiteral("Line: %1").arg(number),
                               QStringLiteral("Text (length = %1)").arg(line.size()),
                               QStringLiteral("%1 Tokens").arg(tokens),
                               QStringLiteral("Tokens: %1").arg(tokens), QString::number(tokens)};
    // Keeps the first three mismatches at most, which is enough for the message and stops it
    // growing with the length of the run.
    if (shown != expected && mixed.size() < 3) mixed << line + ": " + shown.join(QStringLiteral(" | "));
  });
  everyPass.start();
  TUser user;
  user.When("the end of the run", EndOfRunWait, [] { Click("btnclose"); });
  user.Start();
  quirn.Execute();
  everyPass.stop();
  QVERIFY(user.Finished());
  QVERIFY2(mixed.isEmpty(), qPrintable(mixed.join(QStringLiteral("\n"))));
  // Guards against an empty success: with few lines seen, the comparison above would hardly have
  // been made.
  QVERIFY2(linesSeen.size() > 2, qPrintable(QString::number(linesSeen.size())));
}

// The width a label leaves for its text: inside its frame, less the indent on the side it is aligned to.
int TextRoom(const QLabel& label) {
  int indent = label.indent();
  // A negative indent means that QLabel picks one itself: half the width of an "x" for a label
  // with a frame, none without. This repeats that rule so that the room matches what the label
  // really uses.
  if (indent < 0)
    indent = label.frameWidth() > 0 ? label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
  // The indent applies to text aligned left or right, not to centred text. With a content width of
  // 100 and an indent of 3, a left-aligned label has 97 pixels for its text and a centred one 100.
  const bool indented = (label.alignment() & (Qt::AlignLeft | Qt::AlignRight)) != 0;
  return label.contentsRect().width() - (indented ? indent : 0);
}

// The counts are the largest that 32-bit and 16-bit signed integers hold, so they give the most
// digits these texts can need. The rows with -1 leave the text empty, as the test then measures
// the caption the control was created with.
void TBrellVisualsTest::longestTextsShowWhole_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("control");  // the TVisualsText written, or -1 for a caption as created
  QTest::addColumn<QString>("text");
  using quirn::TVisualsText;
  const std::initializer_list<std::tuple<const char*, TVisualsText, const char*>> written = {
      {"mainpanel", TVisualsText::mainpanel, "Matching Pattern..."},
      {"linepanel", TVisualsText::linepanel, "Line: 2147483647"},
      {"Tokenpanel", TVisualsText::Tokenpanel, "Tokens: 32767"},
      {"textlabel", TVisualsText::textlabel, "Text (length = 8192)"},
      {"tokenlabel", TVisualsText::tokenlabel, "32767 Tokens"},
      {"outputlabel", TVisualsText::outputlabel, "File Output: None"},
  };
  for (const auto& [name, control, text] : written)
    QTest::newRow(name) << QString::fromLatin1(name) << static_cast<int>(control)
                        << QString::fromLatin1(text);
  for (const char* name : {"Label6", "sep", "matchcheck", "filtercheck", "upper", "lower", "btnclose",
                           "btnpause", "btnResume", "btnstep", "btnReplay"})
    QTest::newRow(name) << QString::fromLatin1(name) << -1 << QString();
}

// Every text at its longest fits its control: the status panels measured for the classic face are
// fitted to the desktop's.
void TBrellVisualsTest::longestTextsShowWhole() {
  QFETCH(QString, name);
  QFETCH(int, control);
  QFETCH(QString, text);
  TQuirn quirn;
  auto* window = new quirn::TBrellVisuals(&quirn);
  // Written before the window is shown; for the -1 rows the created caption stays in place.
  if (control >= 0) window->SetText(static_cast<quirn::TVisualsText>(control), text.toStdString());
  window->ShowAndRaise();
  QVERIFY(QTest::qWaitForWindowExposed(window->Form()));
  // Among these rows "put" occurs in outputlabel alone, which selects the Output page. A page has
  // to be in front to be laid out and measured.
  Control<QTabWidget>("TabbedNotebook1")->setCurrentIndex(name.contains("put") ? 1 : 0);
  QWidget* widget = window->Form()->findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (control < 0) text = label->text();
    // Retried, since a written text may reach its label later than the call. For a created caption
    // the comparison holds at once.
    QTRY_COMPARE(label->text(), text);
    QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= TextRoom(*label),
             qPrintable(QStringLiteral("%1 needs %2 of %3")
                            .arg(text)
                            .arg(label->fontMetrics().horizontalAdvance(text))
                            .arg(TextRoom(*label))));
  } else {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    QVERIFY(button != nullptr);
    // The ampersand marks the shortcut letter and is not drawn, so it must not be measured.
    const QString caption = button->text().remove(QLatin1Char('&'));
    // For a check box, the preferred width less the text width is what the box and its gap take
    // up, and the rest of the actual width is left for text. With a width of 90, a preferred width
    // of 80 and a text of 60, the room is 90 - 20 = 70. The other buttons give up 4 pixels.
    const int room = qobject_cast<QCheckBox*>(button) != nullptr
                         ? button->width() -
                               (button->sizeHint().width() - button->fontMetrics().horizontalAdvance(caption))
                         : button->width() - 4;
    QVERIFY2(button->fontMetrics().horizontalAdvance(caption) <= room, qPrintable(caption));
  }
  // The panels keep the stored status bar: side by side, apart, inside it.
  QRect previous;
  for (const char* panel : {"mainpanel", "linepanel", "Tokenpanel"}) {
    QRect place = Control(panel)->geometry();
    // A default QRect has its right edge at -1, so the first panel may start at 0. Each later one
    // must start beyond the last column of the panel before it, and all must end short of the
    // bar's last column.
    QVERIFY2(place.left() > previous.right() && place.right() < Control("RzPanel1")->width() - 1, panel);
    previous = place;
  }
  window->Close();
}

// Every value of the window interface's enums writes to the control of its classic name.
void TBrellVisualsTest::interfaceReachesTheNamedControls() {
  using namespace quirn;
  TQuirn quirn;
  auto* window = new TBrellVisuals(&quirn);
  QWidget* form = window->Form();
  // Looks below this form by object name, as the window is not shown in this test.
  auto named = [form](const char* name) { return form->findChild<QWidget*>(QString::fromLatin1(name)); };

  const std::initializer_list<std::pair<TVisualsText, const char*>> texts = {
      {TVisualsText::mainpanel, "mainpanel"},
      {TVisualsText::Tokenpanel, "Tokenpanel"},
      {TVisualsText::linepanel, "linepanel"},
      {TVisualsText::textlabel, "textlabel"},
      {TVisualsText::tokenlabel, "tokenlabel"},
      {TVisualsText::inputlabel, "inputlabel"},
      {TVisualsText::outputlabel, "outputlabel"},
      {TVisualsText::outsep, "outsep"},
      {TVisualsText::emb, "emb"},
      {TVisualsText::sep, "sep"},
      {TVisualsText::pat, "pat"},
      {TVisualsText::Memo1, "Memo1"},
      {TVisualsText::Memo2, "Memo2"},
      {TVisualsText::Memo3, "Memo3"}};
  // The caption is the title of the form and has no control of its own, so it is kept out of the
  // table and checked separately.
  window->SetText(TVisualsText::Caption, "Caption");
  for (auto [text, name] : texts)
    window->SetText(text, name);  // each control is given its own name to show
  // Texts and percentages may be held back until they are due to be drawn, so they are brought to
  // the controls before being read. The enabled, checked and shown states below are read straight
  // after the call.
  window->ShowPending();
  QCOMPARE(form->windowTitle(), QStringLiteral("Caption"));
  for (auto [text, name] : texts) {
    // A name is either a memo or a label, and the two keep their text differently; the cast that
    // does not fit gives null.
    auto* memo = qobject_cast<QPlainTextEdit*>(named(name));
    auto* label = qobject_cast<QLabel*>(named(name));
    QVERIFY2(memo != nullptr || label != nullptr, name);
    QCOMPARE(memo != nullptr ? memo->toPlainText() : label->text(), QString::fromLatin1(name));
  }

  for (auto [button, name] : std::initializer_list<std::pair<TVisualsButton, const char*>>{
           {TVisualsButton::btnclose, "btnclose"},
           {TVisualsButton::btnpause, "btnpause"},
           {TVisualsButton::btnResume, "btnResume"},
           {TVisualsButton::btnstep, "btnstep"},
           {TVisualsButton::btnReplay, "btnReplay"}}) {
    // Flips whatever state the button was created with, so the call has to change something for
    // enabled and disabled buttons alike.
    const bool enabled = named(name)->isEnabled();
    window->SetEnabled(button, !enabled);
    QVERIFY2(named(name)->isEnabled() != enabled, name);
  }
  for (auto [check, name] : std::initializer_list<std::pair<TVisualsCheck, const char*>>{
           {TVisualsCheck::matchcheck, "matchcheck"},
           {TVisualsCheck::filtercheck, "filtercheck"},
           {TVisualsCheck::upper, "upper"},
           {TVisualsCheck::lower, "lower"}}) {
    window->SetChecked(check, true);
    QVERIFY2(qobject_cast<QCheckBox*>(named(name))->isChecked(), name);
  }
  // Two different values, so that meters mixed up with each other would be noticed.
  window->SetPercent(TVisualsMeter::meter, 30);
  window->SetPercent(TVisualsMeter::Outputmeter, 70);
  window->ShowPending();
  QCOMPARE(qobject_cast<quirn::TPercentMeter*>(named("meter"))->value(), 30);
  QCOMPARE(qobject_cast<quirn::TPercentMeter*>(named("Outputmeter"))->value(), 70);
  for (auto [part, name] :
       std::initializer_list<std::pair<TVisualsPart, const char*>>{{TVisualsPart::meter, "meter"},
                                                                   {TVisualsPart::Label6, "Label6"},
                                                                   {TVisualsPart::btnstep, "btnstep"},
                                                                   {TVisualsPart::btnpause, "btnpause"},
                                                                   {TVisualsPart::btnResume, "btnResume"},
                                                                   {TVisualsPart::btnReplay, "btnReplay"},
                                                                   {TVisualsPart::btnclose, "btnclose"},
                                                                   {TVisualsPart::Bevel1, "Bevel1"}}) {
    // Switched on and then off, so both directions are tested whatever the part started as. The
    // control's own flag is read because the form stays hidden.
    window->SetShown(part, true);
    QVERIFY2(window->IsPartShown(part) && !named(name)->isHidden(), name);
    window->SetShown(part, false);
    QVERIFY2(!window->IsPartShown(part) && named(name)->isHidden(), name);
  }
}

// Supplies main() with the QApplication that widgets need, created before the test object, and
// then runs the slots in the order in which they are declared.
QTEST_MAIN(TBrellVisualsTest)
#include "brell_visuals_test.moc"
