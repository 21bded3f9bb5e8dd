// TWriteBehind: writes the blocks of a TTextWriter on a worker thread, so that the caller fills the next
// block while the system takes the last one. Failures are reported to the caller at its next hand-over.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quirn {

class TWriteBehind {
 public:
  using Block = std::unique_ptr<char[]>;
  static constexpr std::size_t BlockCount = 3;  // one being filled, up to two waiting or being written

  // Starts the worker on the open file `fd`, which stays the caller's; `path` names it in messages.
  // Throws std::system_error when no thread can be started.
  TWriteBehind(int fd, std::string path, std::size_t blockSize);
  // Writes what is queued, then stops the worker.
  ~TWriteBehind();
  TWriteBehind(const TWriteBehind&) = delete;
  TWriteBehind& operator=(const TWriteBehind&) = delete;

  // Queues the first `used` characters of the block for writing and returns an empty block to fill next.
  Block Hand(Block block, std::size_t used);
  // Throws EInOutError "cannot write PATH" for a write that failed since the last report, once.
  void ReportFailure();
  // Waits until everything queued is written, then reports a failure.
  void Drain();

 private:
  void Work() noexcept;
  void ThrowPendingFailure();  // with mutex_ held

  const int fd_;
  const std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<Block, std::size_t>> queued_;
  std::vector<Block> free_;
  bool writing_ = false;
  bool stopping_ = false;
  int failure_ = 0;     // errno of a failed write not reported yet
  std::thread worker_;  // last: started once everything it uses exists
};

}  // namespace quirn
