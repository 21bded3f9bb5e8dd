// TOrderedPool: jobs on workers give their output in job order, a job waits once it holds its bound of
// output, a failed writer stops the jobs, and without a thread the jobs run on the calling thread.
#include "cli/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fault_injector.h"

namespace {

using quirn::cli::TOrderedPool;

// Collects what is written, per stream, and the jobs in the order they are retired.
class TCollector final : public TOrderedPool::TWriter {
 public:
  void Write(int stream, std::string_view bytes) override {
    EXPECT_EQ(std::this_thread::get_id(), caller_);
    written[static_cast<std::size_t>(stream)] += bytes;
    if (failAfter > 0 && --failAfter == 0) failed_ = true;
  }
  void Retire(TOrderedPool::TJob& job) override { retired.push_back(&job); }
  [[nodiscard]] bool Failed() const override { return failed_; }

  std::string written[2];
  std::vector<TOrderedPool::TJob*> retired;
  int failAfter = 0;  // fail after this many writes; 0: never

 private:
  std::thread::id caller_ = std::this_thread::get_id();
  bool failed_ = false;
};

// Hands its text to both streams in pieces of the given sizes: to stream 0 as bytes the pool copies, to
// stream 1 as storage the pool takes over.
class TTextJob final : public TOrderedPool::TJob {
 public:
  TTextJob(std::string text, std::vector<std::size_t> pieces)
      : text_(std::move(text)), pieces_(std::move(pieces)) {}
  void Run(TOrderedPool::TSink& sink) noexcept override {
    std::size_t at = 0;
    for (std::size_t piece : pieces_) {
      if (sink.Stopped()) return;
      sink.Hand(0, std::string_view(text_).substr(at, piece));
      TOrderedPool::TOwnedBytes owned(new char[piece], [](char* bytes) { delete[] bytes; });
      text_.copy(owned.get(), piece, at);
      sink.HandOver(1, std::move(owned), piece);
      at += piece;
    }
  }

 private:
  std::string text_;
  std::vector<std::size_t> pieces_;
};

TOrderedPool::TSource SourceOf(std::vector<std::unique_ptr<TOrderedPool::TJob>>& jobs) {
  return [&jobs, next = std::size_t{0}]() mutable -> std::unique_ptr<TOrderedPool::TJob> {
    return next < jobs.size() ? std::move(jobs[next++]) : nullptr;
  };
}

TEST(OrderedPool, OutputComesInJobOrderWhateverTheWorkersAndWindow) {
  std::mt19937 rng(7);
  for (std::size_t workers : {1u, 2u, 5u}) {
    for (std::size_t window : {1u, 3u, 16u}) {
      std::vector<std::unique_ptr<TOrderedPool::TJob>> jobs;
      std::string expected;
      for (int j = 0; j < 40; ++j) {
        std::string text;
        std::vector<std::size_t> pieces;
        for (int p = std::uniform_int_distribution<int>(0, 6)(rng); p > 0; --p) {
          std::size_t size = std::uniform_int_distribution<std::size_t>(1, 3000)(rng);
          text += std::string(size, static_cast<char>('a' + j % 26));
          pieces.push_back(size);
        }
        expected += text;
        jobs.push_back(std::make_unique<TTextJob>(text, pieces));
      }
      std::vector<TOrderedPool::TJob*> order;
      for (const auto& job : jobs)
        order.push_back(job.get());
      TCollector writer;
      TOrderedPool pool({workers, window, 4096}, writer);
      pool.Run(SourceOf(jobs));
      SCOPED_TRACE(std::to_string(workers) + " workers, window " + std::to_string(window));
      EXPECT_EQ(writer.written[0], expected);
      EXPECT_EQ(writer.written[1], expected);
      EXPECT_EQ(writer.retired, order);
      EXPECT_LE(pool.MostHeld(), 4096u + 2 * 3000u);
    }
  }
}

// The first job holds the writer's turn until the second has handed exactly its bound; one byte more
// makes the second wait until the first is done.
class TGateJob final : public TOrderedPool::TJob {
 public:
  explicit TGateJob(std::shared_future<void> open) : open_(std::move(open)) {}
  void Run(TOrderedPool::TSink& sink) noexcept override {
    open_.wait();
    sink.Hand(0, "first;");
  }

 private:
  std::shared_future<void> open_;
};

class TBoundJob final : public TOrderedPool::TJob {
 public:
  TBoundJob(std::size_t bound, std::promise<void>& atBound, std::atomic<bool>& passed)
      : bound_(bound), atBound_(atBound), passed_(passed) {}
  void Run(TOrderedPool::TSink& sink) noexcept override {
    sink.Hand(0, std::string(bound_ / 2, 'b'));
    sink.Hand(0, std::string(bound_ - bound_ / 2, 'b'));  // exactly the bound: no wait
    atBound_.set_value();
    sink.Hand(0, "!");  // past it: waits for the writer
    passed_ = true;
  }

 private:
  std::size_t bound_;
  std::promise<void>& atBound_;
  std::atomic<bool>& passed_;
};

TEST(OrderedPool, JobWaitsOnlyOncePastItsBoundOfHeldOutput) {
  constexpr std::size_t kBound = 10000;
  std::promise<void> atBound;
  std::promise<void> open;
  std::atomic<bool> passed{false};
  bool passedWhileFirstRan = true;
  std::vector<std::unique_ptr<TOrderedPool::TJob>> jobs;
  jobs.push_back(std::make_unique<TGateJob>(open.get_future().share()));
  jobs.push_back(std::make_unique<TBoundJob>(kBound, atBound, passed));
  std::thread opener([&] {
    atBound.get_future().wait();
    // The second job has handed its bound and one byte more; it must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    passedWhileFirstRan = passed;
    open.set_value();
  });
  TCollector writer;
  TOrderedPool pool({2, 2, kBound}, writer);
  pool.Run(SourceOf(jobs));
  opener.join();
  EXPECT_FALSE(passedWhileFirstRan);
  EXPECT_TRUE(passed);
  EXPECT_EQ(writer.written[0], "first;" + std::string(kBound, 'b') + "!");
  EXPECT_EQ(pool.MostHeld(), kBound + 1);
}

TEST(OrderedPool, FailedWriterStopsEveryJob) {
  for (std::size_t workers : {1u, 4u}) {
    std::vector<std::unique_ptr<TOrderedPool::TJob>> jobs;
    for (int j = 0; j < 50; ++j)
      jobs.push_back(
          std::make_unique<TTextJob>(std::string(100000, 'x'), std::vector<std::size_t>(100, 1000)));
    TCollector writer;
    writer.failAfter = 3;
    TOrderedPool pool({workers, 8, 2000}, writer);
    pool.Run(SourceOf(jobs));  // returns: no worker stays waiting
    EXPECT_TRUE(writer.retired.empty()) << workers;
    EXPECT_LT(writer.written[0].size() + writer.written[1].size(), 100000u) << workers;
  }
}

TEST(OrderedPool, WithoutAThreadTheJobsRunHere) {
  quirn::testing_support::TFaultInjector noThread(quirn::testing_support::TFaultInjector::FailAt(1, EAGAIN));
  std::vector<std::unique_ptr<TOrderedPool::TJob>> jobs;
  for (char c : std::string("abc"))
    jobs.push_back(std::make_unique<TTextJob>(std::string(5, c), std::vector<std::size_t>{2, 3}));
  TCollector writer;
  TOrderedPool pool({4, 8, 1}, writer);
  pool.Run(SourceOf(jobs));
  EXPECT_EQ(writer.written[0], "aaaaabbbbbccccc");
  EXPECT_EQ(writer.retired.size(), 3u);
}

}  // namespace
