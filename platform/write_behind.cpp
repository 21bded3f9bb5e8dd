// SPDX-License-Identifier: MIT
// TWriteBehind: writing full blocks on a worker thread and keeping their failures for the caller.
#include "platform/write_behind.h"

#include "platform/posix_file.h"
#include "platform/system_calls.h"

namespace quirn {

TWriteBehind::TWriteBehind(int fd, std::size_t blockSize, AfterFailure afterFailure)
    : fd_(fd), afterFailure_(afterFailure) {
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

int TWriteBehind::TakeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(failure_, 0);
}

int TWriteBehind::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.empty() && !writing_; });
  return std::exchange(failure_, 0);
}

// Writes the queued blocks in order; after a failure, the next ones are written or dropped as asked.
void TWriteBehind::Work() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, with everything written
    auto [block, count] = std::move(queued_.front());
    queued_.pop_front();
    bool drop = afterFailure_ == AfterFailure::Drop && Failed();
    writing_ = true;
    lock.unlock();
    int errorCode = drop ? 0 : WriteFully(fd_, block.get(), count);
    lock.lock();
    if (errorCode != 0) {
      if (failure_ == 0) failure_ = errorCode;
      failed_.store(true, std::memory_order_relaxed);
    }
    free_.push_back(std::move(block));
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace quirn
