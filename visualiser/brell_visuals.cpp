// TBrellVisuals: writes of the component held until the next frame, button clicks, close requests.
#include "visualiser/brell_visuals.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QWidget>
#include <QtGlobal>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include "component/run_control.h"
#include "platform/string_list.h"
#include "visualiser/ansi_text.h"
#include "visualiser/visuals_form.h"
#include "widgets/align_layout.h"
#include "widgets/percent_meter.h"
#include "widgets/picture_button.h"
#include "widgets/status_panel.h"

namespace quirn {
namespace {

using detail::TVisualsControls;

template <typename Enum>
constexpr std::size_t Index(Enum value) {
  return static_cast<std::size_t>(value);
}

// The number of texts and of meters: one more than the last value of each enum.
constexpr std::size_t kTextCount = Index(TVisualsText::Memo3) + 1;
constexpr std::size_t kMeterCount = Index(TVisualsMeter::Outputmeter) + 1;
static_assert(kTextCount <= 32, "the texts waiting to be shown are the bits of a 32-bit mask");

// The controls that show one line: the component writes them in turn as it parses, scans and shows the
// line, and pumps messages between, so a frame shows them only once the whole line is written.
constexpr std::uint32_t kLineTexts = (1u << static_cast<unsigned>(TVisualsText::Memo1)) |
                                     (1u << static_cast<unsigned>(TVisualsText::Memo2)) |
                                     (1u << static_cast<unsigned>(TVisualsText::Memo3)) |
                                     (1u << static_cast<unsigned>(TVisualsText::Tokenpanel)) |
                                     (1u << static_cast<unsigned>(TVisualsText::textlabel)) |
                                     (1u << static_cast<unsigned>(TVisualsText::tokenlabel)) |
                                     (1u << static_cast<unsigned>(TVisualsText::linepanel));

int FrameInterval(const QWidget& form) {
  const QScreen* screen = form.screen();
  double rate = screen != nullptr ? screen->refreshRate() : 60.0;
  if (!(rate >= 10.0 && rate <= 500.0)) rate = 60.0;
  return static_cast<int>(std::lround(1000.0 / rate));
}

}  // namespace

struct TBrellVisuals::TControls {
  TVisualsControls ui;
  QRect notebookStored;  // the notebook's place below the toolbar

  explicit TControls(const TVisualsControls& form)
      : ui(form), notebookStored(detail::WindowLayout(ui.BrellVisuals)->storedGeometry(ui.TabbedNotebook1)) {}
};

// What the run wrote since the controls were last brought up to date. The strings keep their storage,
// so writing a line's texts does not allocate once the longest line has been seen.
struct TBrellVisuals::TPending {
  std::array<std::string, kTextCount> texts;
  std::array<std::string, kTextCount> shown;  // what each control shows, as the component wrote it
  std::uint32_t dirtyTexts = 0;
  TStringList tokens;
  bool tokensDirty = false;
  std::array<int, kMeterCount> percents{};
  std::array<bool, kMeterCount> percentsDirty{};
  // A line is being written: from its first display (the line's text or tokens) to its number, the
  // last text a scan writes for it. A frame due meanwhile waits for the line's end.
  bool lineOpen = false;
  bool frameWaitsForLine = false;
};

TBrellVisuals::TBrellVisuals(TComponent* AOwner)
    : TVisualsWindow(AOwner),
      controls_(std::make_unique<TControls>(detail::CreateVisualsForm())),
      pending_(std::make_unique<TPending>()) {
  form_ = controls_->ui.BrellVisuals;
  showTimer_.setSingleShot(true);
  showTimer_.setTimerType(Qt::PreciseTimer);
  frameInterval_ = FrameInterval(*form_);
  showTimer_.setInterval(frameInterval_);
  connect(&showTimer_, &QTimer::timeout, this, &TBrellVisuals::showTimerTimeout);
  focusTimer_.setSingleShot(true);
  focusTimer_.setInterval(0);
  connect(&focusTimer_, &QTimer::timeout, this, &TBrellVisuals::placeFocus);
  ConnectButtons();
  form_->installEventFilter(this);
}

TBrellVisuals::~TBrellVisuals() {
  if (form_ == nullptr) return;
  // A component that outlives the QApplication can no longer destroy widgets; the process is ending.
  if (QCoreApplication::instance() == nullptr) return;
  form_->removeEventFilter(this);
  form_->hide();
  // One of our click handlers may be below us on the stack, inside Qt's delivery of that click to a
  // control of this form: the form must outlive it.
  if (activeHandlers_ > 0)
    form_->deleteLater();
  else
    delete form_;
}

void TBrellVisuals::ConnectButtons() {
  const TVisualsControls& ui = controls_->ui;
  connect(ui.btnclose, &QAbstractButton::clicked, this, &TBrellVisuals::btncloseClick);
  connect(ui.btnpause, &QAbstractButton::clicked, this, &TBrellVisuals::btnpauseClick);
  connect(ui.btnResume, &QAbstractButton::clicked, this, &TBrellVisuals::btnResumeClick);
  connect(ui.btnstep, &QAbstractButton::clicked, this, &TBrellVisuals::btnstepClick);
  connect(ui.btnReplay, &QAbstractButton::clicked, this, &TBrellVisuals::btnReplayClick);
}

template <typename Work>
void TBrellVisuals::RunHandler(const char* name, Work work) noexcept {
  ++activeHandlers_;
  std::weak_ptr<const void> alive = Lifetime();
  try {
    work();
  } catch (const std::exception& error) {
    qCritical("Quirn visualiser: %s failed: %s", name, error.what());
  } catch (...) {
    qCritical("Quirn visualiser: %s failed", name);
  }
  // The work may have destroyed this window (a nested run in a handler that the click's pump ran).
  if (!alive.expired()) --activeHandlers_;
}

void TBrellVisuals::showTimerTimeout() {
  RunHandler("showing the run", [this] {
    if (!pending_->lineOpen) {
      ShowPending();
      return;
    }
    ShowPendingTexts(~kLineTexts);  // the state of the run shows at once; the line once it is whole
    pending_->frameWaitsForLine = true;
  });
}

void TBrellVisuals::btncloseClick() {
  RunHandler("Done", [this] { quirn::btncloseClick(*this); });
}
void TBrellVisuals::btnpauseClick() {
  RunHandler("Pause", [this] { quirn::btnpauseClick(*this); });
}
void TBrellVisuals::btnResumeClick() {
  RunHandler("Resume", [this] { quirn::btnResumeClick(*this); });
}
void TBrellVisuals::btnstepClick() {
  RunHandler("Step", [this] { quirn::btnstepClick(*this); });
}
void TBrellVisuals::btnReplayClick() {
  RunHandler("Replay", [this] { quirn::btnReplayClick(*this); });
}

bool TBrellVisuals::eventFilter(QObject* watched, QEvent* event) {
  if (watched != form_ || event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
  event->ignore();
  QAbstractButton* done = controls_->ui.btnclose;
  if (form_->isVisible() && !done->isHidden() && done->isEnabled()) btncloseClick();
  return true;
}

void TBrellVisuals::ScheduleShow() {
  if (!showTimer_.isActive()) showTimer_.start();
}

void TBrellVisuals::SetText(TVisualsText control, std::string_view text) {
  std::size_t index = Index(control);
  pending_->texts[index].assign(text);
  pending_->dirtyTexts |= 1u << index;
  if (control == TVisualsText::Memo1) pending_->lineOpen = true;
  if (control == TVisualsText::linepanel) LineWritten();
  ScheduleShow();
}

void TBrellVisuals::ClearTokens() {
  pending_->tokens.Clear();
  pending_->tokensDirty = true;
  pending_->lineOpen = true;
  ScheduleShow();
}

void TBrellVisuals::AddTokens(const TStringList& tokens, std::size_t count) {
  for (std::size_t i = 0; i < count && i < tokens.Count(); ++i)
    pending_->tokens.Add(tokens.Get(i));
  pending_->tokensDirty = true;
  pending_->lineOpen = true;
  ScheduleShow();
}

// The frame that waited for the line shows at the next pass of the event loop, by when the meters that
// follow the line number are written too.
void TBrellVisuals::LineWritten() {
  pending_->lineOpen = false;
  if (!pending_->frameWaitsForLine) return;
  pending_->frameWaitsForLine = false;
  showTimer_.start(0);
}

void TBrellVisuals::SetPercent(TVisualsMeter control, int percent) {
  pending_->percents[Index(control)] = percent;
  pending_->percentsDirty[Index(control)] = true;
  ScheduleShow();
}

void TBrellVisuals::ShowPending() {
  if (form_ == nullptr) return;
  showTimer_.stop();
  showTimer_.setInterval(frameInterval_);
  // Called where the run stands between lines (a wait, a run's start) or for a whole line.
  pending_->lineOpen = false;
  pending_->frameWaitsForLine = false;
  ShowPendingTexts(~0u);
  ShowPendingTokens();
  for (std::size_t i = 0; i < kMeterCount; ++i) {
    if (!pending_->percentsDirty[i]) continue;
    pending_->percentsDirty[i] = false;
    detail::Control(controls_->ui, static_cast<TVisualsMeter>(i))->setPercent(pending_->percents[i]);
  }
}

void TBrellVisuals::ShowPendingTexts(std::uint32_t texts) {
  TPending& pending = *pending_;
  const std::uint32_t shownNow = pending.dirtyTexts & texts;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    if ((shownNow & (1u << i)) == 0 || pending.texts[i] == pending.shown[i]) continue;
    pending.shown[i] = pending.texts[i];
    QString text = DecodeAnsiText(pending.texts[i]);
    QWidget* widget = detail::Control(controls_->ui, static_cast<TVisualsText>(i));
    if (widget == nullptr)
      form_->setWindowTitle(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
      memo->setPlainText(text);
    else
      static_cast<QLabel*>(widget)->setText(text);
  }
  if ((shownNow & (1u << Index(TVisualsText::sep))) != 0) {
    // "Separator: [...]" sizes itself to its text, from its stored top-left corner.
    QLabel* sep = controls_->ui.sep;
    TAlignLayout* layout = static_cast<TAlignLayout*>(sep->parentWidget()->layout());
    QRect stored = layout->storedGeometry(sep);
    layout->setStoredGeometry(sep, QRect(stored.topLeft(), sep->sizeHint()));
  }
  pending.dirtyTexts &= ~shownNow;
}

void TBrellVisuals::ShowPendingTokens() {
  if (!pending_->tokensDirty) return;
  pending_->tokensDirty = false;
  QListWidget& list = *controls_->ui.ListBox1;
  // One update bracket: the list repaints once, after all tokens are in.
  list.setUpdatesEnabled(false);
  list.clear();
  const TStringList& tokens = pending_->tokens;
  for (std::size_t i = 0; i < tokens.Count(); ++i)
    list.addItem(DecodeAnsiText(tokens.Get(i)));
  list.setUpdatesEnabled(true);
}

void TBrellVisuals::SetChecked(TVisualsCheck control, bool checked) {
  detail::Control(controls_->ui, control)->setChecked(checked);
}

void TBrellVisuals::SetEnabled(TVisualsButton control, bool enabled) {
  QAbstractButton* button = detail::Control(controls_->ui, control);
  if (button->isEnabled() == enabled) return;
  if (!enabled && form_->focusWidget() == button) handOver_ = button;
  button->setEnabled(enabled);
  focusTimer_.start();
}

// The button that takes over the focus from a run button that was disabled while it held it: the one
// that undoes what it did (Resume after Pause, Pause after Resume), else the first usable of Step, Pause,
// Resume and Replay. So in a step wait Space steps, in a pause wait it resumes, while running free it
// pauses, and at the end of a run it replays; only a user who puts the focus on Done ends a run by key.
void TBrellVisuals::placeFocus() {
  if (form_ == nullptr) return;
  auto button = [this](TVisualsButton which) -> QAbstractButton* {
    return detail::Control(controls_->ui, which);
  };
  QAbstractButton* done = button(TVisualsButton::btnclose);
  QWidget* focused = form_->focusWidget();
  const bool toolbarHoldsFocus = handOver_ != nullptr || focused == nullptr || focused == done ||
                                 !focused->isEnabled() || (parkedOn_ != nullptr && focused == parkedOn_);
  if (!toolbarHoldsFocus) return;
  QAbstractButton* counterpart =
      handOver_ == button(TVisualsButton::btnpause)    ? button(TVisualsButton::btnResume)
      : handOver_ == button(TVisualsButton::btnResume) ? button(TVisualsButton::btnpause)
                                                       : nullptr;
  for (QAbstractButton* candidate :
       {counterpart, button(TVisualsButton::btnstep), button(TVisualsButton::btnpause),
        button(TVisualsButton::btnResume), button(TVisualsButton::btnReplay)}) {
    if (candidate == nullptr || !candidate->isEnabled() || candidate->isHidden()) continue;
    candidate->setFocus(Qt::OtherFocusReason);
    handOver_ = nullptr;
    parkedOn_ = nullptr;
    return;
  }
  parkedOn_ = form_->focusWidget();  // none can take it yet: the next change of the buttons places it
  handOver_ = nullptr;
}

void TBrellVisuals::SetShown(TVisualsPart control, bool shown) {
  detail::Control(controls_->ui, control)->setVisible(shown);
  if (control != TVisualsPart::Bevel1) return;
  QRect place = controls_->notebookStored;
  // The notebook keeps its place above the status bar instead of running under it.
  if (!shown) place.translate(0, -(ToolbarHeight() - kToolbarGap));
  detail::WindowLayout(form_)->setStoredGeometry(controls_->ui.TabbedNotebook1, place);
}

void TBrellVisuals::SetPosition(int left, int top) {
  form_->move(left, top);
}

int TBrellVisuals::Height() const {
  return form_->height();
}

void TBrellVisuals::SetHeight(int height) {
  form_->resize(form_->width(), height);
}

int TBrellVisuals::ToolbarHeight() const {
  return detail::WindowLayout(form_)->storedGeometry(controls_->ui.Bevel1).height();
}

void TBrellVisuals::ShowAndRaise() {
  ShowPending();
  form_->setWindowState(form_->windowState() & ~Qt::WindowMinimized);
  form_->show();
  focusTimer_.start();
  // The offscreen platform has no stacking order, and says so on every raise.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) form_->raise();
  form_->activateWindow();
}

// A minimised window is restored and activated; one behind another window (the main window, after a
// message box) is raised without taking the keyboard from where the user is.
void TBrellVisuals::BringBack() {
  if (form_ == nullptr) return;
  if (form_->isMinimized())
    ShowAndRaise();
  else if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    form_->raise();
}

void TBrellVisuals::Close() {
  form_->hide();
}

bool TBrellVisuals::IsShown() const {
  return form_ != nullptr && form_->isVisible();
}

bool TBrellVisuals::IsPartShown(TVisualsPart control) const {
  return !detail::Control(controls_->ui, control)->isHidden();
}

}  // namespace quirn
