// TOutputBuffer: growing the buffer and writing it out, on this thread or behind it.
#include "cli/output_buffer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix_file.h"
#include "platform/system_calls.h"

namespace quirn::cli {
namespace {

// A worker gains where a write takes time of its own: a pipe or socket waits for its reader, a regular
// file copies into the page cache. A terminal keeps its lines in step with the progress bar on the
// scanning thread, and /dev/null takes a write at no cost, so character devices are written here.
bool WorthWritingBehind(int fd) noexcept {
  struct stat status {};
  if (system::Fstat(fd, &status) != 0) return false;
  bool slowWrite = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISREG(status.st_mode);
  return slowWrite && std::thread::hardware_concurrency() > 1;
}

}  // namespace

TOutputBuffer::TOutputBuffer(int fd, std::size_t chunk, WriteBehind writeBehind)
    : fd_(fd),
      chunk_(chunk),
      blockSize_(chunk + 64 * 1024),
      behindWanted_(writeBehind == WriteBehind::WhenWorthIt) {
  Grow(blockSize_);
}

TOutputBuffer::~TOutputBuffer() = default;

void TOutputBuffer::Append(std::string_view text) {
  char* place = Reserve(text.size());
  std::memcpy(place, text.data(), text.size());
  Commit(place + text.size());
}

void TOutputBuffer::Put(std::string_view text) {
  if (text.size() < std::min(chunk_, kStraightText) || behind_ != nullptr || behindWanted_ || fd_ < 0) {
    Append(text);
    FlushIfFull();
    return;
  }
  Flush();
  if (!Failed()) Keep(WriteFully(fd_, text.data(), text.size()));
}

void TOutputBuffer::Flush() {
  if (behind_ != nullptr) {
    if (size_ != 0) HandOver();
    Keep(behind_->Drain());
    return;
  }
  if (!Failed()) Keep(WriteFully(fd_, data_.get(), size_));
  size_ = 0;
}

void TOutputBuffer::PassFullChunk() {
  if (behindWanted_) StartWritingBehind();
  if (behind_ == nullptr) {
    Flush();
    return;
  }
  HandOver();
}

void TOutputBuffer::HandOver() {
  data_ = behind_->Hand(std::move(data_), std::exchange(size_, 0));
  capacity_ = blockSize_;
}

void TOutputBuffer::StartWritingBehind() {
  behindWanted_ = false;
  if (!WorthWritingBehind(fd_)) return;
  try {
    behind_ = std::make_unique<TWriteBehind>(fd_, blockSize_, TWriteBehind::AfterFailure::Drop);
  } catch (const std::system_error&) {
    // No thread to be had: write on this one.
  }
}

void TOutputBuffer::Grow(std::size_t length) {
  // Storage given up by Release starts again at a block.
  std::size_t capacity = std::max({size_ + length, 2 * capacity_, capacity_ == 0 ? blockSize_ : 0});
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

}  // namespace quirn::cli
