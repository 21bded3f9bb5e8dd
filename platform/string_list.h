// SPDX-License-Identifier: MIT
// TStringList: an ordered list of short strings (append, clear, count, get) that keeps its storage when
// cleared. The entries' characters live one after another in one buffer, and each entry is a span of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/short_string.h"
#include "platform/slack.h"

namespace quirn {

class TStringList {
 public:
  // At least this many bytes after the start of every entry may be read (those past its end are
  // unspecified), so that readers can move a short entry with one fixed-size copy (slack::kEntryRead).
  static constexpr std::size_t kReadSlack = slack::kEntryRead;

  struct Span {
    std::uint32_t offset;
    std::uint32_t length;
  };

  // Appends a copy of the text, cut to 255 characters; duplicates are kept, nothing is sorted.
  void Add(std::string_view text) {
    std::size_t length = std::min(text.size(), ShortString::MaxLength);
    char* place = ReserveText(length);
    std::memcpy(place, text.data(), length);
    *ReserveSpans(1) = {static_cast<std::uint32_t>(used_), static_cast<std::uint32_t>(length)};
    CommitText(length);
    CommitSpans(1);
  }
  // Empties the list; its storage stays for the next line, so refilling does not allocate.
  void Clear() noexcept {
    count_ = 0;
    used_ = 0;
  }
  [[nodiscard]] std::size_t Count() const noexcept { return count_; }
  // Zero-based; the caller keeps the index below Count(). The view is valid until the list changes.
  [[nodiscard]] std::string_view Get(std::size_t index) const noexcept {
    Span span = spans_[index];
    return {chars_.data() + span.offset, span.length};
  }

  // Filling in place, for hot loops: ReserveText(n) makes room for n more characters after those stored
  // and returns where they go, CommitText(k) keeps k of them; ReserveSpans and CommitSpans do the same for
  // entries, whose spans may refer to any stored characters. Reserving may move the storage.
  [[nodiscard]] char* ReserveText(std::size_t length) {
    std::size_t needed = used_ + length + kReadSlack;
    if (chars_.size() < needed) [[unlikely]]
      GrowText(needed);
    return chars_.data() + used_;
  }
  void CommitText(std::size_t length) noexcept { used_ += length; }
  [[nodiscard]] std::size_t TextSize() const noexcept { return used_; }
  // The raw entries and characters, for loops that would otherwise reload them after every char store.
  [[nodiscard]] const Span* SpanData() const noexcept { return spans_.data(); }
  [[nodiscard]] const char* TextData() const noexcept { return chars_.data(); }
  [[nodiscard]] Span* ReserveSpans(std::size_t count) {
    if (spans_.size() < count_ + count) [[unlikely]]
      GrowSpans(count_ + count);
    return spans_.data() + count_;
  }
  void CommitSpans(std::size_t count) noexcept { count_ += count; }

 private:
  // Out of line, so that the reserving checks stay small enough to inline into hot loops.
  [[gnu::noinline]] void GrowText(std::size_t needed) { chars_.resize(std::max(needed, 2 * chars_.size())); }
  [[gnu::noinline]] void GrowSpans(std::size_t needed) { spans_.resize(std::max(needed, 2 * spans_.size())); }

  std::vector<char> chars_;
  std::vector<Span> spans_;
  std::size_t used_ = 0;
  std::size_t count_ = 0;
};

}  // namespace quirn
