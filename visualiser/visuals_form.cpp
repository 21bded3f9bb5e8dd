// The visualiser's controls as tables of stored geometry, and the small helpers that build them.
#include "visualiser/visuals_form.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "widgets/align_layout.h"
#include "widgets/percent_meter.h"
#include "widgets/picture_button.h"
#include "widgets/status_panel.h"

// The pictures are compiled into this static library; nothing else references them, so they are
// registered by hand (outside any namespace, as Qt requires).
static void InitVisualsPictures() {
  Q_INIT_RESOURCE(pictures);
}

namespace quirn::detail {
namespace {

enum class TKind { Bevel, Button, StatusBar, StatusPanel, Notebook, Label, Meter, Memo, ListBox, CheckBox };

// One control as stored: kind, classic name, left, top, width, height (96-dpi pixels), alignment, caption.
struct TStoredControl {
  TKind kind;
  const char* name;
  int left, top, width, height;
  TAlign align;
  const char* caption;
};

using enum TKind;
using enum TAlign;

// In creation order, which is also the stacking order (later on top) and, as stored, the tab order.
constexpr TStoredControl kWindowControls[] = {
    {Bevel, "Bevel1", 0, 0, 309, 50, alTop, ""},
    {Button, "btnclose", 3, 3, 48, 45, alNone, "&Done"},
    {StatusBar, "RzPanel1", 0, 324, 309, 23, alBottom, ""},
    {Button, "btnpause", 50, 3, 48, 45, alNone, "&Pause"},
    {Button, "btnResume", 97, 3, 48, 45, alNone, "&Resume"},
    {Notebook, "TabbedNotebook1", -1, 51, 305, 270, alNone, ""},
    {Button, "btnstep", 144, 3, 48, 45, alNone, "&Step"},
    {Button, "btnReplay", 191, 3, 48, 45, alNone, "&Replay"},
};
constexpr TStoredControl kStatusPanels[] = {
    {StatusPanel, "mainpanel", 2, 2, 148, 19, alLeft, ""},
    {StatusPanel, "Tokenpanel", 236, 2, 71, 19, alRight, ""},
    {StatusPanel, "linepanel", 154, 2, 74, 19, alNone, ""},
};
constexpr TStoredControl kInputPage[] = {
    {Label, "textlabel", 0, 0, 295, 15, alTop, "Text"},
    {Label, "tokenlabel", 0, 82, 295, 17, alTop, "Tokens"},
    {Meter, "meter", 0, 220, 295, 19, alBottom, ""},
    {Bevel, "Bevel2", 147, 99, 148, 108, alRight, ""},
    {Label, "sep", 158, 188, 60, 13, alNone, "Separator:"},
    {Label, "pat", 0, 207, 295, 13, alBottom, "Pattern:"},
    {Memo, "Memo1", 0, 15, 295, 67, alTop, ""},
    {ListBox, "ListBox1", 0, 99, 142, 108, alLeft, ""},
    {CheckBox, "matchcheck", 158, 109, 97, 17, alNone, "Match Quotes"},
    {CheckBox, "filtercheck", 158, 128, 97, 17, alNone, "Filter Quotes"},
    {CheckBox, "upper", 158, 146, 124, 17, alNone, "Convert to Upper"},
    {CheckBox, "lower", 158, 164, 124, 17, alNone, "Convert to Lower"},
};
constexpr TStoredControl kOutputPage[] = {
    {Label, "inputlabel", 0, 0, 295, 16, alTop, "File Input"},
    {Label, "outputlabel", 0, 83, 295, 17, alTop, "File Output"},
    {Label, "outsep", 0, 167, 295, 21, alTop, "Output Separator: "},
    {Meter, "Outputmeter", 0, 220, 295, 19, alBottom, ""},
    {Label, "Label6", 0, 207, 295, 13, alBottom, "Progress..."},
    {Label, "emb", 0, 188, 295, 18, alTop, "Output Embracer:"},
    {Memo, "Memo2", 0, 16, 295, 67, alTop, ""},
    {Memo, "Memo3", 0, 100, 295, 67, alTop, ""},
};
constexpr QSize kPageSize(295, 239);

// The longest text each status panel shows, in the order of kStatusPanels: the longest state of a run,
// the largest token count of a line (an Integer) and the largest line number (a Longint).
constexpr const char* kLongestPanelTexts[] = {"Matching Pattern...", "Tokens: 32767", "Line: 2147483647"};
constexpr int kStatusBarMargin = 2;
constexpr int kPanelGap = 2;
constexpr int kPanelTextMargin = 2;  // the panels' indent, kept on both sides

// Picture of each button: resource, number of images in the strip, key colour.
struct TStoredGlyph {
  const char* button;
  const char* resource;
  int numGlyphs;
  QRgb key;
};
constexpr TStoredGlyph kGlyphs[] = {
    {"btnclose", ":/quirn/visualiser/done.xpm", 1, 0xC0C0C0},
    {"btnpause", ":/quirn/visualiser/pause.xpm", 1, 0xFF00FF},
    {"btnResume", ":/quirn/visualiser/resume.xpm", 2, 0x808000},
    {"btnstep", ":/quirn/visualiser/step.xpm", 1, 0xFF00FF},
    {"btnReplay", ":/quirn/visualiser/replay.xpm", 2, 0x808000},
};

constexpr const char* kDisabledAtStart[] = {"btnResume",   "btnstep", "btnReplay", "matchcheck",
                                            "filtercheck", "upper",   "lower"};
QFont FormFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setBold(false);
  return font;
}

QFont BoldFont() {
  QFont font = FormFont();
  font.setBold(true);
  return font;
}

// The token list's rows are 13 pixels high, as stored.
class TFixedRowHeight final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
  }
};

QWidget* CreateFramedBevel(QWidget* parent) {
  auto* bevel = new QFrame(parent);
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  return bevel;
}

QWidget* CreateLabel(QWidget* parent, const char* caption) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setFont(BoldFont());
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QWidget* CreateMeter(QWidget* parent) {
  auto* meter = new TPercentMeter(parent);
  meter->setFont(BoldFont());
  return meter;
}

QWidget* CreateMemo(QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return memo;
}

QWidget* CreateListBox(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setItemDelegate(new TFixedRowHeight(list));
  list->setUniformItemSizes(true);
  return list;
}

QWidget* CreateCheckBox(QWidget* parent, const char* caption) {
  auto* check = new QCheckBox(QString::fromLatin1(caption), parent);
  check->setFont(BoldFont());
  return check;
}

QWidget* CreateButton(QWidget* parent, const char* caption) {
  auto* button = new TPictureButton(parent);
  button->setText(QString::fromLatin1(caption));
  return button;
}

QWidget* CreateStatusPanel(QWidget* parent, const char* name) {
  auto* panel = new TStatusPanel(parent);
  bool left = std::string_view(name) == "mainpanel";
  panel->setAlignment((left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
  return panel;
}

void CreateControls(QWidget* parent, std::span<const TStoredControl> controls, QSize designSize);

// The width a status panel needs to show its longest text whole, inside its frame and margins.
int PanelWidthFor(const QLabel& panel, const char* longest) {
  const int text = panel.fontMetrics().horizontalAdvance(QString::fromLatin1(longest));
  return text + 2 * (panel.frameWidth() + kPanelTextMargin);
}

// The stored panels were measured for the classic face; the desktop's face is wider. The token and line
// panels widen to their longest texts, and the state panel, which has room to spare, gives them the
// width. A face too wide even for that is made smaller, point by point, until every text fits.
void FitStatusPanels(QWidget* bar) {
  auto* layout = static_cast<TAlignLayout*>(bar->layout());
  std::array<QLabel*, std::size(kStatusPanels)> panels{};
  for (std::size_t i = 0; i < panels.size(); ++i)
    panels[i] = bar->findChild<QLabel*>(QString::fromLatin1(kStatusPanels[i].name));
  const int room = kStatusPanels[1].left + kStatusPanels[1].width - kStatusBarMargin;
  for (;;) {
    std::array<int, std::size(kStatusPanels)> widths{};
    for (std::size_t i = 0; i < panels.size(); ++i)
      widths[i] = std::max(kStatusPanels[i].width, PanelWidthFor(*panels[i], kLongestPanelTexts[i]));
    const int mainWidth = room - widths[1] - widths[2] - 2 * kPanelGap;
    if (mainWidth >= PanelWidthFor(*panels[0], kLongestPanelTexts[0]) || bar->font().pointSize() <= 6) {
      const int top = kStatusPanels[0].top;
      const int height = kStatusPanels[0].height;
      layout->setStoredGeometry(panels[0], {kStatusBarMargin, top, mainWidth, height});
      layout->setStoredGeometry(panels[1], {kStatusBarMargin + room - widths[1], top, widths[1], height});
      layout->setStoredGeometry(panels[2],
                                {kStatusBarMargin + mainWidth + kPanelGap, top, widths[2], height});
      return;
    }
    QFont smaller = bar->font();
    smaller.setPointSize(smaller.pointSize() - 1);
    bar->setFont(smaller);
  }
}

QWidget* CreateStatusBar(QWidget* parent) {
  auto* bar = new QFrame(parent);
  CreateControls(bar, kStatusPanels, {309, 23});
  bar->layout()->setContentsMargins(kStatusBarMargin, kStatusBarMargin, kStatusBarMargin, kStatusBarMargin);
  FitStatusPanels(bar);
  return bar;
}

QWidget* CreatePage(QWidget* notebook, std::span<const TStoredControl> controls) {
  auto* page = new QWidget(notebook);
  CreateControls(page, controls, kPageSize);
  return page;
}

QWidget* CreateNotebook(QWidget* parent) {
  auto* notebook = new QTabWidget(parent);
  notebook->addTab(CreatePage(notebook, kInputPage), QStringLiteral("&Input"));
  notebook->addTab(CreatePage(notebook, kOutputPage), QStringLiteral("&Output"));
  notebook->widget(0)->setObjectName(QStringLiteral("InputPage"));
  notebook->widget(1)->setObjectName(QStringLiteral("OutputPage"));
  notebook->setCurrentIndex(0);
  return notebook;
}

QWidget* CreateControl(QWidget* parent, const TStoredControl& stored) {
  switch (stored.kind) {
    case Bevel:
      return CreateFramedBevel(parent);
    case Button:
      return CreateButton(parent, stored.caption);
    case StatusBar:
      return CreateStatusBar(parent);
    case StatusPanel:
      return CreateStatusPanel(parent, stored.name);
    case Notebook:
      return CreateNotebook(parent);
    case Label:
      return CreateLabel(parent, stored.caption);
    case Meter:
      return CreateMeter(parent);
    case Memo:
      return CreateMemo(parent);
    case ListBox:
      return CreateListBox(parent);
    case CheckBox:
      return CreateCheckBox(parent, stored.caption);
  }
  return nullptr;
}

void CreateControls(QWidget* parent, std::span<const TStoredControl> controls, QSize designSize) {
  auto* layout = new TAlignLayout(parent);
  layout->setDesignSize(designSize);
  for (const TStoredControl& stored : controls) {
    QWidget* control = CreateControl(parent, stored);
    control->setObjectName(QString::fromLatin1(stored.name));
    QRect place(stored.left, stored.top, stored.width, stored.height);
    // The desktop's sans-serif is wider than the classic face: a check box's caption must not be cut,
    // and "Separator:" sizes itself to its text, as it does whenever a run writes it.
    if (stored.kind == CheckBox || std::string_view(stored.name) == "sep")
      place.setWidth(std::max(place.width(), control->sizeHint().width()));
    layout->addAligned(control, place, stored.align);
  }
}

void SetGlyphs(QWidget* form) {
  for (const TStoredGlyph& glyph : kGlyphs) {
    auto* button = form->findChild<TPictureButton*>(QString::fromLatin1(glyph.button));
    button->setGlyph(QImage(QString::fromLatin1(glyph.resource)), glyph.numGlyphs, QColor(glyph.key));
  }
}

void SetStartStates(QWidget* form) {
  for (const char* name : kDisabledAtStart)
    form->findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(false);
  form->findChild<QWidget*>(QStringLiteral("meter"))->hide();
}

}  // namespace

QWidget* CreateVisualsForm() {
  InitVisualsPictures();
  // No system menu and no minimise or maximise boxes; the frame stays sizeable and movable.
  auto* form = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  form->setObjectName(QStringLiteral("BrellVisuals"));
  form->setWindowTitle(QStringLiteral("TBrell Visuals"));
  form->setFont(FormFont());
  CreateControls(form, kWindowControls, {kVisualsClientWidth, kVisualsClientHeight});
  SetGlyphs(form);
  SetStartStates(form);
  form->setGeometry(kVisualsLeft, kVisualsTop, kVisualsClientWidth, kVisualsClientHeight);
  return form;
}

TAlignLayout* WindowLayout(QWidget* form) {
  return static_cast<TAlignLayout*>(form->layout());
}

}  // namespace quirn::detail
