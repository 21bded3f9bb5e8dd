// TQuirn::ParseLine: case conversion, tokenizing and the visualiser's line and token displays.
#include <algorithm>
#include <cstring>
#include <string>

#include "component/detail/quirn_p.h"
#include "component/detail/tokenizer.h"
#include "component/quirn.h"
#include "platform/ansi_case.h"
#include "platform/application.h"
#include "platform/slack.h"
#include "platform/text_case.h"

namespace quirn {

using detail::TQuirnPrivate;

void TQuirn::ParseLine() {
  ParseMeasuredLine(TQuirnPrivate::kLengthUnknown);
}

// ParseLine for a LineText whose length the caller knows (kLengthUnknown when it does not), which spares
// measuring it again.
void TQuirn::ParseMeasuredLine(std::size_t knownLength) {
  constexpr std::size_t kLengthUnknown = TQuirnPrivate::kLengthUnknown;
  TQuirnPrivate& d = *d_;
  ++d.parseCount;
  d.tokensMarked = false;
  if (Application.Pump() != nullptr) {
    Application.ProcessMessages();
    knownLength = kLengthUnknown;  // a message handler may have changed LineText
  }
  if (OnParse) {
    OnParse();
    knownLength = kLengthUnknown;
  }
  if (ConvertCase != ccNone) knownLength = ConvertLineCase();
  d.tokenList.Clear();
  d.splitPending = false;
  LineText[LineSize] = '\0';  // the text always ends within the buffer
  std::size_t length = knownLength != kLengthUnknown ? knownLength : lstrlen(LineText);
  if (length == 0) {
    tokenCount_ = 0;
    if (ShownWindow() != nullptr) ShowEmptyLine();
    return;
  }
  // Settings are read now, so a change that OnParse made applies to this line.
  d.charClasses.UpdateCleared(FS, QuoteChars, MatchQuotes);
  detail::TokenizeOptions options{d.charClasses, MatchQuotes && FilterQuotes};
  // Counting alone is much cheaper than splitting, so a line is only counted when the last line's tokens
  // went unread. Filtering always splits: a count cannot tell which tokens it empties.
  bool splitNow = d.tokensRead || options.filterQuotes;
  d.tokensRead = false;
  if (splitNow) {
    detail::Tokenize(LineText, length, options, d.inQuote, d.tokenList);
    tokenCount_ = static_cast<std::int16_t>(d.tokenList.Count());
  } else {
    CountLineTokens(length);
  }
  if (ShownWindow() != nullptr) ShowParsedLine();
}

void TQuirn::CountLineTokens(std::size_t length) {
  TQuirnPrivate& d = *d_;
  // A short line takes one fixed-size move, which both buffers have room for.
  static_assert(sizeof d.pendingLine >= slack::kShortLineMove && sizeof LineText >= slack::kShortLineMove);
  std::memcpy(d.pendingLine, LineText, std::max(length, slack::kShortLineMove));
  d.pendingLength = length;
  d.pendingInQuote = d.inQuote;
  static_assert(LineSize <= detail::TokenMarks::kMaxBlocks * detail::TokenMarks::kBlock);
  std::size_t count = d.matchPatterns
                          ? detail::MarkTokens(LineText, length, d.charClasses, d.inQuote, *d.marks)
                          : detail::CountTokens(LineText, length, d.charClasses, d.inQuote);
  tokenCount_ = static_cast<std::int16_t>(count);
  d.tokensMarked = d.matchPatterns;
  d.splitPending = true;
}

void TQuirn::SplitPendingLine() const noexcept {
  TQuirnPrivate& d = *d_;
  d.splitPending = false;
  bool inQuote = d.pendingInQuote;
  detail::Tokenize(d.pendingLine, d.pendingLength, {d.charClasses, false}, inQuote, d.tokenList);
}

// Returns the length of the converted text.
std::size_t TQuirn::ConvertLineCase() {
  TBrellconvert conversion = ConvertCase;  // read before OnConvertCase, which may change it
  if (OnConvertCase) OnConvertCase();
  LineText[LineSize] = '\0';
  std::size_t length = lstrlen(LineText);
  if (conversion == ccNone) return length;
  static_assert(LineSize <= CaseLineCapacity);
  return quirn::ConvertLineCase(LineText, length, LineSize,
                                conversion == ccUpper ? TCaseDirection::Upper : TCaseDirection::Lower);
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
