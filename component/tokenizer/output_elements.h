// SPDX-License-Identifier: MIT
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

// Writes the elements of all the tokens, the separator left out after the last; returns the end. A token
// of at most TStringList::kReadSlack characters, with a separator that fits its word, takes fixed-size
// moves, which may write past the element's end into room that the element's 255 characters leave
// (slack::kSeparatorWord); it needs no cut, being shorter. Everything the loop reads is a local copy
// whose address never escapes, so that the moves, being char stores, do not make the compiler read it
// again.
static_assert(slack::kElementRoom == ShortString::MaxLength && TStringList::kReadSlack == slack::kEntryRead);
template <bool Embrace>
char* PutElements(char* out, const TStringList& tokens, std::size_t count, const ElementFrame frame) {
  const TStringList::Span* spans = tokens.SpanData();
  const char* chars = tokens.TextData();
  const bool shortSeparator = frame.separator.size() <= sizeof frame.separatorWord;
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
    std::memcpy(out, frame.separatorWord, sizeof frame.separatorWord);
    out += separatorSize;
  }
  return out;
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
