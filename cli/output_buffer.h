// TOutputBuffer: output collected in one growing buffer and written to a descriptor in large writes
// through WriteFully, so that lines cost no system call of their own; lines are built in it in place.
// Where the descriptor makes it worth it, the full chunks are written behind on a worker thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/write_behind.h"

namespace quirn::cli {

// What the command collects of standard output or the output file before a write: a megabyte, which a
// widened pipe takes in one write.
inline constexpr std::size_t kOutputChunk = std::size_t{1} << 20;

class TOutputBuffer {
 public:
  enum class WriteBehind { Never, WhenWorthIt };

  // The buffer is written once it holds `chunk` bytes or more. WhenWorthIt: from the first full chunk
  // on, a pipe, socket or regular file is written on a worker while the next chunk fills, when a second
  // core exists.
  explicit TOutputBuffer(int fd, std::size_t chunk = kOutputChunk,
                         WriteBehind writeBehind = WriteBehind::Never);
  ~TOutputBuffer();
  TOutputBuffer(const TOutputBuffer&) = delete;
  TOutputBuffer& operator=(const TOutputBuffer&) = delete;

  // Room for `length` more bytes after those held; returns where they go. The storage may move.
  [[nodiscard]] char* Reserve(std::size_t length) {
    if (capacity_ - size_ < length) [[unlikely]]
      Grow(length);
    return data_.get() + size_;
  }
  // Keeps the bytes written from the last Reserve's start up to `end`.
  void Commit(const char* end) noexcept { size_ = static_cast<std::size_t>(end - data_.get()); }
  void Append(std::string_view text);
  // Appends the text and writes what is full; a large text (a chunk, or kStraightText bytes) that
  // nothing writes behind goes to the descriptor straight from where it is, after what is held, which
  // spares copying it.
  void Put(std::string_view text);
  static constexpr std::size_t kStraightText = 256 * 1024;
  [[nodiscard]] std::string_view View() const noexcept { return {data_.get(), size_}; }
  // Forgets the bytes held, for a caller that has passed View on by itself.
  void Clear() noexcept { size_ = 0; }
  // Gives up the storage of the bytes held, for a caller that passes them on without a copy; the buffer
  // is then empty, and takes new storage of a block at its next Reserve.
  [[nodiscard]] std::unique_ptr<char[]> Release() noexcept {
    size_ = 0;
    capacity_ = 0;
    return std::move(data_);
  }
  // Takes `capacity` bytes of storage to fill next, in place of none (after Release).
  void Adopt(std::unique_ptr<char[]> storage, std::size_t capacity) noexcept {
    data_ = std::move(storage);
    capacity_ = capacity;
    size_ = 0;
  }
  [[nodiscard]] std::size_t Capacity() const noexcept { return capacity_; }
  // What the buffer's storage starts at, and starts again at after Release.
  [[nodiscard]] std::size_t BlockSize() const noexcept { return blockSize_; }

  void FlushIfFull() {
    if (size_ >= chunk_) PassFullChunk();
  }
  // Writes what is held, waits until it is written, and empties the buffer. After the first failure
  // nothing more is written, so that the descriptor holds a beginning of the output.
  void Flush();
  // Whether a write has failed, on this thread or the worker.
  [[nodiscard]] bool Failed() const noexcept {
    return error_ != 0 || (behind_ != nullptr && behind_->Failed());
  }
  [[nodiscard]] bool WritesBehind() const noexcept { return behind_ != nullptr; }
  // Flushes everything; the error number of the first failed write, or 0.
  int Finish() {
    Flush();
    return error_;
  }

 private:
  [[gnu::noinline]] void Grow(std::size_t length);
  void PassFullChunk();
  void StartWritingBehind();
  void HandOver();  // the held bytes to the worker, for an empty block
  void Keep(int error) noexcept {
    if (error_ == 0) error_ = error;
  }

  int fd_;
  std::size_t chunk_;
  std::size_t blockSize_;  // what every block of the worker holds at least
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  int error_ = 0;
  bool behindWanted_;                     // still to be considered at the first full chunk
  std::unique_ptr<TWriteBehind> behind_;  // when the chunks are written behind
};

}  // namespace quirn::cli
