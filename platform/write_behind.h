// SPDX-License-Identifier: MIT
// TWriteBehind: writes blocks on a worker thread, so that the caller fills the next block while the
// system takes the last one. The caller takes a failure's error number when it asks, and may poll Failed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quirn {

class TWriteBehind {
 public:
  using Block = std::unique_ptr<char[]>;
  static constexpr std::size_t BlockCount = 3;  // one being filled, up to two waiting or being written

  // What becomes of the blocks queued after a failed write: a file still gets them, as it would on the
  // caller's thread; a stream drops them, so that what it received is a beginning of the output.
  enum class AfterFailure { KeepWriting, Drop };

  // Starts the worker on the open descriptor `fd`, which stays the caller's; the blocks it hands back
  // hold at least `blockSize` characters. Throws std::system_error when no thread can be started.
  TWriteBehind(int fd, std::size_t blockSize, AfterFailure afterFailure = AfterFailure::KeepWriting);
  // Writes what is queued, then stops the worker.
  ~TWriteBehind();
  TWriteBehind(const TWriteBehind&) = delete;
  TWriteBehind& operator=(const TWriteBehind&) = delete;

  // Queues the first `used` characters of the block for writing and returns an empty block to fill next.
  Block Hand(Block block, std::size_t used);
  // The errno of a write that failed since the last call, once; 0 when none did.
  [[nodiscard]] int TakeFailure();
  // Waits until everything queued is written, then takes the failure as TakeFailure does.
  [[nodiscard]] int Drain();
  // Whether any write has failed so far; cheap enough to ask after every line.
  [[nodiscard]] bool Failed() const noexcept { return failed_.load(std::memory_order_relaxed); }

 private:
  void Work() noexcept;

  const int fd_;
  const AfterFailure afterFailure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<Block, std::size_t>> queued_;
  std::vector<Block> free_;
  bool writing_ = false;
  bool stopping_ = false;
  int failure_ = 0;  // errno of a failed write not taken yet
  std::atomic<bool> failed_{false};
  std::thread worker_;  // last: started once everything it uses exists
};

}  // namespace quirn
