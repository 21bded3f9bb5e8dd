// TStringList: an ordered list of short strings (append, clear, count, get) that keeps its storage when
// cleared.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/short_string.h"

namespace quirn {

class TStringList {
 public:
  // Appends a copy of the text, cut to 255 characters; duplicates are kept, nothing is sorted.
  void Add(std::string_view text) {
    if (count_ == items_.size()) items_.emplace_back();
    items_[count_++].assign(text);
  }
  // Empties the list; the storage of its entries stays for the next line, so refilling does not allocate.
  void Clear() noexcept { count_ = 0; }

  // In-place appending for hot loops: Extend(n) makes room for n more entries and returns where the next
  // one goes; the caller writes entries there and keeps the first k of them with Commit(k).
  [[nodiscard]] ShortString* Extend(std::size_t count) {
    if (items_.size() < count_ + count) items_.resize(count_ + count);
    return items_.data() + count_;
  }
  void Commit(std::size_t count) noexcept { count_ += count; }

  [[nodiscard]] std::size_t Count() const noexcept { return count_; }
  // Zero-based; the caller keeps the index below Count().
  [[nodiscard]] const ShortString& Get(std::size_t index) const noexcept { return items_[index]; }

 private:
  std::vector<ShortString> items_;
  std::size_t count_ = 0;
};

}  // namespace quirn
