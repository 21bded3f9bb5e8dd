// TOrderedPool: runs jobs on a few worker threads and writes their output in the order the jobs came,
// in bounded memory. A job is one file of the command's list; a file cut into parts would be one job per
// part, in order, since the pool only asks that each job's output follow the output of the job before it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quirn::cli {

// The streams of the command's jobs: what TOrderedPool's writers take from them.
enum TStream : int { kStandardOutput = 0, kOutputFile = 1 };

class TOrderedPool {
 public:
  // Output storage that a job hands over, with the function that releases it.
  using TOwnedBytes = std::unique_ptr<char[], void (*)(char*)>;

  // Where a job's output goes: the stream numbers are the writer's (standard output, an output file).
  class TSink {
   public:
    // Takes the bytes for the stream; may wait until the writer has taken enough of the job's earlier
    // output. Returns at once, dropping them, once the pool stops.
    virtual void Hand(int stream, std::string_view bytes) = 0;
    // As Hand, for `size` bytes whose storage the pool takes over, so that they are not copied; the
    // storage's own function releases it once the bytes are written (or dropped).
    virtual void HandOver(int stream, TOwnedBytes bytes, std::size_t size) = 0;
    // Whether the pool is stopping (the writer failed): a job then ends as soon as it can.
    [[nodiscard]] virtual bool Stopped() const noexcept = 0;

   protected:
    ~TSink() = default;
  };

  class TJob {
   public:
    virtual ~TJob() = default;
    // Runs on a worker (or on the calling thread); hands its output to the sink. Reports its own
    // failures, in itself, for the writer's Retire.
    virtual void Run(TSink& sink) noexcept = 0;
  };

  // Called on the thread that calls Run, in job order.
  class TWriter {
   public:
    virtual void Write(int stream, std::string_view bytes) = 0;
    // The job has run and all its output is written.
    virtual void Retire(TJob& job) = 0;
    // Whether writing has failed: the pool then stops.
    [[nodiscard]] virtual bool Failed() const = 0;

   protected:
    ~TWriter() = default;
  };

  struct TLimits {
    std::size_t workers = 1;  // 1: every job runs on the calling thread, one after another
    std::size_t window = 8;   // jobs taken from the source and not yet retired, at most
    // Output a job holds that the writer has not taken: a worker whose job holds more waits, so a job
    // holds at most this plus the one hand-over that passed it. The next job in order is written as it
    // comes; the later ones wait for their turn.
    std::size_t heldBytes = 256 * 1024;
  };

  // Yields the next job, or null after the last; called on the thread that calls Run.
  using TSource = std::function<std::unique_ptr<TJob>()>;

  TOrderedPool(TLimits limits, TWriter& writer);
  ~TOrderedPool();
  TOrderedPool(const TOrderedPool&) = delete;
  TOrderedPool& operator=(const TOrderedPool&) = delete;

  // Runs every job of the source and retires it, in order; returns when the source is empty and every
  // job retired, or when the writer has failed, with every worker ended. Without a worker to be had
  // (a thread that cannot be started) the jobs run on this thread.
  void Run(const TSource& source);

  // The most output one job held at once, for the tests of the bound.
  [[nodiscard]] std::size_t MostHeld() const;

 private:
  struct TSlot;
  class TSlotSink;
  class TDirectSink;

  void RunHere(const TSource& source);
  void RunOnWorkers(const TSource& source);
  [[nodiscard]] bool StartWorker();
  void Work() noexcept;
  struct TChunk;
  void Hand(TSlot& slot, TChunk chunk);
  void Write(const std::vector<TChunk>& output);
  void Stop();
  void JoinWorkers() noexcept;

  TLimits limits_;
  TWriter& writer_;
  mutable std::mutex mutex_;
  std::condition_variable jobReady_;           // for workers: a job to take, or the end
  std::condition_variable headReady_;          // for the writer: the next job has output or is done
  std::condition_variable taken_;              // for workers: the writer took output
  std::deque<std::unique_ptr<TSlot>> window_;  // oldest first; only the calling thread adds and removes
  std::size_t untaken_ = 0;                    // index in window_ of the next job for a worker
  bool sourceDone_ = false;
  std::atomic<bool> stopped_{false};
  std::size_t mostHeld_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace quirn::cli
