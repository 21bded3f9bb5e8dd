// TQuirn: construction, the interlocked visualiser switches, Execute and the one run it repeats, and the
// accessors of the state.
#include "component/quirn.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "component/quirn_p.h"
#include "component/run_control.h"

namespace quirn {

TQuirn::TQuirn(TComponent* AOwner)
    : TComponent(AOwner),
      QuoteChars("\""),
      Visualcaption("TBrell Visuals"),
      Visualleft(1),
      Visualtop(1),
      OutputSeparator(","),
      d_(std::make_unique<detail::TQuirnPrivate>(*this)) {
  // The settings that every line compares are cleared once, for CharClasses::UpdateCleared.
  detail::CharClasses::ClearStorage(FS);
  detail::CharClasses::ClearStorage(QuoteChars);
  ResetSharedRunControl();
  d_->outputBuffer.resize(LineSize + 1);
  // Room for the tokens of the longest line, so that splitting a counted line later cannot fail.
  static_assert(detail::MaxLineTokens(LineSize) <= std::numeric_limits<std::int16_t>::max(),
                "TokenCount holds every line's count");
  detail::ReserveTokenRoom(LineSize, d_->tokenList);
}

// Owned windows are destroyed by TComponent's destructor, after the token list is gone.
TQuirn::~TQuirn() = default;

void TQuirn::SetVisuals(bool Value) noexcept {
  visuals_ = Value;
  if (!visuals_) {
    d_->stepMode = false;
    d_->keepVisuals = false;
  }
}

bool TQuirn::KeepVisuals() const noexcept {
  return d_->keepVisuals;
}

void TQuirn::SetKeepVisuals(bool Value) noexcept {
  d_->keepVisuals = visuals_ && Value;
  if (!d_->keepVisuals) d_->stepMode = false;
}

bool TQuirn::StepMode() const noexcept {
  return d_->stepMode;
}

void TQuirn::SetStepMode(bool Value) noexcept {
  d_->stepMode = d_->keepVisuals && Value;
}

void TQuirn::SetLineText(std::string_view text) noexcept {
  std::size_t length = std::min(text.size(), LineSize);
  std::memcpy(LineText, text.data(), length);
  LineText[length] = '\0';
}

void TQuirn::Execute() {
  detail::TRun run;
  detail::TRunScope scope(d_->run, run);
  do {  // a Replay runs the whole job again, with the properties as they now stand
    d_->RunOnce();
  } while (d_->FinishRun());
}

namespace detail {

void TQuirnPrivate::RunOnce() {
  ResetRunControl();
  if (q.Visuals()) PrepareVisuals();
  if (q.FS.empty()) q.FS = " \t";
  switch (q.Action) {
    case 0:
      q.ParseLine();
      break;
    case 1:
    case 3:
      matchPatterns = q.Action == 3;
      if (matchPatterns && !marks) marks = std::make_unique<TokenMarks>();
      ScanFile();
      break;
    default:
      break;  // 2 and every unknown value: only the start and end phases of the run
  }
  inQuote = false;
}

}  // namespace detail

ShortString TQuirn::GetToken(std::int16_t Index) const noexcept {
  if (Index < 0) return {};
  const TStringList& tokens = d_->Tokens();
  if (static_cast<std::size_t>(Index) >= tokens.Count()) return {};
  return ShortString(tokens.Get(static_cast<std::size_t>(Index)));
}

const TStringList& TQuirn::TokenList() const noexcept {
  return d_->Tokens();
}
std::string_view TQuirn::OutputLine() const noexcept {
  return {d_->outputBuffer.data(), d_->outputLength};
}
std::int16_t TQuirn::Errnum() const noexcept {
  return d_->errnum;
}
const ShortString& TQuirn::Errtext() const noexcept {
  return d_->errtext;
}
std::int32_t TQuirn::LineNumber() const noexcept {
  return d_->lineNumber;
}
std::int32_t TQuirn::PercentDone() const noexcept {
  return d_->percentDone;
}
bool TQuirn::InQuote() const noexcept {
  return d_->inQuote;
}
bool TQuirn::MatchPatterns() const noexcept {
  return d_->matchPatterns;
}
const TQuirn::TScanPartEnd& TQuirn::ScanPartEnd() const noexcept {
  return d_->partEnd;
}

std::uint64_t TQuirn::TokensScanned() const noexcept {
  return d_->tokensScanned;
}
std::uint64_t TQuirn::TokensMatched() const noexcept {
  return d_->tokensMatched;
}

}  // namespace quirn
