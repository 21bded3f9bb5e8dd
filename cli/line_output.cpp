// AppendTokenLine: the tokens of a line, embraced and separated, written in place into the output.
#include "cli/line_output.h"

#include <algorithm>
#include <cstring>

#include "cli/output_buffer.h"
#include "component/detail/output_elements.h"
#include "component/quirn.h"
#include "platform/short_string.h"
#include "platform/slack.h"
#include "platform/string_list.h"

namespace quirn::cli {
namespace {

// Fixed-size moves of a short element may write this far past the line's end, which the reservation
// leaves room for.
constexpr std::size_t kMovePast = slack::kEntryRead + slack::kSeparatorWord + 2;

}  // namespace

TLineFrame LineFrameOf(const TQuirn& quirn) {
  TLineFrame frame;
  frame.embrace = quirn.OutputEmbraceChars.size() >= 2;
  if (frame.embrace) {
    frame.opening = quirn.OutputEmbraceChars[0];
    frame.closing = quirn.OutputEmbraceChars[1];
  }
  frame.separator = quirn.OutputSeparator.str();
  std::memcpy(frame.separatorWord, frame.separator.data(),
              std::min(frame.separator.size(), sizeof frame.separatorWord));
  return frame;
}

void AppendTokenLine(TOutputBuffer& out, const TQuirn& quirn, const TLineFrame& frame) {
  if (quirn.TokenCount() <= 0) return;
  const TStringList& tokens = quirn.TokenList();
  const std::size_t count = std::min(static_cast<std::size_t>(quirn.TokenCount()), tokens.Count());
  // Every element is cut to 255 characters, so this bounds the line without a pass over the tokens.
  char* place = out.Reserve(count * ShortString::MaxLength + 1 + kMovePast);
  detail::ElementFrame words{frame.opening, frame.closing, frame.separator, {}};
  std::memcpy(words.separatorWord, frame.separatorWord, sizeof words.separatorWord);
  place = frame.embrace ? detail::PutElements<true>(place, tokens, count, words)
                        : detail::PutElements<false>(place, tokens, count, words);
  *place++ = '\n';
  out.Commit(place);
}

}  // namespace quirn::cli
