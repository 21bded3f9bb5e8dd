// TQuirn::MatchPattern and MatchCharClass, and the matching of a scanned line's tokens: through the compiled
// pattern, which answers as the general walk (detail/pattern_walk.h) does.
#include <cstddef>
#include <string_view>

#include "component/detail/compiled_pattern.h"
#include "component/detail/pattern_walk.h"
#include "component/detail/quirn_p.h"
#include "component/quirn.h"

namespace quirn {

bool TQuirn::MatchCharClass(const ShortString& Char, const ShortString& ClassText) noexcept {
  return detail::CharInClassText(Char.view(), ClassText.view());
}

bool TQuirn::MatchPattern(ShortString Token) {
  return MatchText(Token);
}

bool TQuirn::MatchText(std::string_view token) {
  ShowMatching();
  d_->pattern.Update(Pattern, ConvertCase);
  return d_->pattern.Matches(token);
}

void TQuirn::MatchTokens() {
  d_->pattern.Update(Pattern, ConvertCase);
  std::int16_t next = 0;
  // A line only counted is matched in place, which keeps its tokens unread.
  if (d_->tokensMarked && ShownWindow() == nullptr) next = MatchMarkedTokens();
  MatchListedTokens(next);
}

// The tokens of the marked line, until one of OnPatternMatched parses another line or shows a window;
// returns the index of the token that the token list goes on from.
std::int16_t TQuirn::MatchMarkedTokens() {
  detail::TQuirnPrivate& d = *d_;
  if (!OnPatternMatched) {  // nothing can change meanwhile: the matches are only counted
    d.tokensMatched += d.pattern.CountMarkedMatches(d.pendingLine, *d.marks);
    return tokenCount_;
  }
  struct Visit {
    TQuirn& quirn;
    std::uint32_t parses;
  } visit{*this, d.parseCount};
  auto matched = [](void* context) {
    Visit& v = *static_cast<Visit*>(context);
    ++v.quirn.d_->tokensMatched;
    v.quirn.OnPatternMatched();
    // The handler may have changed Pattern or ConvertCase, or parsed another line.
    v.quirn.d_->pattern.Update(v.quirn.Pattern, v.quirn.ConvertCase);
    return v.quirn.d_->parseCount == v.parses && v.quirn.ShownWindow() == nullptr;
  };
  detail::MarkCursor cursor;
  if (d.pattern.VisitMarkedMatches(d.pendingLine, *d.marks, cursor, matched, &visit)) return tokenCount_;
  return static_cast<std::int16_t>(cursor.LastIndex(*d.marks) + 1);
}

// The tokens of the token list from index `first` on.
void TQuirn::MatchListedTokens(std::int16_t first) {
  detail::CompiledPattern& pattern = d_->pattern;
  // The count is read on every pass: an OnPatternMatched handler may tokenize another line.
  for (std::int16_t i = first; i < tokenCount_; ++i) {
    if (ShownWindow() == nullptr) {  // with no window to show each test, the tokens are run through at once
      auto count = static_cast<std::size_t>(tokenCount_);
      i = static_cast<std::int16_t>(pattern.NextMatch(Tokens(), static_cast<std::size_t>(i), count));
      if (i == tokenCount_) break;
    } else {
      ShowMatching();
      if (!pattern.Matches(Tokens().Get(static_cast<std::size_t>(i)))) continue;
    }
    ++d_->tokensMatched;
    if (!OnPatternMatched) continue;
    OnPatternMatched();
    pattern.Update(Pattern, ConvertCase);  // the handler may have changed Pattern or ConvertCase
  }
}

void TQuirn::ShowMatching() {
  if (TVisualsWindow* window = ShownWindow()) window->SetText(TVisualsText::mainpanel, "Matching Pattern...");
}

}  // namespace quirn
