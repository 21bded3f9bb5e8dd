// TVisualsWindow: what the component writes to and does with its visualiser window, toolkit-neutral.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/component_base.h"
#include "platform/string_list.h"

namespace quirn {

class TQuirn;
struct TRunControl;

// Controls that show a text. The memos take a whole line; every other text is a short string.
enum class TVisualsText : std::uint8_t {
  Caption,
  mainpanel,
  Tokenpanel,
  linepanel,
  textlabel,
  tokenlabel,
  inputlabel,
  outputlabel,
  outsep,
  emb,
  sep,
  pat,
  Memo1,
  Memo2,
  Memo3,
};

enum class TVisualsButton : std::uint8_t { btnclose, btnpause, btnResume, btnstep, btnReplay };
enum class TVisualsCheck : std::uint8_t { matchcheck, filtercheck, upper, lower };
enum class TVisualsMeter : std::uint8_t { meter, Outputmeter };
// Controls whose visibility a run sets: the meter, the progress label and the toolbar's six parts.
enum class TVisualsPart : std::uint8_t {
  meter,
  Label6,
  btnstep,
  btnpause,
  btnResume,
  btnReplay,
  btnclose,
  Bevel1
};

// Without the toolbar the window is lower by the toolbar's height less this gap, and the controls below
// the toolbar move up by as much.
inline constexpr int kToolbarGap = 9;

// A visualiser window. It is a component owned by the TQuirn that created it; destroying it clears the
// process-wide VisualsForm reference when that refers to it, so no run can reach a destroyed window.
class TVisualsWindow : public TComponent {
 public:
  explicit TVisualsWindow(TComponent* AOwner) : TComponent(AOwner) {}
  ~TVisualsWindow() override;

  virtual void SetText(TVisualsText control, std::string_view text) = 0;
  virtual void ClearTokens() = 0;
  // Appends the first `count` entries to the token list box, repainting it once at the end.
  virtual void AddTokens(const TStringList& tokens, std::size_t count) = 0;
  virtual void SetChecked(TVisualsCheck control, bool checked) = 0;
  virtual void SetEnabled(TVisualsButton control, bool enabled) = 0;
  virtual void SetShown(TVisualsPart control, bool shown) = 0;
  // A percentage from 0 to 100 (the component clamps what lies outside).
  virtual void SetPercent(TVisualsMeter control, int percent) = 0;
  virtual void SetPosition(int left, int top) = 0;
  [[nodiscard]] virtual int Height() const = 0;
  virtual void SetHeight(int height) = 0;
  [[nodiscard]] virtual int ToolbarHeight() const = 0;
  // Also restores the window when the user has minimised it.
  virtual void ShowAndRaise() = 0;
  // Restores the window when the user has minimised it, and raises it, so that a run that waits in it
  // is seen. A window that cannot be minimised or hidden behind others has nothing to do.
  virtual void BringBack() {}
  // Hides the window without destroying it.
  virtual void Close() = 0;
  [[nodiscard]] virtual bool IsShown() const = 0;
  [[nodiscard]] virtual bool IsPartShown(TVisualsPart control) const = 0;
  // Puts what the run has written on the controls now; the pump calls it before a wait. A window that
  // shows every write at once has nothing to do.
  virtual void ShowPending() {}

  // The run whose state the window shows, whose flags its buttons set; null when no run in progress
  // shows it.
  [[nodiscard]] TRunControl* ShownRun() const noexcept { return shownRun_; }
  void SetShownRun(TRunControl* run) noexcept { shownRun_ = run; }

  // Expires when the window is destroyed: code that pumps messages while it holds a window checks it
  // afterwards, since a handler run by the pump may have destroyed the window.
  [[nodiscard]] std::weak_ptr<const void> Lifetime() const noexcept { return lifetime_; }

 private:
  std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
  TRunControl* shownRun_ = nullptr;
};

// Creates a new, hidden window owned by `owner`. A GUI registers one factory at start-up; without one,
// runs with Visuals set show nothing and never wait.
using TVisualsFactory = std::function<TVisualsWindow*(TQuirn& owner)>;
void RegisterVisualsFactory(TVisualsFactory factory);

}  // namespace quirn
