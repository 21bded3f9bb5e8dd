// TOutputBuffer: growing the buffer and writing it out.
#include "cli/output_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/posix_file.h"

namespace quirn::cli {

TOutputBuffer::TOutputBuffer(int fd, std::size_t chunk) : fd_(fd), chunk_(chunk) {
  Grow(chunk + 64 * 1024);
}

void TOutputBuffer::Append(std::string_view text) {
  char* place = Reserve(text.size());
  std::memcpy(place, text.data(), text.size());
  Commit(place + text.size());
}

void TOutputBuffer::Flush() {
  if (int error = WriteFully(fd_, data_.get(), size_); error != 0 && error_ == 0) error_ = error;
  size_ = 0;
}

void TOutputBuffer::Grow(std::size_t length) {
  std::size_t capacity = std::max(size_ + length, 2 * capacity_);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

}  // namespace quirn::cli
