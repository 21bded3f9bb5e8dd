// The elements of an output line, written in place: each token with its embracing characters and the
// separator, cut to 255 characters. BuildOutputLine and the command's own output lines share them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/short_string.h"
#include "platform/slack.h"
#include "platform/string_list.h"

namespace quirn::detail {

// The parts around each token of an output line.
struct ElementFrame {
  char opening = 0;  // with `closing`, present only when embracing
  char closing = 0;
  std::string_view separator;
  char separatorWord[slack::kSeparatorWord] = {};  // the separator for fixed-size moves, when it fits
};

// Writes the first 255 characters of the element: opening, token, closing and the first separatorSize
// characters of the separator. Returns the end.
[[gnu::noinline]] inline char* PutCutElement(char* out, std::string_view token, ElementFrame frame,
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

// Writes one element, the separator left out for the last. A token of at most TStringList::kReadSlack
// characters with a separator that fits its word takes fixed-size moves, which may write past the
// element's end into room that the element's 255 characters leave (slack::kSeparatorWord); it needs no
// cut, being shorter.
static_assert(slack::kElementRoom == ShortString::MaxLength && TStringList::kReadSlack == slack::kEntryRead);
template <bool Embrace>
[[gnu::always_inline]] inline char* PutFramedElement(char* out, std::string_view token,
                                                     const ElementFrame& frame, bool last) {
  std::size_t separatorSize = last ? 0 : frame.separator.size();
  if (token.size() > TStringList::kReadSlack || frame.separator.size() > sizeof frame.separatorWord)
    return PutCutElement(out, token, frame, Embrace, separatorSize);
  if constexpr (Embrace) *out++ = frame.opening;
  std::memcpy(out, token.data(), TStringList::kReadSlack);
  out += token.size();
  if constexpr (Embrace) *out++ = frame.closing;
  std::memcpy(out, frame.separatorWord, sizeof frame.separatorWord);
  return out + separatorSize;
}

// Writes the elements of all the tokens; returns the end. Everything the loop reads is a local copy whose
// address never escapes, so that the moves, being char stores, do not make the compiler read it again.
template <bool Embrace>
char* PutElements(char* out, const TStringList& tokens, std::size_t count, const ElementFrame frame) {
  const TStringList::Span* spans = tokens.SpanData();
  const char* chars = tokens.TextData();
  for (std::size_t i = 0; i + 1 < count; ++i)
    out = PutFramedElement<Embrace>(out, {chars + spans[i].offset, spans[i].length}, frame, false);
  return PutFramedElement<Embrace>(out, {chars + spans[count - 1].offset, spans[count - 1].length}, frame,
                                   true);
}

// The frame of the given embracing characters (the first two, when there are two) and separator.
inline ElementFrame ElementFrameOf(std::string_view embraceChars, std::string_view separator, bool& embrace) {
  ElementFrame frame;
  embrace = embraceChars.size() >= 2;
  if (embrace) {
    frame.opening = embraceChars[0];
    frame.closing = embraceChars[1];
  }
  frame.separator = separator;
  std::memcpy(frame.separatorWord, separator.data(), std::min(separator.size(), sizeof frame.separatorWord));
  return frame;
}

}  // namespace quirn::detail
