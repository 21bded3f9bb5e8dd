// TBrellVisuals: the visualiser window on Qt Widgets, the component's TVisualsWindow.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

class QAbstractButton;

#include "component/visuals_window.h"

namespace quirn {

// The window is a top-level widget named "BrellVisuals" whose controls carry their classic names. The
// component writes to it once per line or more; texts, tokens and meters reach the controls at the
// display's rate (the latest state, never a queue of stale ones), and at once whenever a run waits.
class TBrellVisuals final : public QObject, public TVisualsWindow {
  Q_OBJECT

 public:
  explicit TBrellVisuals(TComponent* AOwner);
  ~TBrellVisuals() override;

  void SetText(TVisualsText control, std::string_view text) override;
  void ClearTokens() override;
  void AddTokens(const TStringList& tokens, std::size_t count) override;
  void SetChecked(TVisualsCheck control, bool checked) override;
  void SetEnabled(TVisualsButton control, bool enabled) override;
  void SetShown(TVisualsPart control, bool shown) override;
  void SetPercent(TVisualsMeter control, int percent) override;
  void SetPosition(int left, int top) override;
  [[nodiscard]] int Height() const override;
  void SetHeight(int height) override;
  [[nodiscard]] int ToolbarHeight() const override;
  void ShowAndRaise() override;
  void BringBack() override;
  void Close() override;
  [[nodiscard]] bool IsShown() const override;
  [[nodiscard]] bool IsPartShown(TVisualsPart control) const override;
  void ShowPending() override;

  // The top-level widget; null once it is gone.
  [[nodiscard]] QWidget* Form() const { return form_; }

 protected:
  // A close through the window frame or a key is the Done button while the toolbar shows, and is
  // refused otherwise (without the toolbar a run never waits and the window closes at its end).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TControls;
  struct TPending;

  void showTimerTimeout();
  void btncloseClick();
  void btnpauseClick();
  void btnResumeClick();
  void btnstepClick();
  void btnReplayClick();
  void ConnectButtons();
  void ScheduleShow();
  void placeFocus();
  // Shows the pending texts of the controls in the mask (bits by TVisualsText).
  void ShowPendingTexts(std::uint32_t texts);
  void LineWritten();
  void ShowPendingTokens();
  // Runs the work of a click or a timer so that nothing it throws reaches Qt's event loop.
  template <typename Work>
  void RunHandler(const char* name, Work work) noexcept;

  QPointer<QWidget> form_;
  std::unique_ptr<TControls> controls_;
  std::unique_ptr<TPending> pending_;
  QTimer showTimer_;
  int frameInterval_ = 16;
  // The focus is placed once the run has set all its buttons (placeFocus). handOver_ is the run button
  // that was disabled while it held the focus; parkedOn_ the control the focus fell to meanwhile.
  QTimer focusTimer_;
  QAbstractButton* handOver_ = nullptr;
  QPointer<QWidget> parkedOn_;
  int activeHandlers_ = 0;  // our handlers on the stack: the form is then deleted later, not at once
};

}  // namespace quirn
