// TOrderedPool: the workers, the window of jobs in flight and the writer's loop.
#include "cli/ordered_pool.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "platform/system_calls.h"

namespace quirn::cli {

namespace {
void ReleaseNothing(char* /*bytes*/) {}
}  // namespace

// Output handed for one stream: copied, or taken over whole.
struct TOrderedPool::TChunk {
  int stream = 0;
  std::string copy;
  TOwnedBytes owned{nullptr, &ReleaseNothing};
  std::size_t size = 0;
  [[nodiscard]] std::string_view View() const noexcept {
    return owned ? std::string_view(owned.get(), size) : std::string_view(copy);
  }
};

struct TOrderedPool::TSlot {
  explicit TSlot(std::unique_ptr<TJob> j) : job(std::move(j)) {}
  std::unique_ptr<TJob> job;
  std::vector<TChunk> output;  // handed, not yet taken by the writer
  std::size_t held = 0;        // bytes in output
  bool done = false;
};

class TOrderedPool::TSlotSink final : public TSink {
 public:
  TSlotSink(TOrderedPool& pool, TSlot& slot) : pool_(pool), slot_(slot) {}
  void Hand(int stream, std::string_view bytes) override {
    pool_.Hand(slot_,
               {stream, std::string(bytes), {nullptr, &ReleaseNothing}, bytes.size()});  // outside the lock
  }
  void HandOver(int stream, TOwnedBytes bytes, std::size_t size) override {
    pool_.Hand(slot_, {stream, {}, std::move(bytes), size});
  }
  [[nodiscard]] bool Stopped() const noexcept override {
    return pool_.stopped_.load(std::memory_order_relaxed);
  }

 private:
  TOrderedPool& pool_;
  TSlot& slot_;
};

// On the calling thread the output goes straight to the writer.
class TOrderedPool::TDirectSink final : public TSink {
 public:
  explicit TDirectSink(TWriter& writer) : writer_(writer) {}
  void Hand(int stream, std::string_view bytes) override {
    if (!writer_.Failed()) writer_.Write(stream, bytes);
  }
  void HandOver(int stream, TOwnedBytes bytes, std::size_t size) override {
    Hand(stream, {bytes.get(), size});
  }
  [[nodiscard]] bool Stopped() const noexcept override { return writer_.Failed(); }

 private:
  TWriter& writer_;
};

TOrderedPool::TOrderedPool(TLimits limits, TWriter& writer) : limits_(limits), writer_(writer) {
  limits_.window = std::max<std::size_t>(limits_.window, 1);
}

TOrderedPool::~TOrderedPool() {
  Stop();
  JoinWorkers();
}

void TOrderedPool::Run(const TSource& source) {
  if (limits_.workers <= 1 || !StartWorker()) {
    RunHere(source);
    return;
  }
  try {
    RunOnWorkers(source);
  } catch (...) {
    Stop();
    JoinWorkers();
    throw;
  }
  Stop();  // every job is retired, or the writer failed: either way the workers end
  JoinWorkers();
}

std::size_t TOrderedPool::MostHeld() const {
  std::lock_guard lock(mutex_);
  return mostHeld_;
}

void TOrderedPool::RunHere(const TSource& source) {
  TDirectSink sink(writer_);
  while (!writer_.Failed()) {
    std::unique_ptr<TJob> job = source();
    if (job == nullptr) break;
    job->Run(sink);
    if (!writer_.Failed()) writer_.Retire(*job);
  }
}

// The calling thread fills the window from the source and writes the oldest job's output as it comes;
// it retires that job once it is done, which makes room for more from the source. Both go in batches
// (every finished job at the head at once, the window filled up in one turn of the lock), since one
// wake-up of a thread per file would cost more than the scan of a small file.
void TOrderedPool::RunOnWorkers(const TSource& source) {
  bool sourceDone = false;
  std::vector<std::unique_ptr<TSlot>> fresh;
  std::vector<TChunk> output;
  std::vector<std::unique_ptr<TSlot>> retired;
  while (!writer_.Failed()) {
    // Refill once the window is half empty, so that each turn brings several jobs.
    if (!sourceDone && window_.size() <= limits_.window / 2) {
      while (!sourceDone && window_.size() + fresh.size() < limits_.window) {
        std::unique_ptr<TJob> job = source();
        if (job == nullptr) sourceDone = true;
        if (job != nullptr) fresh.push_back(std::make_unique<TSlot>(std::move(job)));
      }
      std::lock_guard lock(mutex_);
      sourceDone_ = sourceDone;
      for (std::unique_ptr<TSlot>& slot : fresh)
        window_.push_back(std::move(slot));
      fresh.clear();
      jobReady_.notify_all();
      while (workers_.size() < std::min(limits_.workers, window_.size()) && StartWorker()) {
      }
    }
    if (window_.empty()) return;  // the source is done
    std::unique_lock lock(mutex_);
    headReady_.wait(lock, [&] { return window_.front()->done || !window_.front()->output.empty(); });
    // Every job at the head that is done, with its output, then what the next one has handed so far.
    while (window_.front()->done) {
      retired.push_back(std::move(window_.front()));
      window_.pop_front();
      --untaken_;
      if (window_.empty()) break;
    }
    if (!window_.empty()) {
      TSlot& head = *window_.front();
      output = std::exchange(head.output, {});
      head.held = 0;
    }
    lock.unlock();
    taken_.notify_all();
    for (const std::unique_ptr<TSlot>& slot : retired) {
      Write(slot->output);
      if (!writer_.Failed()) writer_.Retire(*slot->job);
    }
    retired.clear();
    Write(output);
    output.clear();
  }
}

void TOrderedPool::Write(const std::vector<TChunk>& output) {
  for (const TChunk& chunk : output)
    if (!writer_.Failed()) writer_.Write(chunk.stream, chunk.View());
}

// Called with the mutex held, or before any worker exists; false when no thread can be had.
bool TOrderedPool::StartWorker() {
  try {
    workers_.push_back(system::StartThread(&TOrderedPool::Work, this));
    return true;
  } catch (const std::system_error&) {
    limits_.workers = std::max<std::size_t>(workers_.size(), 1);  // go on with those there are
    return false;
  }
}

void TOrderedPool::Work() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    jobReady_.wait(lock, [&] { return stopped_ || untaken_ < window_.size() || sourceDone_; });
    if (stopped_ || untaken_ == window_.size()) return;
    TSlot* slot = window_[untaken_++].get();
    lock.unlock();
    TSlotSink sink(*this, *slot);
    slot->job->Run(sink);
    lock.lock();
    slot->done = true;  // from here on the writer may retire the slot
    if (slot == window_.front().get()) headReady_.notify_one();
  }
}

void TOrderedPool::Hand(TSlot& slot, TChunk chunk) {
  std::unique_lock lock(mutex_);
  if (stopped_) return;
  slot.held += chunk.size;
  slot.output.push_back(std::move(chunk));
  mostHeld_ = std::max(mostHeld_, slot.held);
  if (&slot == window_.front().get()) headReady_.notify_one();
  taken_.wait(lock, [&] { return stopped_ || slot.held <= limits_.heldBytes; });
}

void TOrderedPool::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  jobReady_.notify_all();
  taken_.notify_all();
}

void TOrderedPool::JoinWorkers() noexcept {
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
}

}  // namespace quirn::cli
