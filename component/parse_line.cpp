// SPDX-License-Identifier: MIT
// TQuirn::ParseLine: case conversion, tokenizing and the visualiser's line and token displays.
#include <algorithm>
#include <cstring>
#include <string>

#include "component/quirn.h"
#include "component/quirn_p.h"
#include "component/tokenizer/tokenizer.h"
#include "platform/ansi_case.h"
#include "platform/application.h"
#include "platform/slack.h"
#include "platform/text_case.h"

namespace quirn {

void TQuirn::ParseLine() {
  d_->ParseMeasuredLine(detail::TQuirnPrivate::kLengthUnknown);
}

namespace detail {

// ParseLine for a LineText whose length the caller knows (kLengthUnknown when it does not), which spares
// measuring it again.
void TQuirnPrivate::ParseMeasuredLine(std::size_t knownLength) {
  ++parseCount;
  tokensMarked = false;
  if (Application.Pump() != nullptr) {
    Application.ProcessMessages();
    knownLength = kLengthUnknown;  // a message handler may have changed LineText
  }
  if (q.OnParse) {
    q.OnParse();
    knownLength = kLengthUnknown;
  }
  if (q.ConvertCase != ccNone) knownLength = ConvertLineCase();
  tokenList.Clear();
  splitPending = false;
  q.LineText[TQuirn::LineSize] = '\0';  // the text always ends within the buffer
  std::size_t length = knownLength != kLengthUnknown ? knownLength : lstrlen(q.LineText);
  if (length == 0) {
    q.tokenCount_ = 0;
    if (ShownWindow() != nullptr) ShowEmptyLine();
    return;
  }
  // Settings are read now, so a change that OnParse made applies to this line.
  charClasses.UpdateCleared(q.FS, q.QuoteChars, q.MatchQuotes);
  TokenizeOptions options{charClasses, q.MatchQuotes && q.FilterQuotes};
  // Counting alone is much cheaper than splitting, so a line is only counted when the last line's tokens
  // went unread.
  bool splitNow = tokensRead || !CountsFirst(options.filterQuotes);
  tokensRead = false;
  if (splitNow) {
    Tokenize(q.LineText, length, options, inQuote, tokenList);
    q.tokenCount_ = static_cast<std::int16_t>(tokenList.Count());
  } else {
    CountLineTokens(length);
  }
  if (ShownWindow() != nullptr) ShowParsedLine();
}

void TQuirnPrivate::CountLineTokens(std::size_t length) {
  // A short line takes one fixed-size move, which both buffers have room for.
  static_assert(sizeof pendingLine >= slack::kShortLineMove && sizeof q.LineText >= slack::kShortLineMove);
  std::memcpy(pendingLine, q.LineText, std::max(length, slack::kShortLineMove));
  pendingLength = length;
  pendingInQuote = inQuote;
  static_assert(TQuirn::LineSize <= TokenMarks::kMaxBlocks * TokenMarks::kBlock);
  std::size_t count = matchPatterns ? MarkTokens(q.LineText, length, charClasses, inQuote, *marks)
                                    : CountTokens(q.LineText, length, charClasses, inQuote);
  q.tokenCount_ = static_cast<std::int16_t>(count);
  tokensMarked = matchPatterns;
  splitPending = true;
}

void TQuirnPrivate::SplitPendingLine() noexcept {
  splitPending = false;
  bool quote = pendingInQuote;
  Tokenize(pendingLine, pendingLength, {charClasses, false}, quote, tokenList);
}

// Returns the length of the converted text.
std::size_t TQuirnPrivate::ConvertLineCase() {
  TBrellconvert conversion = q.ConvertCase;  // read before OnConvertCase, which may change it
  if (q.OnConvertCase) q.OnConvertCase();
  q.LineText[TQuirn::LineSize] = '\0';
  std::size_t length = lstrlen(q.LineText);
  if (conversion == ccNone) return length;
  static_assert(TQuirn::LineSize <= CaseLineCapacity);
  return quirn::ConvertLineCase(q.LineText, length, TQuirn::LineSize,
                                conversion == ccUpper ? TCaseDirection::Upper : TCaseDirection::Lower);
}

void TQuirnPrivate::ShowParsedLine() {
  TVisualsWindow* window = ShownWindow();
  if (window == nullptr) return;
  ShowEmptyLine();
  window->SetText(TVisualsText::mainpanel, "Parsing...");
  window->SetText(TVisualsText::Memo1, q.LineText);
  window->SetText(TVisualsText::Memo2, q.LineText);
  window->AddTokens(Tokens(), static_cast<std::size_t>(q.tokenCount_));
  Application.ProcessMessages();
  // The pump may have run a handler that destroyed the window.
  window = ShownWindow();
  if (window != nullptr)
    window->SetText(TVisualsText::Tokenpanel, "Tokens: " + std::to_string(q.tokenCount_));
}

void TQuirnPrivate::ShowEmptyLine() {
  TVisualsWindow* window = ShownWindow();
  if (window == nullptr) return;
  window->SetText(TVisualsText::Memo1, "");
  window->SetText(TVisualsText::Memo2, "");
  window->SetText(TVisualsText::Memo3, "");
  window->ClearTokens();
}

}  // namespace detail
}  // namespace quirn
