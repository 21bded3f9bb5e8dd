// SPDX-License-Identifier: MIT
// ShortString: a length-prefixed string of at most 255 8-bit characters that truncates and never allocates.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quirn {

class ShortString {
 public:
  static constexpr std::size_t MaxLength = 255;

  // User-provided, so that a value-initialised string sets its length only, not all 256 bytes.
  ShortString() noexcept {}  // NOLINT(modernize-use-equals-default)
  ShortString(std::string_view text) noexcept : ShortString() { assign(text); }  // NOLINT: implicit
  ShortString(const char* text) noexcept : ShortString(std::string_view(text)) {}
  ShortString(const std::string& text) noexcept : ShortString(std::string_view(text)) {}
  ShortString(const ShortString& other) noexcept : ShortString() { assign(other.view()); }
  ShortString& operator=(const ShortString& other) noexcept {
    assign(other.view());
    return *this;
  }
  ShortString& operator=(std::string_view text) noexcept {
    assign(text);
    return *this;
  }
  ShortString& operator=(const char* text) noexcept { return *this = std::string_view(text); }
  ShortString& operator=(const std::string& text) noexcept { return *this = std::string_view(text); }

  // Keeps the first 255 characters of the text, which may be a part of this string.
  // GCC 12 misreads the bound on copies from short std::string temporaries.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
  void assign(std::string_view text) noexcept {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), MaxLength));
    std::copy_n(text.data(), length_, chars_);  // forward copy: safe for a source inside this string
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // Appends as much of the text as still fits.
  void append(std::string_view text) noexcept {
    std::size_t room = MaxLength - length_;
    std::size_t count = std::min(text.size(), room);
    std::copy_n(text.data(), count, chars_ + length_);
    length_ = static_cast<std::uint8_t>(length_ + count);
  }
  void push_back(char c) noexcept {
    if (length_ < MaxLength) chars_[length_++] = c;
  }
  void clear() noexcept {
    length_ = 0;
  }

  ShortString& operator+=(std::string_view text) noexcept {
    append(text);
    return *this;
  }
  friend ShortString operator+(ShortString left, std::string_view right) noexcept {
    left.append(right);
    return left;
  }

  [[nodiscard]] std::size_t size() const noexcept {
    return length_;
  }
  [[nodiscard]] bool empty() const noexcept {
    return length_ == 0;
  }
  [[nodiscard]] const char* data() const noexcept {
    return chars_;
  }
  [[nodiscard]] char* data() noexcept {
    return chars_;
  }
  // Zero-based, unlike the classic 1-based positions; callers convert where the difference matters.
  [[nodiscard]] char operator[](std::size_t index) const noexcept {
    return chars_[index];
  }
  [[nodiscard]] std::string_view view() const noexcept {
    return {chars_, length_};
  }
  operator std::string_view() const noexcept {
    return view();
  }  // NOLINT: implicit by design
  [[nodiscard]] std::string str() const {
    return std::string(view());
  }

  friend bool operator==(const ShortString& a, const ShortString& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const ShortString& a, std::string_view b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const ShortString& a, const char* b) noexcept {
    return a.view() == b;
  }
  friend std::strong_ordering operator<=>(const ShortString& a, const ShortString& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  std::uint8_t length_ = 0;
  char chars_[MaxLength];  // only the first length_ characters are ever read
};
static_assert(sizeof(ShortString) == 1 + ShortString::MaxLength && std::is_standard_layout_v<ShortString>);

}  // namespace quirn
