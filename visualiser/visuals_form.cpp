// The visualiser's controls, one stored row each, the small helpers that build them, and the control
// behind each value of the window interface.
#include "visualiser/visuals_form.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <initializer_list>

#include "widgets/align_layout.h"
#include "widgets/focus_ring.h"
#include "widgets/percent_meter.h"
#include "widgets/picture_button.h"
#include "widgets/status_panel.h"
#include "widgets/stored_control.h"

// The pictures are compiled into this static library; nothing else references them, so they are
// registered by hand (outside any namespace, as Qt requires).
static void InitVisualsPictures() {
  Q_INIT_RESOURCE(pictures);
}

namespace quirn::detail {
namespace {

using enum TAlign;
using enum TStoredFit;

constexpr QSize kPageSize(295, 239);
constexpr int kStatusBarMargin = 2;
constexpr int kPanelGap = 2;
constexpr int kPanelTextMargin = 2;  // the panels' indent, kept on both sides

// A button's picture: the file in the pictures, the number of images in the strip, the key colour.
struct TStoredGlyph {
  const char* file;
  int numGlyphs;
  QRgb key;
};

QFont BoldFont() {
  return FormFont(true);
}

// The token list's rows are 13 pixels high, as stored.
class TFixedRowHeight final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
  }
};

QFrame* CreateFramedBevel(QWidget* parent) {
  auto* bevel = new QFrame(parent);
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  return bevel;
}

QLabel* CreateLabel(QWidget* parent, const char* caption) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setFont(BoldFont());
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

TPercentMeter* CreateMeter(QWidget* parent) {
  auto* meter = new TPercentMeter(parent);
  meter->setFont(BoldFont());
  return meter;
}

QPlainTextEdit* CreateMemo(QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return memo;
}

QListWidget* CreateListBox(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setItemDelegate(new TFixedRowHeight(list));
  list->setUniformItemSizes(true);
  return list;
}

QCheckBox* CreateCheckBox(QWidget* parent, const char* caption) {
  auto* check = new QCheckBox(QString::fromLatin1(caption), parent);
  check->setFont(BoldFont());
  return check;
}

TPictureButton* CreateButton(QWidget* parent, const char* caption, const TStoredGlyph& glyph) {
  auto* button = new TPictureButton(parent);
  button->setText(QString::fromLatin1(caption));
  const QImage strip(QStringLiteral(":/quirn/visualiser/") + QString::fromLatin1(glyph.file));
  button->setGlyph(strip, glyph.numGlyphs, QColor(glyph.key));
  return button;
}

TStatusPanel* CreateStatusPanel(QWidget* parent, Qt::Alignment horizontal) {
  auto* panel = new TStatusPanel(parent);
  panel->setAlignment(horizontal | Qt::AlignVCenter);
  return panel;
}

// A status panel and the longest text it shows.
struct TFittedPanel {
  QLabel* panel;
  const char* longest;
};

// The width a status panel needs to show its longest text whole, inside its frame and margins.
int PanelWidthFor(const TFittedPanel& fitted) {
  const int text = fitted.panel->fontMetrics().horizontalAdvance(QString::fromLatin1(fitted.longest));
  return text + 2 * (fitted.panel->frameWidth() + kPanelTextMargin);
}

// The stored panels were measured for the classic face; the desktop's face is wider. The token and line
// panels widen to their longest texts, and the state panel, which has room to spare, gives them the
// width. A face too wide even for that is made smaller, point by point, until every text fits.
void FitStatusPanels(QWidget* bar, const std::array<TFittedPanel, 3>& panels) {
  auto* layout = static_cast<TAlignLayout*>(bar->layout());
  std::array<QRect, 3> stored{};
  for (std::size_t i = 0; i < panels.size(); ++i)
    stored[i] = layout->storedGeometry(panels[i].panel);
  const int room = stored[1].left() + stored[1].width() - kStatusBarMargin;
  for (;;) {
    std::array<int, 3> widths{};
    for (std::size_t i = 0; i < panels.size(); ++i)
      widths[i] = std::max(stored[i].width(), PanelWidthFor(panels[i]));
    const int mainWidth = room - widths[1] - widths[2] - 2 * kPanelGap;
    if (mainWidth >= PanelWidthFor(panels[0]) || bar->font().pointSize() <= 6) {
      const int top = stored[0].top();
      const int height = stored[0].height();
      layout->setStoredGeometry(panels[0].panel, {kStatusBarMargin, top, mainWidth, height});
      layout->setStoredGeometry(panels[1].panel,
                                {kStatusBarMargin + room - widths[1], top, widths[1], height});
      layout->setStoredGeometry(panels[2].panel,
                                {kStatusBarMargin + mainWidth + kPanelGap, top, widths[2], height});
      return;
    }
    QFont smaller = bar->font();
    smaller.setPointSize(smaller.pointSize() - 1);
    bar->setFont(smaller);
  }
}

// The panels are as stored, in the order of their longest texts: the longest state of a run, the
// largest token count of a line (an Integer) and the largest line number (a Longint).
QFrame* CreateStatusBar(QWidget* parent, TVisualsControls& ui) {
  auto* bar = new QFrame(parent);
  CreateStoredLayout(bar, {309, 23});
  ui.mainpanel = Placed(CreateStatusPanel(bar, Qt::AlignLeft), {"mainpanel", 2, 2, 148, 19, alLeft});
  ui.Tokenpanel = Placed(CreateStatusPanel(bar, Qt::AlignHCenter), {"Tokenpanel", 236, 2, 71, 19, alRight});
  ui.linepanel = Placed(CreateStatusPanel(bar, Qt::AlignHCenter), {"linepanel", 154, 2, 74, 19});
  bar->layout()->setContentsMargins(kStatusBarMargin, kStatusBarMargin, kStatusBarMargin, kStatusBarMargin);
  FitStatusPanels(bar, {{{ui.mainpanel, "Matching Pattern..."},
                         {ui.Tokenpanel, "Tokens: 32767"},
                         {ui.linepanel, "Line: 2147483647"}}});
  return bar;
}

// The desktop's sans-serif is wider than the classic face: a check box's caption must not be cut, and
// "Separator:" sizes itself to its text, as it does whenever a run writes it.
QWidget* CreateInputPage(QWidget* notebook, TVisualsControls& ui) {
  auto* page = new QWidget(notebook);
  CreateStoredLayout(page, kPageSize);
  ui.textlabel = Placed(CreateLabel(page, "Text"), {"textlabel", 0, 0, 295, 15, alTop});
  ui.tokenlabel = Placed(CreateLabel(page, "Tokens"), {"tokenlabel", 0, 82, 295, 17, alTop});
  ui.meter = Placed(CreateMeter(page), {"meter", 0, 220, 295, 19, alBottom});
  ui.Bevel2 = Placed(CreateFramedBevel(page), {"Bevel2", 147, 99, 148, 108, alRight});
  ui.sep = Placed(CreateLabel(page, "Separator:"), {"sep", 158, 188, 60, 13, alNone, WidenToCaption});
  ui.pat = Placed(CreateLabel(page, "Pattern:"), {"pat", 0, 207, 295, 13, alBottom});
  ui.Memo1 = Placed(CreateMemo(page), {"Memo1", 0, 15, 295, 67, alTop});
  ui.ListBox1 = Placed(CreateListBox(page), {"ListBox1", 0, 99, 142, 108, alLeft});
  ui.matchcheck =
      Placed(CreateCheckBox(page, "Match Quotes"), {"matchcheck", 158, 109, 97, 17, alNone, WidenToCaption});
  ui.filtercheck = Placed(CreateCheckBox(page, "Filter Quotes"),
                          {"filtercheck", 158, 128, 97, 17, alNone, WidenToCaption});
  ui.upper =
      Placed(CreateCheckBox(page, "Convert to Upper"), {"upper", 158, 146, 124, 17, alNone, WidenToCaption});
  ui.lower =
      Placed(CreateCheckBox(page, "Convert to Lower"), {"lower", 158, 164, 124, 17, alNone, WidenToCaption});
  return page;
}

QWidget* CreateOutputPage(QWidget* notebook, TVisualsControls& ui) {
  auto* page = new QWidget(notebook);
  CreateStoredLayout(page, kPageSize);
  ui.inputlabel = Placed(CreateLabel(page, "File Input"), {"inputlabel", 0, 0, 295, 16, alTop});
  ui.outputlabel = Placed(CreateLabel(page, "File Output"), {"outputlabel", 0, 83, 295, 17, alTop});
  ui.outsep = Placed(CreateLabel(page, "Output Separator: "), {"outsep", 0, 167, 295, 21, alTop});
  ui.Outputmeter = Placed(CreateMeter(page), {"Outputmeter", 0, 220, 295, 19, alBottom});
  ui.Label6 = Placed(CreateLabel(page, "Progress..."), {"Label6", 0, 207, 295, 13, alBottom});
  ui.emb = Placed(CreateLabel(page, "Output Embracer:"), {"emb", 0, 188, 295, 18, alTop});
  ui.Memo2 = Placed(CreateMemo(page), {"Memo2", 0, 16, 295, 67, alTop});
  ui.Memo3 = Placed(CreateMemo(page), {"Memo3", 0, 100, 295, 67, alTop});
  return page;
}

QTabWidget* CreateNotebook(QWidget* parent, TVisualsControls& ui) {
  auto* notebook = new QTabWidget(parent);
  ui.InputPage = CreateInputPage(notebook, ui);
  notebook->addTab(ui.InputPage, QStringLiteral("&Input"));
  ui.OutputPage = CreateOutputPage(notebook, ui);
  notebook->addTab(ui.OutputPage, QStringLiteral("&Output"));
  ui.InputPage->setObjectName(QStringLiteral("InputPage"));
  ui.OutputPage->setObjectName(QStringLiteral("OutputPage"));
  notebook->setCurrentIndex(0);
  return notebook;
}

// In creation order, which is also the stacking order (later on top) and, as stored, the tab order.
void CreateWindowControls(TVisualsControls& ui) {
  QWidget* form = ui.BrellVisuals;
  CreateStoredLayout(form, {kVisualsClientWidth, kVisualsClientHeight});
  ui.Bevel1 = Placed(CreateFramedBevel(form), {"Bevel1", 0, 0, 309, 50, alTop});
  ui.btnclose = Placed(CreateButton(form, "&Done", {"done.xpm", 1, 0xC0C0C0}), {"btnclose", 3, 3, 48, 45});
  ui.RzPanel1 = Placed(CreateStatusBar(form, ui), {"RzPanel1", 0, 324, 309, 23, alBottom});
  ui.btnpause = Placed(CreateButton(form, "&Pause", {"pause.xpm", 1, 0xFF00FF}), {"btnpause", 50, 3, 48, 45});
  ui.btnResume =
      Placed(CreateButton(form, "&Resume", {"resume.xpm", 2, 0x808000}), {"btnResume", 97, 3, 48, 45});
  ui.TabbedNotebook1 = Placed(CreateNotebook(form, ui), {"TabbedNotebook1", -1, 51, 305, 270});
  ui.btnstep = Placed(CreateButton(form, "&Step", {"step.xpm", 1, 0xFF00FF}), {"btnstep", 144, 3, 48, 45});
  ui.btnReplay =
      Placed(CreateButton(form, "&Replay", {"replay.xpm", 2, 0x808000}), {"btnReplay", 191, 3, 48, 45});
}

void SetStartStates(const TVisualsControls& ui) {
  for (QWidget* control : std::initializer_list<QWidget*>{ui.btnResume, ui.btnstep, ui.btnReplay,
                                                          ui.matchcheck, ui.filtercheck, ui.upper, ui.lower})
    control->setEnabled(false);
  ui.meter->hide();
}

}  // namespace

TVisualsControls CreateVisualsForm() {
  InitVisualsPictures();
  TVisualsControls ui;
  // No system menu and no minimise or maximise boxes; the frame stays sizeable and movable.
  ui.BrellVisuals = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ui.BrellVisuals->setObjectName(QStringLiteral("BrellVisuals"));
  ui.BrellVisuals->setWindowTitle(QStringLiteral("TBrell Visuals"));
  ui.BrellVisuals->setFont(FormFont(false));
  CreateWindowControls(ui);
  SetStartStates(ui);
  TFocusRing::ShowFocusIn(ui.BrellVisuals);
  ui.BrellVisuals->setGeometry(kVisualsLeft, kVisualsTop, kVisualsClientWidth, kVisualsClientHeight);
  return ui;
}

QWidget* Control(const TVisualsControls& ui, TVisualsText text) {
  switch (text) {
    case TVisualsText::Caption:
      return nullptr;  // the window's title
    case TVisualsText::mainpanel:
      return ui.mainpanel;
    case TVisualsText::Tokenpanel:
      return ui.Tokenpanel;
    case TVisualsText::linepanel:
      return ui.linepanel;
    case TVisualsText::textlabel:
      return ui.textlabel;
    case TVisualsText::tokenlabel:
      return ui.tokenlabel;
    case TVisualsText::inputlabel:
      return ui.inputlabel;
    case TVisualsText::outputlabel:
      return ui.outputlabel;
    case TVisualsText::outsep:
      return ui.outsep;
    case TVisualsText::emb:
      return ui.emb;
    case TVisualsText::sep:
      return ui.sep;
    case TVisualsText::pat:
      return ui.pat;
    case TVisualsText::Memo1:
      return ui.Memo1;
    case TVisualsText::Memo2:
      return ui.Memo2;
    case TVisualsText::Memo3:
      return ui.Memo3;
  }
  return nullptr;
}

TPictureButton* Control(const TVisualsControls& ui, TVisualsButton button) {
  switch (button) {
    case TVisualsButton::btnclose:
      return ui.btnclose;
    case TVisualsButton::btnpause:
      return ui.btnpause;
    case TVisualsButton::btnResume:
      return ui.btnResume;
    case TVisualsButton::btnstep:
      return ui.btnstep;
    case TVisualsButton::btnReplay:
      return ui.btnReplay;
  }
  return nullptr;
}

QCheckBox* Control(const TVisualsControls& ui, TVisualsCheck check) {
  switch (check) {
    case TVisualsCheck::matchcheck:
      return ui.matchcheck;
    case TVisualsCheck::filtercheck:
      return ui.filtercheck;
    case TVisualsCheck::upper:
      return ui.upper;
    case TVisualsCheck::lower:
      return ui.lower;
  }
  return nullptr;
}

TPercentMeter* Control(const TVisualsControls& ui, TVisualsMeter meter) {
  switch (meter) {
    case TVisualsMeter::meter:
      return ui.meter;
    case TVisualsMeter::Outputmeter:
      return ui.Outputmeter;
  }
  return nullptr;
}

QWidget* Control(const TVisualsControls& ui, TVisualsPart part) {
  switch (part) {
    case TVisualsPart::meter:
      return ui.meter;
    case TVisualsPart::Label6:
      return ui.Label6;
    case TVisualsPart::btnstep:
      return ui.btnstep;
    case TVisualsPart::btnpause:
      return ui.btnpause;
    case TVisualsPart::btnResume:
      return ui.btnResume;
    case TVisualsPart::btnReplay:
      return ui.btnReplay;
    case TVisualsPart::btnclose:
      return ui.btnclose;
    case TVisualsPart::Bevel1:
      return ui.Bevel1;
  }
  return nullptr;
}

TAlignLayout* WindowLayout(QWidget* form) {
  return static_cast<TAlignLayout*>(form->layout());
}

}  // namespace quirn::detail
