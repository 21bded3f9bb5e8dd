// The classic-control stand-ins, each on its own: status panel, percentage meter, picture button and the
// alignment layout.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <algorithm>

#include "widgets/align_layout.h"
#include "widgets/focus_ring.h"
#include "widgets/percent_meter.h"
#include "widgets/picture_button.h"
#include "widgets/status_panel.h"
#include "widgets/stored_control.h"

using quirn::TAlign;
using quirn::TAlignLayout;

// The test tables keep their cells in QVariant, which needs these types registered. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(QList<QRect>)
Q_DECLARE_METATYPE(QList<TAlign>)
Q_DECLARE_METATYPE(quirn::TStoredFit)

namespace {

// All three colours carry full alpha, because QImage::pixel returns alpha with the colour and the
// comparisons below are exact.
constexpr QRgb kKey = 0xFFFF00FF;  // magenta
constexpr QRgb kInk = 0xFF102030;
constexpr QRgb kGrey = 0xFF808080;

// A strip of `count` 4-by-4 pictures: each a key-coloured border around a 2-by-2 centre of its colour.
QImage Strip(std::initializer_list<QRgb> centres) {
  // Two centres give an image 8 wide and 4 high, the second centre filling x 5 to 6 and y 1 to 2.
  // The format has no alpha, so transparency found later must come from the key colour.
  QImage strip(4 * static_cast<int>(centres.size()), 4, QImage::Format_RGB32);
  strip.fill(kKey);
  int x0 = 0;
  for (QRgb centre : centres) {
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 3; ++x)
        strip.setPixel(x0 + x, y, centre);
    x0 += 4;
  }
  return strip;
}

// Asks for a ratio of 1.0 so that one picture pixel is one image pixel on any screen: (0, 0) is
// then the border and (1, 1) the centre.
QImage IconImage(const QAbstractButton& button, QIcon::Mode mode) {
  return button.icon().pixmap(QSize(4, 4), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TWidgetsTest : public QObject {
  Q_OBJECT

 private slots:
  void statusPanelIsSunkenPlainText();
  void percentMeterClamps_data();
  void percentMeterClamps();
  void pictureButtonKeysOutItsColour();
  void pictureButtonDisabledLook_data();
  void pictureButtonDisabledLook();
  void pictureButtonMnemonicClicks();
  void pictureButtonKeys_data();
  void pictureButtonKeys();
  void focusRingFollowsListsAndTextBoxes();
  void focusRingShowsInTheActiveWindowOnly();
  void alignLayoutPlaces_data();
  void alignLayoutPlaces();
  void storedControlFollowsTheFace_data();
  void storedControlFollowsTheFace();
};

void TWidgetsTest::statusPanelIsSunkenPlainText() {
  quirn::TStatusPanel panel;
  QCOMPARE(panel.frameShape(), QFrame::Panel);
  QCOMPARE(panel.frameShadow(), QFrame::Sunken);
  // Markup is set on purpose: a label left to detect the format by itself would take this text for
  // rich text.
  panel.setText(QStringLiteral("<b>Line: 3</b>"));
  QCOMPARE(panel.textFormat(), Qt::PlainText);  // shown as written, never as markup
  panel.resize(60, 19);
  // The panel sits in no layout, so its width could change only if it resized itself for the text.
  panel.setText(QString(300, QLatin1Char('x')));
  QCOMPARE(panel.width(), 60);  // a long text does not widen the panel
}

// The starting value differs from the expected one in each row, so a call that was simply ignored
// would fail: -5 must bring 40 down to 0 and not leave it alone.
void TWidgetsTest::percentMeterClamps_data() {
  QTest::addColumn<int>("before");
  QTest::addColumn<int>("set");
  QTest::addColumn<int>("shown");
  QTest::newRow("zero") << 40 << 0 << 0;
  QTest::newRow("a middle value") << 0 << 57 << 57;
  QTest::newRow("full") << 0 << 100 << 100;
  QTest::newRow("below zero shows zero") << 40 << -5 << 0;
  QTest::newRow("150 shows 100") << 40 << 150 << 100;
  QTest::newRow("far out of range") << 40 << 1'000'000 << 100;
}

void TWidgetsTest::percentMeterClamps() {
  QFETCH(int, before);
  QFETCH(int, set);
  QFETCH(int, shown);
  quirn::TPercentMeter meter;
  meter.setPercent(before);
  meter.setPercent(set);
  QCOMPARE(meter.percent(), shown);
  // The text is checked along with the value, so the two cannot drift apart; it too shows the
  // clamped number.
  QCOMPARE(meter.text(), QStringLiteral("%1%").arg(shown));
}

void TWidgetsTest::pictureButtonKeysOutItsColour() {
  quirn::TPictureButton button;
  button.setGlyph(Strip({kInk}), 1, QColor::fromRgb(kKey));
  QCOMPARE(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  // The icon takes the size of one picture in the strip, here the whole 4 by 4 image.
  QCOMPARE(button.iconSize(), QSize(4, 4));
  QImage normal = IconImage(button, QIcon::Normal);
  QCOMPARE(qAlpha(normal.pixel(0, 0)), 0);  // the key colour is transparent
  QCOMPARE(normal.pixel(1, 1), kInk);       // the picture is kept as drawn
}

void TWidgetsTest::pictureButtonDisabledLook_data() {
  QTest::addColumn<int>("numGlyphs");
  QTest::newRow("derived from a single picture") << 1;
  QTest::newRow("the second picture of a strip") << 2;
}

void TWidgetsTest::pictureButtonDisabledLook() {
  QFETCH(int, numGlyphs);
  quirn::TPictureButton button;
  // With two pictures the strip is 8 wide, yet the icon size stays 4 by 4: the width is divided by
  // the number of pictures, and the second serves the disabled state.
  button.setGlyph(numGlyphs == 2 ? Strip({kInk, kGrey}) : Strip({kInk}), numGlyphs, QColor::fromRgb(kKey));
  QCOMPARE(button.iconSize(), QSize(4, 4));
  QImage disabled = IconImage(button, QIcon::Disabled);
  QCOMPARE(qAlpha(disabled.pixel(0, 0)), 0);
  // A picture of its own must appear exactly as drawn. The grey that a style derives from a single
  // picture depends on the style, so there it is enough that the ink has changed.
  if (numGlyphs == 2)
    QCOMPARE(disabled.pixel(1, 1), kGrey);
  else
    QVERIFY(disabled.pixel(1, 1) != kInk);  // the style's greyed version
}

void TWidgetsTest::pictureButtonMnemonicClicks() {
  QWidget window;
  auto* button = new quirn::TPictureButton(&window);
  button->setText(QStringLiteral("&Step"));
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  window.show();
  // Shortcuts work in the active window only, so the key must wait until this one is active.
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  // The key goes to the window and not to the button, so the click can come only from the mnemonic
  // that "&Step" sets up as Alt+S.
  QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
  QTRY_COMPARE(clicks.count(), 1);  // a mnemonic animates the press before it clicks
}

// Keys and modifiers travel through the table as plain numbers and are cast back in
// pictureButtonKeys.
void TWidgetsTest::pictureButtonKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("clicks");
  QTest::newRow("Return") << int{Qt::Key_Return} << int{Qt::NoModifier} << 1;
  // The keypad's Enter has a key code of its own and carries a modifier, so a test for "no
  // modifiers at all" would wrongly turn it away.
  QTest::newRow("Enter of the keypad") << int{Qt::Key_Enter} << int{Qt::KeypadModifier} << 1;
  QTest::newRow("Space") << int{Qt::Key_Space} << int{Qt::NoModifier} << 1;
  // A real modifier makes it a different key, which the button must not take for a press.
  QTest::newRow("Ctrl+Return") << int{Qt::Key_Return} << int{Qt::ControlModifier} << 0;
  QTest::newRow("a letter") << int{Qt::Key_A} << int{Qt::NoModifier} << 0;
}

// Keys as the window system delivers them to the focused button.
void TWidgetsTest::pictureButtonKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, clicks);
  QWidget window;
  auto* button = new quirn::TPictureButton(&window);
  button->setText(QStringLiteral("Step"));
  QSignalSpy clicked(button, &QAbstractButton::clicked);
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  button->setFocus();
  // Sent to the native window, which exists once the widget is shown; Qt then finds the focused
  // button itself, as it does for a key from the keyboard.
  QTest::keyClick(window.windowHandle(), static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(clicked.count(), clicks);
}

// The ring sits over the list or text box that holds the focus, follows it when it moves, and is hidden
// while a control that marks its own focus holds it.
void TWidgetsTest::focusRingFollowsListsAndTextBoxes() {
  QWidget window;
  auto* list = new QListWidget(&window);
  list->setGeometry(10, 10, 100, 80);
  auto* text = new QPlainTextEdit(&window);
  text->setGeometry(120, 10, 100, 80);
  auto* check = new QCheckBox(QStringLiteral("Check"), &window);
  check->setGeometry(10, 100, 100, 20);
  quirn::TFocusRing* ring = quirn::TFocusRing::ShowFocusIn(&window);
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));

  // Clicks go to the viewport, the part of a list that receives the mouse, while the focus and the
  // ring belong to the list around it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton);
  QTRY_COMPARE(ring->Target(), list);
  QCOMPARE(ring->geometry(), list->geometry());
  QVERIFY(ring->isVisible());
  // The ring lies over the list as a widget of its own, so it has to follow when the list moves;
  // this is checked without waiting.
  list->move(15, 12);
  QCOMPARE(ring->geometry(), list->geometry());

  QTest::mouseClick(text->viewport(), Qt::LeftButton);
  QTRY_COMPARE(ring->Target(), text);
  QCOMPARE(ring->geometry(), text->geometry());

  // The check box marks its own focus, so the ring must let go of its target and hide instead of
  // staying on the text box.
  QTest::mouseClick(check, Qt::LeftButton);
  QTRY_COMPARE(ring->Target(), nullptr);
  QVERIFY(!ring->isVisible());
  QVERIFY(window.testAttribute(Qt::WA_KeyboardFocusChange));  // the check box draws its own mark
  QTest::mouseClick(check, Qt::LeftButton);  // a click on the control that holds the focus keeps it shown
  QVERIFY(window.testAttribute(Qt::WA_KeyboardFocusChange));
}

void TWidgetsTest::focusRingShowsInTheActiveWindowOnly() {
  QWidget window;
  auto* list = new QListWidget(&window);
  list->setGeometry(10, 10, 100, 80);
  new QCheckBox(QStringLiteral("Check"), &window);
  quirn::TFocusRing* ring = quirn::TFocusRing::ShowFocusIn(&window);
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QTest::mouseClick(list->viewport(), Qt::LeftButton);
  QTRY_VERIFY(ring->isVisible());

  QWidget other;
  // A second top-level window takes the activity away. The list still holds the focus within its
  // own window, so the ring has to watch the window's state as well as the focus.
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QTRY_VERIFY(!ring->isVisible());
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QTRY_VERIFY(ring->isVisible());  // back on the list, which kept the window's focus
  QCOMPARE(ring->Target(), list);
}

void TWidgetsTest::alignLayoutPlaces_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QList<QRect>>("stored");
  QTest::addColumn<QList<TAlign>>("aligns");
  QTest::addColumn<int>("hidden");  // index of a hidden control, or -1
  QTest::addColumn<QList<QRect>>("placed");

  using enum TAlign;
  // The stored x and width are overridden: the top control moves to 0, 0 and keeps its height of
  // 20, the bottom one keeps 10 and so starts at 100 - 10 = 90.
  QTest::newRow("top and bottom take the width")
      << QSize(200, 100) << QList<QRect>{{5, 5, 50, 20}, {5, 70, 50, 10}} << QList<TAlign>{alTop, alBottom}
      << -1 << QList<QRect>{{0, 0, 200, 20}, {0, 90, 200, 10}};
  // The top control uses 10 of the height of 100, which leaves 90 for the sides. The right one
  // keeps its width of 40 and moves from x 150 to 200 - 40 = 160.
  QTest::newRow("left and right take the height between them")
      << QSize(200, 100) << QList<QRect>{{0, 0, 200, 10}, {0, 10, 30, 5}, {150, 10, 40, 5}}
      << QList<TAlign>{alTop, alLeft, alRight} << -1
      << QList<QRect>{{0, 0, 200, 10}, {0, 10, 30, 90}, {160, 10, 40, 90}};
  // The third control, stored at y 15, goes between the first two, and its end at 15 + 67 = 82 is
  // where the second begins. Placing them as created would swap the last two.
  QTest::newRow("one side in stored order, not creation order")
      << QSize(200, 100) << QList<QRect>{{0, 0, 200, 15}, {0, 82, 200, 17}, {0, 15, 200, 67}}
      << QList<TAlign>{alTop, alTop, alTop} << -1
      << QList<QRect>{{0, 0, 200, 15}, {0, 82, 200, 17}, {0, 15, 200, 67}};
  // The left control is added first but starts at y 20, because the top one takes its share before
  // any side does.
  QTest::newRow("tops first, whatever the creation order")
      << QSize(200, 100) << QList<QRect>{{0, 20, 30, 80}, {0, 0, 200, 20}} << QList<TAlign>{alLeft, alTop}
      << -1 << QList<QRect>{{0, 20, 30, 80}, {0, 0, 200, 20}};
  // With the lower control hidden, the other drops from y 70 to 90, right at the bottom edge.
  QTest::newRow("a hidden control takes no room")
      << QSize(200, 100) << QList<QRect>{{0, 80, 200, 20}, {0, 70, 200, 10}}
      << QList<TAlign>{alBottom, alBottom} << 0 << QList<QRect>{{0, 80, 200, 20}, {0, 90, 200, 10}};
  // The window is larger than the design size of 200 by 100: the bottom control stretches to 300
  // and moves to 150 - 20 = 130, while the unaligned one stays put.
  QTest::newRow("unaligned controls keep their place on a resize")
      << QSize(300, 150) << QList<QRect>{{10, 10, 40, 20}, {0, 80, 200, 20}}
      << QList<TAlign>{alNone, alBottom} << -1 << QList<QRect>{{10, 10, 40, 20}, {0, 130, 300, 20}};
  // The client's stored size of 1 by 1 means nothing. Though added first it is placed last and
  // gets the remaining height, 100 - 25 = 75.
  QTest::newRow("client takes what is left")
      << QSize(200, 100) << QList<QRect>{{0, 0, 1, 1}, {0, 0, 200, 25}} << QList<TAlign>{alClient, alTop}
      << -1 << QList<QRect>{{0, 25, 200, 75}, {0, 0, 200, 25}};
}

void TWidgetsTest::alignLayoutPlaces() {
  QFETCH(QSize, size);
  QFETCH(QList<QRect>, stored);
  QFETCH(QList<TAlign>, aligns);
  QFETCH(int, hidden);
  QFETCH(QList<QRect>, placed);
  QWidget parent;
  auto* layout = new TAlignLayout(&parent);
  // The stored rectangles belong to this size; the rows with another window size show what a
  // resize does to them.
  layout->setDesignSize({200, 100});
  QList<QWidget*> children;
  for (qsizetype i = 0; i < stored.size(); ++i) {
    // Small fixed-size labels: the classic rules give them their whole place regardless.
    auto* label = new QLabel(QStringLiteral("x"), &parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    children << label;
    layout->addAligned(children.back(), stored[i], aligns[i]);
  }
  if (hidden >= 0) children[hidden]->hide();
  parent.resize(size);
  parent.show();
  QVERIFY(QTest::qWaitForWindowExposed(&parent));
  for (qsizetype i = 0; i < children.size(); ++i)
    if (i != hidden) QCOMPARE(children[i]->geometry(), placed[i]);
  if (hidden < 0) return;
  // Shown again, it takes its room back.
  children[hidden]->show();
  // The row with a hidden control uses the design size, so with everything visible again its
  // neighbour must return to its stored place. If control 0 was hidden, the neighbour is control
  // 1.
  QTRY_COMPARE(children[hidden == 0 ? 1 : 0]->geometry(), stored[hidden == 0 ? 1 : 0]);
}

// Width 20 is narrower than the caption and 400 is meant to be wider, so both outcomes of widening
// are covered; the stored height is 13 throughout.
void TWidgetsTest::storedControlFollowsTheFace_data() {
  QTest::addColumn<bool>("checkBox");  // else a word-wrapped label
  QTest::addColumn<int>("width");
  QTest::addColumn<quirn::TStoredFit>("fit");
  using enum quirn::TStoredFit;
  QTest::newRow("a narrow check box keeps its stored size") << true << 20 << Stored;
  QTest::newRow("a narrow check box widens to its caption") << true << 20 << WidenToCaption;
  QTest::newRow("a wide check box stays wide") << true << 400 << WidenToCaption;
  QTest::newRow("a label keeps its stored height") << false << 60 << Stored;
  QTest::newRow("a label takes the height of its wrapped text") << false << 60 << HeightForWidth;
}

void TWidgetsTest::storedControlFollowsTheFace() {
  QFETCH(bool, checkBox);
  QFETCH(int, width);
  QFETCH(quirn::TStoredFit, fit);
  QWidget parent;
  parent.setFont(quirn::FormFont(true));
  quirn::CreateStoredLayout(&parent, {500, 200});
  const QString caption = QStringLiteral("A caption of several words, longer than its stored room");
  QWidget* control = nullptr;
  if (checkBox) {
    control = new QCheckBox(caption, &parent);
  } else {
    auto* label = new QLabel(caption, &parent);
    label->setWordWrap(true);
    control = label;
  }
  // Placed gives back the control it was handed, so it can wrap a creation in one expression.
  QCOMPARE(quirn::Placed(control, {"Stored1", 10, 20, width, 13, TAlign::alNone, fit}), control);
  parent.show();
  QVERIFY(QTest::qWaitForWindowExposed(&parent));
  QCOMPARE(control->objectName(), QStringLiteral("Stored1"));
  QCOMPARE(control->pos(), QPoint(10, 20));
  using enum quirn::TStoredFit;
  // The expected width comes from the control's own size hint, so the test holds with any font:
  // widening gives the larger of the two widths and never shrinks a control.
  const int expectedWidth = fit == WidenToCaption ? std::max(width, control->sizeHint().width()) : width;
  QCOMPARE(control->width(), expectedWidth);
  // Just HeightForWidth replaces the stored 13, by the height the wrapped text needs at the stored
  // width.
  QCOMPARE(control->height(), fit == HeightForWidth ? control->heightForWidth(width) : 13);
  // Makes sure the caption really is wider than the narrow row's 20; otherwise that row would pass
  // without any widening.
  if (fit == WidenToCaption) QVERIFY(control->width() > 20);
  // At least two lines of text, which proves that the label did wrap and that the height followed.
  if (fit == HeightForWidth) QVERIFY(control->height() >= 2 * control->fontMetrics().height());
}

QTEST_MAIN(TWidgetsTest)
#include "widgets_test.moc"
