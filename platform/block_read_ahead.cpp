// SPDX-License-Identifier: MIT
// TBlockReadAhead: handing out the blocks that a worker thread fills ahead of the line reader.
#include "platform/block_read_ahead.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/system_calls.h"

namespace quirn {

TBlockReadAhead::TBlockReadAhead(TBlockSource source, Filler fill, TTextBlock (*makeBlock)(),
                                 std::size_t blockCount)
    : source_(source), fill_(fill) {
  blocks_.reserve(blockCount);
  for (std::size_t i = 0; i < blockCount; ++i)
    blocks_.push_back(makeBlock());
  source_.stopFd = -1;
  if (source_.stream) {
    source_.stopFd = system::EventFd(0, EFD_CLOEXEC);
    if (source_.stopFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  try {
    worker_ = system::StartThread(&TBlockReadAhead::Work, this);
  } catch (...) {  // a refused thread, or no memory for its state
    if (source_.stopFd >= 0) system::Close(source_.stopFd);
    throw;
  }
}

TBlockReadAhead::~TBlockReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (source_.stopFd >= 0) {
    // The count stays readable, so a worker that is about to wait sees it too.
    const std::uint64_t one = 1;
    while (system::Write(source_.stopFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  worker_.join();
  if (source_.stopFd >= 0) system::Close(source_.stopFd);
}

const TTextBlock& TBlockReadAhead::Next() {
  std::unique_lock lock(mutex_);
  if (current_ != nullptr) {
    if (IsLast(*current_)) return *current_;
    ++taken_;
    if (workerWaits_ && filled_ - taken_ <= blocks_.size() / 2) changed_.notify_all();
  }
  if (filled_ == taken_) {
    callerWaits_ = true;
    changed_.wait(lock, [this] { return filled_ > taken_; });
    callerWaits_ = false;
  }
  current_ = &blocks_[taken_ % blocks_.size()];
  return *current_;
}

void TBlockReadAhead::Work() noexcept {
  const std::size_t count = blocks_.size();
  for (std::uint64_t index = 0;; ++index) {
    {
      std::unique_lock lock(mutex_);
      // Block `index` reuses the storage of one the caller has finished with.
      if (index - taken_ == count) {
        workerWaits_ = true;
        changed_.wait(lock, [&] { return stopping_ || index - taken_ <= count / 2; });
        workerWaits_ = false;
      }
      if (stopping_) return;
    }
    TTextBlock& block = blocks_[index % count];
    fill_(source_, block);
    {
      std::lock_guard lock(mutex_);
      ++filled_;
      if (callerWaits_) changed_.notify_all();
    }
    if (IsLast(block)) return;
  }
}

}  // namespace quirn
