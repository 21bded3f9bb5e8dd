// SPDX-License-Identifier: MIT
// TBlockReadAhead: fills a file's blocks on a worker thread, several blocks ahead of the line reader
// that takes them, so that reading the file and marking each block's line stops overlap with what the
// caller does with the lines. The caller sees the text that filling the blocks itself would give.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quirn {

// One block of a file's text and what the line reader needs to know of it.
struct TTextBlock {
  std::unique_ptr<char[]> text;
  std::unique_ptr<std::uint64_t[]> stops;  // bit i of word w: character 64 * w + i is a CR, LF or NUL
  std::size_t filled = 0;                  // characters of the text, cut before any Ctrl-Z
  std::size_t stopWords = 0;               // words of stops that cover them
  bool textEnded = false;                  // end of file or Ctrl-Z reached: no block follows
  bool rangeEnded = false;                 // with textEnded: the text ended at the end of the part read
  int error = 0;                           // the errno of a failed read; no block follows
  std::size_t lead = 0;                    // characters before the text: a part read begins after them
};

// What blocks are filled from. A stream (a pipe, FIFO or terminal) gives what its writer has put in so
// far and may block until more comes, so a fill waits for it only while the block is empty, and a fill
// on the worker waits so that `stopFd` becoming readable ends the wait.
// A part of a file (TReadRange) is read with pread(2) from `offset` on, up to `end`; the first block's
// `lead` characters come before the part and only place the blocks where a whole reading has them.
struct TBlockSource {
  int fd = -1;
  bool stream = false;
  int stopFd = -1;           // -1: nothing ends a wait
  std::int64_t offset = -1;  // the next block's place in the file; -1: read(2) from the file's own
  std::int64_t end = -1;     // the end of the part; -1: the end of the file
  std::size_t lead = 0;      // for the next block only
};

class TBlockReadAhead {
 public:
  // Fills one block from the file: the same steps whichever thread runs them. A fill ended by the stop
  // descriptor leaves ECANCELED in the block.
  // It moves the source on past the block.
  using Filler = void (*)(TBlockSource& source, TTextBlock& block) noexcept;
  static constexpr std::size_t DefaultBlockCount = 16;

  // Starts the worker on `source.fd`, which must stay open until this object is gone. `makeBlock` gives
  // each of the `blockCount` (at least 2) blocks its storage. On a stream an event descriptor is made
  // for stopping a worker that waits for its writer. Throws std::system_error when no thread or event
  // descriptor can be had.
  TBlockReadAhead(TBlockSource source, Filler fill, TTextBlock (*makeBlock)(),
                  std::size_t blockCount = DefaultBlockCount);
  // Stops the worker; it finishes at most the block it is filling, and stops waiting for a stream.
  ~TBlockReadAhead();
  TBlockReadAhead(const TBlockReadAhead&) = delete;
  TBlockReadAhead& operator=(const TBlockReadAhead&) = delete;

  // The next block of the file, once filled; the block that the last call gave comes free. After the
  // block that ends the text or fails, every call gives that block again.
  const TTextBlock& Next();

 private:
  void Work() noexcept;
  [[nodiscard]] bool IsLast(const TTextBlock& block) const noexcept {
    return block.textEnded || block.error != 0;
  }

  TBlockSource source_;
  const Filler fill_;
  std::vector<TTextBlock> blocks_;
  std::thread worker_;

  // Blocks are filled and taken in turn: `filled_` counts those handed over, `taken_` those the caller has
  // finished with. The worker waits while every block is filled and untaken, until half are free again;
  // the caller waits while none is filled. Each side wakes the other only when it waits.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t filled_ = 0;
  std::uint64_t taken_ = 0;
  bool workerWaits_ = false;
  bool callerWaits_ = false;
  bool stopping_ = false;

  const TTextBlock* current_ = nullptr;  // counted in filled_ but not yet in taken_
};

}  // namespace quirn
