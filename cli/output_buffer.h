// TOutputBuffer: output collected in one growing buffer and written to a descriptor in large writes
// through WriteFully, so that lines cost no system call of their own; lines are built in it in place.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quirn::cli {

class TOutputBuffer {
 public:
  // The buffer is written once it holds `chunk` bytes or more.
  explicit TOutputBuffer(int fd, std::size_t chunk = std::size_t{1} << 20);

  // Room for `length` more bytes after those held; returns where they go. The storage may move.
  [[nodiscard]] char* Reserve(std::size_t length) {
    if (capacity_ - size_ < length) [[unlikely]]
      Grow(length);
    return data_.get() + size_;
  }
  // Keeps the bytes written from the last Reserve's start up to `end`.
  void Commit(const char* end) noexcept { size_ = static_cast<std::size_t>(end - data_.get()); }
  void Append(std::string_view text);
  [[nodiscard]] std::string_view View() const noexcept { return {data_.get(), size_}; }

  void FlushIfFull() {
    if (size_ >= chunk_) Flush();
  }
  // Writes what is held and empties the buffer; the first failure is kept, later writes still go out.
  void Flush();
  [[nodiscard]] bool Failed() const noexcept { return error_ != 0; }
  // Flushes everything; the error number of the first failed write, or 0.
  int Finish() {
    Flush();
    return error_;
  }

 private:
  [[gnu::noinline]] void Grow(std::size_t length);

  int fd_;
  std::size_t chunk_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  int error_ = 0;
};

}  // namespace quirn::cli
