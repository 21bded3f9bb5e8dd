// AppendTokenLine: the tokens of a line, embraced and separated, written in place into the output.
#include "cli/line_output.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "cli/output_buffer.h"
#include "component/quirn.h"
#include "platform/short_string.h"
#include "platform/slack.h"
#include "platform/string_list.h"

namespace quirn::cli {
namespace {

// A short element is written with fixed-size moves: the token as kEntryRead characters (the token list
// lets that much be read from any entry) and the separator as one word. They may write this far past
// the line's end, which the reservation leaves room for.
constexpr std::size_t kSeparatorWord = sizeof TLineFrame::separatorWord;
constexpr std::size_t kMovePast = TStringList::kReadSlack + kSeparatorWord + 2;
static_assert(1 + TStringList::kReadSlack + 1 + kSeparatorWord <= ShortString::MaxLength,
              "a short element never needs a cut");

struct TFrameWords {
  char opening;
  char closing;
  std::string_view separator;
  char separatorWord[kSeparatorWord];
};

// The first 255 characters of opening, token, closing and separator, as BuildOutputLine cuts them.
[[gnu::noinline]] char* PutCutElement(char* out, std::string_view token, const TFrameWords& frame,
                                      bool embrace, std::size_t separatorSize) {
  std::size_t room = ShortString::MaxLength;
  std::string_view opening(&frame.opening, embrace ? 1 : 0);
  std::string_view closing(&frame.closing, embrace ? 1 : 0);
  for (std::string_view part : {opening, token, closing, frame.separator.substr(0, separatorSize)}) {
    std::size_t count = std::min(part.size(), room);
    std::memcpy(out, part.data(), count);
    out += count;
    room -= count;
  }
  return out;
}

template <bool Embrace>
char* PutElements(char* out, const TStringList& tokens, std::size_t count, const TFrameWords frame) {
  const TStringList::Span* spans = tokens.SpanData();
  const char* chars = tokens.TextData();
  const bool shortSeparator = frame.separator.size() <= kSeparatorWord;
  for (std::size_t i = 0; i < count; ++i) {
    const char* token = chars + spans[i].offset;
    const std::size_t length = spans[i].length;
    const std::size_t separatorSize = i + 1 < count ? frame.separator.size() : 0;
    if (length > TStringList::kReadSlack || !shortSeparator) [[unlikely]] {
      out = PutCutElement(out, {token, length}, frame, Embrace, separatorSize);
      continue;
    }
    if constexpr (Embrace) *out++ = frame.opening;
    std::memcpy(out, token, TStringList::kReadSlack);
    out += length;
    if constexpr (Embrace) *out++ = frame.closing;
    std::memcpy(out, frame.separatorWord, kSeparatorWord);
    out += separatorSize;
  }
  return out;
}

}  // namespace

TLineFrame LineFrameOf(const TQuirn& quirn) {
  TLineFrame frame;
  frame.embrace = quirn.OutputEmbraceChars.size() >= 2;
  if (frame.embrace) {
    frame.opening = quirn.OutputEmbraceChars[0];
    frame.closing = quirn.OutputEmbraceChars[1];
  }
  frame.separator = quirn.OutputSeparator.str();
  std::memcpy(frame.separatorWord, frame.separator.data(), std::min(frame.separator.size(), kSeparatorWord));
  return frame;
}

void AppendTokenLine(TOutputBuffer& out, const TQuirn& quirn, const TLineFrame& frame) {
  if (quirn.TokenCount() <= 0) return;
  const TStringList& tokens = quirn.TokenList();
  const std::size_t count = std::min(static_cast<std::size_t>(quirn.TokenCount()), tokens.Count());
  // Every element is cut to 255 characters, so this bounds the line without a pass over the tokens.
  char* place = out.Reserve(count * ShortString::MaxLength + 1 + kMovePast);
  TFrameWords words{frame.opening, frame.closing, frame.separator, {}};
  std::memcpy(words.separatorWord, frame.separatorWord, kSeparatorWord);
  place = frame.embrace ? PutElements<true>(place, tokens, count, words)
                        : PutElements<false>(place, tokens, count, words);
  *place++ = '\n';
  out.Commit(place);
}

}  // namespace quirn::cli
