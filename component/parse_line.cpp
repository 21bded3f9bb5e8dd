// TQuirn::ParseLine: case conversion, tokenizing and the visualiser's line and token displays.
#include <algorithm>
#include <cstring>
#include <string>

#include "component/detail/tokenizer.h"
#include "component/quirn.h"
#include "platform/ansi_case.h"
#include "platform/application.h"
#include "platform/slack.h"

namespace quirn {

void TQuirn::ParseLine() {
  ParseMeasuredLine(kLengthUnknown);
}

void TQuirn::ParseMeasuredLine(std::size_t knownLength) {
  if (Application.Pump() != nullptr) {
    Application.ProcessMessages();
    knownLength = kLengthUnknown;  // a message handler may have changed LineText
  }
  if (OnParse) {
    OnParse();
    knownLength = kLengthUnknown;
  }
  if (ConvertCase != ccNone) knownLength = ConvertLineCase();
  tokenList_->Clear();
  splitPending_ = false;
  LineText[LineSize] = '\0';  // the text always ends within the buffer
  std::size_t length = knownLength != kLengthUnknown ? knownLength : lstrlen(LineText);
  if (length == 0) {
    tokenCount_ = 0;
    if (ShownWindow() != nullptr) ShowEmptyLine();
    return;
  }
  // Settings are read now, so a change that OnParse made applies to this line.
  charClasses_->Update(FS, QuoteChars, MatchQuotes);
  detail::TokenizeOptions options{*charClasses_, MatchQuotes && FilterQuotes};
  // Counting alone is much cheaper than splitting, so a line is only counted when the last line's tokens
  // went unread. Filtering always splits: a count cannot tell which tokens it empties.
  bool splitNow = tokensRead_ || options.filterQuotes;
  tokensRead_ = false;
  if (splitNow) {
    detail::Tokenize(LineText, length, options, inQuote_, *tokenList_);
    tokenCount_ = static_cast<std::int16_t>(tokenList_->Count());
  } else {
    CountLineTokens(length);
  }
  if (ShownWindow() != nullptr) ShowParsedLine();
}

void TQuirn::CountLineTokens(std::size_t length) {
  // A short line takes one fixed-size move, which both buffers have room for.
  static_assert(sizeof pendingLine_ >= slack::kShortLineMove && sizeof LineText >= slack::kShortLineMove);
  std::memcpy(pendingLine_, LineText, std::max(length, slack::kShortLineMove));
  pendingLength_ = length;
  pendingInQuote_ = inQuote_;
  tokenCount_ = static_cast<std::int16_t>(detail::CountTokens(LineText, length, *charClasses_, inQuote_));
  splitPending_ = true;
}

void TQuirn::SplitPendingLine() const noexcept {
  splitPending_ = false;
  bool inQuote = pendingInQuote_;
  detail::Tokenize(pendingLine_, pendingLength_, {*charClasses_, false}, inQuote, *tokenList_);
}

// Returns the length of the converted text.
std::size_t TQuirn::ConvertLineCase() {
  TBrellconvert conversion = ConvertCase;  // read before OnConvertCase, which may change it
  if (OnConvertCase) OnConvertCase();
  LineText[LineSize] = '\0';
  std::size_t length = lstrlen(LineText);
  if (conversion == ccUpper)
    AnsiUpperBuff(LineText, length);
  else if (conversion == ccLower)
    AnsiLowerBuff(LineText, length);
  return length;
}

void TQuirn::ShowParsedLine() {
  TVisualsWindow* window = ShownWindow();
  if (window == nullptr) return;
  ShowEmptyLine();
  window->SetText(TVisualsText::mainpanel, "Parsing...");
  window->SetText(TVisualsText::Memo1, LineText);
  window->SetText(TVisualsText::Memo2, LineText);
  window->AddTokens(Tokens(), static_cast<std::size_t>(tokenCount_));
  Application.ProcessMessages();
  // The pump may have run a handler that destroyed the window.
  window = ShownWindow();
  if (window != nullptr) window->SetText(TVisualsText::Tokenpanel, "Tokens: " + std::to_string(tokenCount_));
}

void TQuirn::ShowEmptyLine() {
  TVisualsWindow* window = ShownWindow();
  if (window == nullptr) return;
  window->SetText(TVisualsText::Memo1, "");
  window->SetText(TVisualsText::Memo2, "");
  window->SetText(TVisualsText::Memo3, "");
  window->ClearTokens();
}

}  // namespace quirn
