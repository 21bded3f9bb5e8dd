// TWriteBehind: writing a text file's full blocks on a worker thread and reporting its failures.
#include "platform/write_behind.h"

#include "platform/in_out_error.h"
#include "platform/posix_file.h"
#include "platform/system_calls.h"

namespace quirn {

TWriteBehind::TWriteBehind(int fd, std::string path, std::size_t blockSize)
    : fd_(fd), path_(std::move(path)) {
  for (std::size_t i = 1; i < BlockCount; ++i)  // the caller holds the other one
    free_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
  worker_ = system::StartThread(&TWriteBehind::Work, this);
}

TWriteBehind::~TWriteBehind() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

TWriteBehind::Block TWriteBehind::Hand(Block block, std::size_t used) {
  std::unique_lock lock(mutex_);
  queued_.emplace_back(std::move(block), used);
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty(); });
  Block empty = std::move(free_.back());
  free_.pop_back();
  return empty;
}

void TWriteBehind::ReportFailure() {
  std::lock_guard lock(mutex_);
  ThrowPendingFailure();
}

void TWriteBehind::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.empty() && !writing_; });
  ThrowPendingFailure();
}

void TWriteBehind::ThrowPendingFailure() {
  if (failure_ == 0) return;
  int errorCode = std::exchange(failure_, 0);
  throw EInOutError(errorCode, "cannot write " + path_);
}

// Writes the queued blocks in order. After a failure the next blocks are still tried, as on the caller's
// thread.
void TWriteBehind::Work() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, with everything written
    auto [block, count] = std::move(queued_.front());
    queued_.pop_front();
    writing_ = true;
    lock.unlock();
    int errorCode = WriteFully(fd_, block.get(), count);
    lock.lock();
    if (errorCode != 0 && failure_ == 0) failure_ = errorCode;
    free_.push_back(std::move(block));
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace quirn
