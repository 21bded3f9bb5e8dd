// TQuirn: construction, the interlocked visualiser switches, Execute and the token accessor.
#include "component/quirn.h"

#include <algorithm>
#include <cstring>

#include "component/detail/tokenizer.h"
#include "component/run_control.h"

namespace quirn {

TQuirn::TQuirn(TComponent* AOwner)
    : TComponent(AOwner),
      QuoteChars("\""),
      Visualcaption("TBrell Visuals"),
      Visualleft(1),
      Visualtop(1),
      OutputSeparator(","),
      tokenList_(std::make_unique<TStringList>()),
      charClasses_(std::make_unique<detail::CharClasses>()) {
  RunControl = TRunControl{};
  RunControl.Stepping = stepMode_;
  RunControl.Running = !stepMode_;
  outputBuffer_.resize(LineSize + 1);
  // Room for the tokens of the longest line, so that splitting a counted line later cannot fail.
  detail::ReserveTokenRoom(LineSize, *tokenList_);
}

// Owned windows are destroyed by TComponent's destructor, after the token list is gone.
TQuirn::~TQuirn() = default;

void TQuirn::SetVisuals(bool Value) noexcept {
  visuals_ = Value;
  if (!visuals_) {
    stepMode_ = false;
    keepVisuals_ = false;
  }
}

void TQuirn::SetKeepVisuals(bool Value) noexcept {
  keepVisuals_ = visuals_ && Value;
  if (!keepVisuals_) stepMode_ = false;
}

void TQuirn::SetStepMode(bool Value) noexcept {
  stepMode_ = keepVisuals_ && Value;
}

void TQuirn::SetLineText(std::string_view text) noexcept {
  std::size_t length = std::min(text.size(), LineSize);
  std::memcpy(LineText, text.data(), length);
  LineText[length] = '\0';
}

void TQuirn::Execute() {
  bool replay = false;
  do {  // a Replay runs the whole job again, with the properties as they now stand
    // The run ends by the switches it began with, even if a handler run meanwhile (a nested run of the
    // same component, say) changed them: else its window could stay open with no run behind it.
    const bool visuals = Visuals();
    const bool keepVisuals = KeepVisuals();
    RunOnce();
    replay = FinishRun(visuals, keepVisuals);
  } while (replay);
}

void TQuirn::RunOnce() {
  ResetRunControl();
  if (Visuals()) PrepareVisuals();
  if (FS.empty()) FS = " \t";
  switch (Action) {
    case 0:
      ParseLine();
      break;
    case 1:
    case 3:
      matchPatterns_ = Action == 3;
      ScanFile();
      break;
    default:
      break;  // 2 and every unknown value: only the start and end phases of the run
  }
  inQuote_ = false;
}

ShortString TQuirn::GetToken(std::int16_t Index) const noexcept {
  if (!tokenList_ || Index < 0) return {};
  const TStringList& tokens = Tokens();
  if (static_cast<std::size_t>(Index) >= tokens.Count()) return {};
  return ShortString(tokens.Get(static_cast<std::size_t>(Index)));
}

}  // namespace quirn
