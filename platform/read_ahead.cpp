#include "platform/read_ahead.h"

namespace quirn {
namespace {

// Records of one batch: a line takes at least one character of text (its NUL), so this bounds the
// records of a batch of empty lines, and with it the memory they take.
constexpr std::size_t MaxRecords(std::size_t batchSize) {
  return batchSize / 16 + 1;
}

}  // namespace

TReadAhead::TReadAhead(TLineReader& lines, std::size_t batchSize) : lines_(lines), batchSize_(batchSize) {
  for (Batch& batch : batches_) {
    // Zeroed once, so that the fixed-size moves of short lines never copy unset bytes.
    batch.text = std::make_unique<char[]>(batchSize_ + TextLineSize + 1 + kShortLine);
    batch.records.reserve(MaxRecords(batchSize_) + 1);  // the +1 for the End or Failure record
  }
  worker_ = std::thread(&TReadAhead::Work, this);
}

TReadAhead::~TReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

std::size_t TReadAhead::ReadAtStop(const Record& record, char* buffer) {
  if (record.kind == Kind::Failure) std::rethrow_exception(current_->failure);
  buffer[0] = '\0';  // at the end, as the line reader does, an empty line
  textLength_ = 0;
  return 0;
}

void TReadAhead::TakeNextBatch() {
  std::unique_lock lock(mutex_);
  if (current_ != nullptr) {
    ++taken_;
    current_ = nullptr;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return filled_ > taken_; });
  current_ = &batches_[taken_ % BatchCount];
  next_ = 0;
}

void TReadAhead::Work() noexcept {
  for (std::uint64_t index = 0;; ++index) {
    {
      std::unique_lock lock(mutex_);
      // Batch `index` reuses the storage of one the caller has finished with.
      changed_.wait(lock, [&] { return stopping_ || index - taken_ < BatchCount; });
      if (stopping_) return;
    }
    bool last = Fill(batches_[index % BatchCount]);
    {
      std::lock_guard lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    if (last) return;
  }
}

// Reads lines into the batch as the caller would, each end-of-text test before its line; returns true
// when the batch ends with the end of the text or a failure, after which nothing more is read.
bool TReadAhead::Fill(Batch& batch) noexcept {
  batch.records.clear();
  batch.failure = nullptr;
  std::size_t used = 0;
  try {
    while (used <= batchSize_ && batch.records.size() < MaxRecords(batchSize_)) {
      if (lines_.AtEnd()) {
        batch.records.push_back({0, 0, 0, Kind::End});
        return true;
      }
      std::size_t stored = lines_.ReadLine(batch.text.get() + used);
      batch.records.push_back({static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(stored),
                               static_cast<std::uint32_t>(lines_.TextLength()), Kind::Line});
      used += stored + 1;
    }
    return false;
  } catch (...) {
    batch.failure = std::current_exception();
    batch.records.push_back({0, 0, 0, Kind::Failure});
    return true;
  }
}

}  // namespace quirn
