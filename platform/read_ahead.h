// TReadAhead: reads the lines of a TLineReader on a worker thread, a batch of lines ahead of the caller,
// so that finding line ends and waiting for the file overlap with what the caller does with each line.
// The caller sees exactly what the line reader would give it, failures included, at the same calls.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/line_reader.h"

namespace quirn {

class TReadAhead {
 public:
  // Characters of line text that one batch holds; a batch always has room for a line of TextLineSize.
  static constexpr std::size_t DefaultBatchSize = 256 * 1024;
  static constexpr std::size_t BatchCount = 3;

  // Starts the worker on `lines`, which must outlive this object and is not touched by the caller until
  // this object is gone. Throws std::system_error when no thread can be started.
  explicit TReadAhead(TLineReader& lines, std::size_t batchSize = DefaultBatchSize);
  // Stops the worker; it finishes at most the batch it is filling.
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // As TLineReader::ReadLine, AtEnd and TextLength; a failure of the line reader is thrown again here,
  // from the first of these calls that the line reader itself would have failed in.
  std::size_t ReadLine(char* buffer) {
    const Record& record = Current();
    if (record.kind != Kind::Line) return ReadAtStop(record, buffer);
    CopyLine(buffer, current_->text.get() + record.offset, record.stored);
    textLength_ = record.textLength;
    ++next_;
    return record.stored;
  }
  [[nodiscard]] bool AtEnd() {
    const Record& record = Current();
    if (record.kind == Kind::Failure) std::rethrow_exception(current_->failure);
    return record.kind == Kind::End;
  }
  [[nodiscard]] std::size_t TextLength() const noexcept { return textLength_; }

 private:
  enum class Kind : std::uint8_t { Line, End, Failure };
  // One step of the line reader: a line, the end of the text, or a failure. End and Failure come last.
  struct Record {
    std::uint32_t offset;  // where the line's characters start in the batch text
    std::uint32_t stored;
    std::uint32_t textLength;
    Kind kind;
  };
  // Each on cache lines of its own: the worker fills one while the caller reads another.
  struct alignas(64) Batch {
    std::unique_ptr<char[]> text;
    std::vector<Record> records;
    std::exception_ptr failure;  // set with a Failure record
  };

  const Record& Current() {
    if (current_ == nullptr || next_ == current_->records.size()) TakeNextBatch();
    return current_->records[next_];
  }
  std::size_t ReadAtStop(const Record& record, char* buffer);
  // Copies the line and its NUL; short lines take fixed-size moves, which the room after every batch
  // text and the size of a line buffer allow.
  static void CopyLine(char* buffer, const char* line, std::size_t stored) noexcept {
    if (stored < kShortLine / 2)
      std::memcpy(buffer, line, kShortLine / 2);
    else if (stored < kShortLine)
      std::memcpy(buffer, line, kShortLine);
    else
      std::memcpy(buffer, line, stored + 1);
  }

  void TakeNextBatch();
  void Work() noexcept;
  [[nodiscard]] bool Fill(Batch& batch) noexcept;

  static constexpr std::size_t kShortLine = 128;

  TLineReader& lines_;
  const std::size_t batchSize_;
  Batch batches_[BatchCount];
  std::thread worker_;

  // Batches are filled and taken in turn; `filled_` counts those handed over, `taken_` those the caller
  // has finished with. The worker waits while all are filled and untaken, the caller while none is.
  alignas(64) std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t filled_ = 0;
  std::uint64_t taken_ = 0;
  bool stopping_ = false;

  // The caller's place, written on every line, so on a cache line that the worker never reads.
  alignas(64) const Batch* current_ = nullptr;  // counted in filled_ but not yet in taken_
  std::size_t next_ = 0;                        // its next record
  std::size_t textLength_ = 0;
};

}  // namespace quirn
