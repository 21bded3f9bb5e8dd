// Tests of the demo with the Qt visualiser installed, as quirn-demo runs: Parse with and without Keep
// Display, step mode on the first click, a Parse click while a run waits, and a close during a wait. A
// scripted user answers the boxes and clicks the visualiser's buttons through the event loop.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "demo/unit1.h"
#include "tests/demo/demo_fixture.h"
#include "tests/demo/scripted_user.h"
#include "visualiser/qt_visuals.h"

using namespace quirn;
using namespace quirn::testing_support;

class DemoVisualiserTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { InstallQtVisuals(); }
  void init();
  void cleanup();

  void visualiserWithoutKeepDisplayClosesAfterBox();
  void bothTickedOnFirstClickStartsInStepMode();
  void parseDuringWaitRunsNestedAndEndsCleanly();
  void parseWithoutVisualiserDuringWaitRunsNestedHeadless();
  void replayAfterNestedRunReplaysInItsWindow();
  void parseFromTheEndWaitOffersOnlyItsOwnReplay();
  void parseDuringANestedRunRunsAfterIt();
  void minimisedVisualiserComesBackForTheNextRun();
  void closeDuringWaitTakesEffectAfterRun();
  void closeBringsBackAMinimisedVisualiser();
  void enterPressesTheFocusedRunButtonOnly();
  void focusShowsOnTheTextBoxesAndTheTokenList_data();
  void focusShowsOnTheTextBoxesAndTheTokenList();

 private:
  void tick(const char* box) { QTest::mouseClick(demo_.Control<QCheckBox>(box), Qt::LeftButton); }
  // Chooses the file and clicks Parse from the event loop, not from inside the scripted step, so that
  // the user goes on meanwhile; `returned` is set once the nested run's click handler has returned.
  void parseNestedLater(const char* file, bool& returned) {
    demo_.ChooseFile(file);
    QTimer::singleShot(0, [this, &returned] {
      demo_.ClickParse();
      returned = true;
    });
  }

  TDemoFixture demo_;
};

// Lines end in CR LF, as the stored format does, so that the counts hold whatever else ends a line.
void DemoVisualiserTest::init() {
  demo_.Start({{"three-lines.txt", "a b\r\nc,d\r\ne \"f g\"\r\n"}, {"two-lines.txt", "x y z\r\nw\r\n"}});
}

void DemoVisualiserTest::cleanup() {
  demo_.Stop();
  QTRY_COMPARE(CountVisualsWindows(), 0);  // the component takes its window with it
}

void DemoVisualiserTest::visualiserWithoutKeepDisplayClosesAfterBox() {
  tick("parser");
  demo_.ChooseFile("three-lines.txt");
  bool visualiserUp = false;
  bool toolbarHidden = false;
  QString caption;
  TScriptedUser user;
  user.When(
          "the box with the visualiser up", [] { return ShownBox() != nullptr; },
          [&] {
            visualiserUp = ShownVisuals() != nullptr;
            toolbarHidden = Control<QAbstractButton>("btnclose") != nullptr &&
                            Control<QAbstractButton>("btnclose")->isHidden();
            caption = Text("Caption");
          })
      .AnswerBox();
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QCOMPARE(user.BoxTexts, QStringList{"File contains 6 tokens"});
  QVERIFY(visualiserUp);
  QVERIFY(toolbarHidden);
  QCOMPARE(caption, "Parsing: " + demo_.Folder() + "/three-lines.txt");
  QCOMPARE(ShownVisuals(), nullptr);  // closed once the box was
  QTRY_COMPARE(CountVisualsWindows(), 0);
  QCOMPARE(TokenTotal, 6);
  QVERIFY(!demo_.Form().Quirn1.StepMode());
}

void DemoVisualiserTest::bothTickedOnFirstClickStartsInStepMode() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  QList<std::int32_t> totals;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1", [&] { totals << TokenTotal; })
      .Click("btnstep")
      .WhenAt("STEP MODE", "Line: 2", [&] { totals << TokenTotal; })
      .Click("btnResume")
      .AnswerBox()
      .When(
          "Done with Replay offered", [] { return Text("mainpanel") == "Done" && ButtonUsable("btnReplay"); },
          [] {})
      .Click("btnclose");
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QCOMPARE(totals, (QList<std::int32_t>{2, 4}));  // one line at a time
  QCOMPARE(user.BoxTexts, QStringList{"File contains 6 tokens"});
  QCOMPARE(TokenTotal, 6);
  QCOMPARE(ShownVisuals(), nullptr);
  QTRY_COMPARE(CountVisualsWindows(), 0);
  QVERIFY(demo_.Form().Quirn1.StepMode());  // both ticked: the stored step mode stays
}

// The outer run waits in step mode on one file; a Parse click on another starts a nested run, which the
// user steers to its end and dismisses with Done. The outer run, its window gone, goes on without one,
// free running, to the end of its file.
void DemoVisualiserTest::parseDuringWaitRunsNestedAndEndsCleanly() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  const QString nestedCaption = "Parsing: " + demo_.Folder() + "/two-lines.txt";
  bool nestedReturned = false;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1", [&] { parseNestedLater("two-lines.txt", nestedReturned); })
      .When(
          "the nested run waiting in step mode",
          [&] { return Text("Caption") == nestedCaption && Text("mainpanel") == "STEP MODE"; }, [] {})
      .Click("btnResume")
      .AnswerBox()
      .When(
          "the nested run's Done", [] { return Text("mainpanel") == "Done"; }, [] {})
      .Click("btnclose")
      .AnswerBox();  // the outer run's end
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QTRY_VERIFY(nestedReturned);
  // The nested run's Done leaves the outer run to count its whole file.
  QCOMPARE(user.BoxTexts, (QStringList{"File contains 4 tokens", "File contains 6 tokens"}));
  QCOMPARE(TokenTotal, 6);
  QCOMPARE(ShownVisuals(), nullptr);
  QTRY_COMPARE(CountVisualsWindows(), 0);
  QVERIFY(demo_.Form().isVisible());
}

// The run buttons that can be clicked now, in toolbar order.
QStringList UsableButtons() {
  QStringList usable;
  for (const char* button : {"btnclose", "btnpause", "btnResume", "btnstep", "btnReplay"})
    if (ButtonUsable(button)) usable << QString::fromLatin1(button);
  return usable;
}

// The outer run waits in step mode; with Show Parser unticked, a Parse click on another file runs a
// nested scan without the visualiser. The outer run goes on free once the nested one has returned, showing
// Pause as any free run does, counts its own file's tokens only, and ends as it began: with its window
// showing "Done", waiting for Replay or Done.
void DemoVisualiserTest::parseWithoutVisualiserDuringWaitRunsNestedHeadless() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  const QString outerCaption = "Parsing: " + demo_.Folder() + "/three-lines.txt";
  bool nestedReturned = false;
  QStringList buttonsAtOuterEnd;
  QStringList buttonsInEndWait;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1",
              [&] {
                tick("parser");
                parseNestedLater("two-lines.txt", nestedReturned);
              })
      .AnswerBox()  // the nested run's end
      .When(
          "the outer run's box", [] { return ShownBox() != nullptr; },
          [&] { buttonsAtOuterEnd = UsableButtons(); })
      .AnswerBox()
      .When(
          "the outer run offering Replay", [] { return ButtonUsable("btnReplay"); },
          [&] { buttonsInEndWait = UsableButtons() << Text("mainpanel") << Text("Caption"); })
      .Click("btnclose");
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QTRY_VERIFY(nestedReturned);
  QCOMPARE(user.BoxTexts, (QStringList{"File contains 4 tokens", "File contains 6 tokens"}));
  QCOMPARE(buttonsAtOuterEnd, (QStringList{"btnclose", "btnpause"}));
  QCOMPARE(buttonsInEndWait, (QStringList{"btnclose", "btnReplay", "Done", outerCaption}));
  QCOMPARE(TokenTotal, 6);
  QCOMPARE(ShownVisuals(), nullptr);
  QTRY_COMPARE(CountVisualsWindows(), 0);
}

// The outer run waits at its end; a nested Parse click without the visualiser runs and reports its
// own file. Replay in the outer run's window then replays the outer run in that window (free now, since
// the nested click cleared step mode), and Done ends it. Closing the main window then ends the program.
void DemoVisualiserTest::replayAfterNestedRunReplaysInItsWindow() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  const QString outerCaption = "Parsing: " + demo_.Folder() + "/three-lines.txt";
  bool nestedReturned = false;
  QString captionInReplay;
  TScriptedUser user;
  user.Click("btnResume")
      .AnswerBox()
      .When(
          "Done with Replay offered", [] { return Text("mainpanel") == "Done" && ButtonUsable("btnReplay"); },
          [&] {
            tick("parser");
            parseNestedLater("two-lines.txt", nestedReturned);
          })
      .AnswerBox()  // the nested run's end
      .When(
          "the nested run over", [&] { return nestedReturned; }, [] {})
      .Click("btnReplay")
      .When(
          "the replay's box", [] { return ShownBox() != nullptr; },
          [&] { captionInReplay = Text("Caption"); })
      .AnswerBox()
      .When(
          "the replay offering Replay",
          [] { return Text("mainpanel") == "Done" && ButtonUsable("btnReplay"); }, [] {})
      .Click("btnclose");
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QCOMPARE(user.BoxTexts,
           (QStringList{"File contains 6 tokens", "File contains 4 tokens", "File contains 6 tokens"}));
  QCOMPARE(captionInReplay, outerCaption);
  QCOMPARE(ShownVisuals(), nullptr);
  QTRY_COMPARE(CountVisualsWindows(), 0);
  QSignalSpy closed(&demo_.Form(), &TForm1::closed);
  demo_.Form().close();
  QCOMPARE(closed.count(), 1);
}

// The outer run waits at its end, offering Replay; a Parse click with both boxes ticked runs another
// file in the same window. During that run Replay is off (it was the outer run's), at its end it is on
// and replays that run alone; its Done ends it, and with its window gone the outer run's wait ends too.
void DemoVisualiserTest::parseFromTheEndWaitOffersOnlyItsOwnReplay() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  const QString nestedCaption = "Parsing: " + demo_.Folder() + "/two-lines.txt";
  bool nestedReturned = false;
  QStringList buttonsDuringNestedRun;
  TScriptedUser user;
  user.Click("btnResume")
      .AnswerBox()
      .When(
          "Done with Replay offered", [] { return Text("mainpanel") == "Done" && ButtonUsable("btnReplay"); },
          [&] { parseNestedLater("two-lines.txt", nestedReturned); })
      .When(
          "the nested run in step mode",
          [&] { return Text("Caption") == nestedCaption && Text("mainpanel") == "STEP MODE"; },
          [&] { buttonsDuringNestedRun = UsableButtons(); })
      .Click("btnResume")
      .AnswerBox()
      .Click("btnReplay")
      .When(
          "the nested run replayed", [&] { return Text("mainpanel") == "STEP MODE"; },
          [&] { buttonsDuringNestedRun << UsableButtons(); })
      .Click("btnResume")
      .AnswerBox()
      .Click("btnclose");
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QTRY_VERIFY(nestedReturned);
  QCOMPARE(buttonsDuringNestedRun,
           (QStringList{"btnclose", "btnResume", "btnstep", "btnclose", "btnResume", "btnstep"}));
  QCOMPARE(user.BoxTexts,
           (QStringList{"File contains 6 tokens", "File contains 4 tokens", "File contains 4 tokens"}));
  QCOMPARE(ShownVisuals(), nullptr);
  QTRY_COMPARE(CountVisualsWindows(), 0);
}

// Runs nest two deep at most: a Parse click during a nested run returns at once, and its file runs once
// the nested run is over, before the outer run goes on.
void DemoVisualiserTest::parseDuringANestedRunRunsAfterIt() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  const QString nestedCaption = "Parsing: " + demo_.Folder() + "/two-lines.txt";
  const QString keptCaption = "Parsing: " + demo_.Folder() + "/three-lines.txt";
  bool nestedReturned = false;
  bool keptReturned = false;
  QString captionAfterKeptClick;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1", [&] { parseNestedLater("two-lines.txt", nestedReturned); })
      .When(
          "the nested run in step mode",
          [&] { return Text("Caption") == nestedCaption && Text("mainpanel") == "STEP MODE"; },
          [&] { parseNestedLater("three-lines.txt", keptReturned); })
      .When(
          "the kept click returned", [&] { return keptReturned; },
          [&] { captionAfterKeptClick = Text("Caption") + " " + Text("mainpanel"); })
      .Click("btnResume")
      .AnswerBox()
      .Click("btnclose")
      .When(
          "the kept run in step mode",
          [&] { return Text("Caption") == keptCaption && Text("mainpanel") == "STEP MODE"; }, [] {})
      .Click("btnResume")
      .AnswerBox()
      .Click("btnclose")
      .AnswerBox();  // the outer run's end
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QTRY_VERIFY(nestedReturned);
  QCOMPARE(captionAfterKeptClick, nestedCaption + " STEP MODE");
  QCOMPARE(user.BoxTexts,
           (QStringList{"File contains 4 tokens", "File contains 6 tokens", "File contains 6 tokens"}));
  QCOMPARE(ShownVisuals(), nullptr);
  QTRY_COMPARE(CountVisualsWindows(), 0);
}

// The user pauses a run and minimises the visualiser, then parses another file: the nested run shows
// the window again, and waits in it where the user sees it.
void DemoVisualiserTest::minimisedVisualiserComesBackForTheNextRun() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  const QString nestedCaption = "Parsing: " + demo_.Folder() + "/two-lines.txt";
  bool nestedReturned = false;
  bool minimisedInNestedWait = true;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1",
              [&] {
                ShownVisuals()->showMinimized();
                QVERIFY(ShownVisuals()->isMinimized());
                parseNestedLater("two-lines.txt", nestedReturned);
              })
      .When(
          "the nested run in step mode",
          [&] { return Text("Caption") == nestedCaption && Text("mainpanel") == "STEP MODE"; },
          [&] { minimisedInNestedWait = ShownVisuals()->isMinimized(); })
      .Click("btnResume")
      .AnswerBox()
      .Click("btnclose")
      .AnswerBox();
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QTRY_VERIFY(nestedReturned);
  QVERIFY(!minimisedInNestedWait);
  QTRY_COMPARE(CountVisualsWindows(), 0);
}

void DemoVisualiserTest::closeDuringWaitTakesEffectAfterRun() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  bool shownAfterClose = false;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1",
              [&] {
                demo_.Form().close();
                shownAfterClose = demo_.Form().isVisible();
              })
      .Click("btnResume")
      .AnswerBox()
      .Click("btnclose");
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QVERIFY(shownAfterClose);  // the wait went on
  QCOMPARE(user.BoxTexts, QStringList{"File contains 6 tokens"});
  QTRY_VERIFY(!demo_.Form().isVisible());
}

// The user minimises the visualiser during a wait and closes the main window: the close waits for the
// run, so the visualiser comes back to show what it waits for.
void DemoVisualiserTest::closeBringsBackAMinimisedVisualiser() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  bool minimisedAfterClose = true;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1",
              [&] {
                ShownVisuals()->showMinimized();
                QVERIFY(ShownVisuals()->isMinimized());
                demo_.Form().close();
                minimisedAfterClose = ShownVisuals()->isMinimized();
              })
      .Click("btnclose")
      .AnswerBox();
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QVERIFY(!minimisedAfterClose);
  QTRY_VERIFY(!demo_.Form().isVisible());
}

namespace {

// A key as the window system delivers it to the shown visualiser's focused control.
void PressOnVisualiser(Qt::Key key) {
  QTest::keyClick(ShownVisuals()->windowHandle(), key);
}

// The control of the shown visualiser that keys go to.
QString FocusedName() {
  QWidget* focused = ShownVisuals() != nullptr ? ShownVisuals()->focusWidget() : nullptr;
  return focused != nullptr ? focused->objectName() : QString();
}

}  // namespace

// Enter steps on Step and replays on Replay, where the focus is placed for the user; on a text box or
// the token list it does nothing to the run.
void DemoVisualiserTest::enterPressesTheFocusedRunButtonOnly() {
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  QStringList focusedAt;
  QStringList afterEnterElsewhere;
  int looksSinceEnterElsewhere = -1;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1",
              [&] {
                focusedAt << FocusedName();
                PressOnVisualiser(Qt::Key_Return);
              })
      .WhenAt("STEP MODE", "Line: 2",
              [&] {
                for (const char* control : {"Memo1", "ListBox1"}) {
                  QTest::mouseClick(Control<QAbstractScrollArea>(control)->viewport(), Qt::LeftButton, {},
                                    QPoint(10, 5));
                  focusedAt << FocusedName();
                  PressOnVisualiser(Qt::Key_Return);
                  PressOnVisualiser(Qt::Key_Enter);
                }
                looksSinceEnterElsewhere = 0;
              })
      .When(
          "a moment after Enter on the text box and the list",
          // A step the keys started would have shown by the user's third look: the run goes on as the
          // event loop does.
          [&] { return looksSinceEnterElsewhere >= 0 && ++looksSinceEnterElsewhere >= 3; },
          [&] { afterEnterElsewhere << Text("mainpanel") << Text("linepanel"); })
      .Click("btnResume")
      .AnswerBox()
      .When(
          "Replay offered", [] { return ButtonUsable("btnReplay"); },
          [&] {
            focusedAt << FocusedName();
            PressOnVisualiser(Qt::Key_Return);
          })
      .WhenAt("STEP MODE", "Line: 1", [] {})  // the replay, in step mode as its run was
      .Click("btnResume")
      .AnswerBox()
      .When(
          "Replay offered again", [] { return ButtonUsable("btnReplay"); }, [] {})
      .Click("btnclose");
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QCOMPARE(focusedAt, (QStringList{"btnstep", "Memo1", "ListBox1", "btnReplay"}));
  QCOMPARE(afterEnterElsewhere, (QStringList{"STEP MODE", "Line: 2"}));
  QCOMPARE(user.BoxTexts, (QStringList{"File contains 6 tokens", "File contains 6 tokens"}));
  QCOMPARE(ShownVisuals(), nullptr);
}

void DemoVisualiserTest::focusShowsOnTheTextBoxesAndTheTokenList_data() {
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("clicked");
  QTest::addColumn<QString>("elsewhere");
  QTest::newRow("Memo1") << "&Input"
                         << "Memo1"
                         << "ListBox1";
  QTest::newRow("ListBox1") << "&Input"
                            << "ListBox1"
                            << "Memo1";
  QTest::newRow("Memo2") << "&Output"
                         << "Memo2"
                         << "Memo3";
  QTest::newRow("Memo3") << "&Output"
                         << "Memo3"
                         << "Memo2";
}

// Before any key is pressed: a control clicked looks different while it holds the focus.
void DemoVisualiserTest::focusShowsOnTheTextBoxesAndTheTokenList() {
  QFETCH(QString, page);
  QFETCH(QString, clicked);
  QFETCH(QString, elsewhere);
  tick("parser");
  tick("keep");
  demo_.ChooseFile("three-lines.txt");
  auto clickOn = [](const QString& name) {
    auto* area = Control<QAbstractScrollArea>(name.toLatin1().constData());
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    return area;
  };
  QImage focused;
  QImage unfocused;
  TScriptedUser user;
  user.WhenAt("STEP MODE", "Line: 1",
              [&] {
                auto* tabs = Control<QTabWidget>("TabbedNotebook1");
                for (int index = 0; index < tabs->count(); ++index)
                  if (tabs->tabText(index) == page)
                    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                      tabs->tabBar()->tabRect(index).center());
                QWidget* area = clickOn(clicked);
                const QRect place(area->mapTo(ShownVisuals(), QPoint(0, 0)), area->size());
                QTRY_COMPARE(QApplication::focusWidget(), area);  // the window active, as after a click
                focused = ShownVisuals()->grab(place).toImage();
                QWidget* other = clickOn(elsewhere);
                QTRY_COMPARE(QApplication::focusWidget(), other);
                unfocused = ShownVisuals()->grab(place).toImage();
              })
      .Click("btnclose")
      .AnswerBox();  // the run goes on to its end without the window
  user.Start();
  demo_.ClickParse();

  QVERIFY(user.Finished());
  QVERIFY(!focused.isNull());
  QVERIFY2(focused != unfocused, "the focus does not show");
}

QTEST_MAIN(DemoVisualiserTest)
#include "demo_visualiser_test.moc"
