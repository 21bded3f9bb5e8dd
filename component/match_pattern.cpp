// SPDX-License-Identifier: MIT
// TQuirn::MatchPattern and MatchCharClass, and the matching of a scanned line's tokens: through the compiled
// pattern, which answers as the general walk (matcher/pattern_walk.h) does.
#include <cstddef>
#include <string_view>

#include "component/matcher/compiled_pattern.h"
#include "component/matcher/pattern_walk.h"
#include "component/quirn.h"
#include "component/quirn_p.h"

namespace quirn {

bool TQuirn::MatchCharClass(const ShortString& Char, const ShortString& ClassText) noexcept {
  return detail::CharInClassText(Char.view(), ClassText.view());
}

bool TQuirn::MatchPattern(ShortString Token) {
  return d_->MatchText(Token);
}

namespace detail {

bool TQuirnPrivate::MatchText(std::string_view token) {
  ShowMatching();
  pattern.Update(q.Pattern, q.ConvertCase);
  return pattern.Matches(token);
}

void TQuirnPrivate::MatchTokens() {
  pattern.Update(q.Pattern, q.ConvertCase);
  std::int16_t next = 0;
  // A line only counted is matched in place, which keeps its tokens unread.
  if (tokensMarked && MatchesMarked(q.MatchQuotes && q.FilterQuotes, ShownWindow() != nullptr))
    next = MatchMarkedTokens();
  MatchListedTokens(next);
}

// The tokens of the marked line, until one of OnPatternMatched parses another line or shows a window;
// returns the index of the token that the token list goes on from.
std::int16_t TQuirnPrivate::MatchMarkedTokens() {
  if (!q.OnPatternMatched) {  // nothing can change meanwhile: the matches are only counted
    tokensMatched += pattern.CountMarkedMatches(pendingLine, *marks);
    return q.tokenCount_;
  }
  struct Visit {
    TQuirnPrivate& d;
    std::uint32_t parses;
  } visit{*this, parseCount};
  auto matched = [](void* context) {
    Visit& v = *static_cast<Visit*>(context);
    ++v.d.tokensMatched;
    v.d.q.OnPatternMatched();
    // The handler may have changed Pattern or ConvertCase, or parsed another line.
    v.d.pattern.Update(v.d.q.Pattern, v.d.q.ConvertCase);
    return v.d.parseCount == v.parses && v.d.ShownWindow() == nullptr;
  };
  MarkCursor cursor;
  if (pattern.VisitMarkedMatches(pendingLine, *marks, cursor, matched, &visit)) return q.tokenCount_;
  return static_cast<std::int16_t>(cursor.LastIndex(*marks) + 1);
}

// The tokens of the token list from index `first` on.
void TQuirnPrivate::MatchListedTokens(std::int16_t first) {
  // The count is read on every pass: an OnPatternMatched handler may tokenize another line.
  for (std::int16_t i = first; i < q.tokenCount_; ++i) {
    if (ShownWindow() == nullptr) {  // with no window to show each test, the tokens are run through at once
      auto count = static_cast<std::size_t>(q.tokenCount_);
      i = static_cast<std::int16_t>(pattern.NextMatch(Tokens(), static_cast<std::size_t>(i), count));
      if (i == q.tokenCount_) break;
    } else {
      ShowMatching();
      if (!pattern.Matches(Tokens().Get(static_cast<std::size_t>(i)))) continue;
    }
    ++tokensMatched;
    if (!q.OnPatternMatched) continue;
    q.OnPatternMatched();
    pattern.Update(q.Pattern, q.ConvertCase);  // the handler may have changed Pattern or ConvertCase
  }
}

void TQuirnPrivate::ShowMatching() {
  if (TVisualsWindow* window = ShownWindow()) window->SetText(TVisualsText::mainpanel, "Matching Pattern...");
}

}  // namespace detail
}  // namespace quirn
