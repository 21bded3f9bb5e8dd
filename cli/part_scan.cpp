// ScanInParts: the survey and the scan of a file's parts, each a run of the ordered pool, joined by the
// component's TPartPlan under one lock, and the writer of the accepted parts' output.
#include "cli/part_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/json_output.h"
#include "cli/ordered_pool.h"
#include "cli/output_buffer.h"
#include "cli/progress.h"
#include "cli/scan_settings.h"
#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "platform/posix_file.h"
#include "platform/system_calls.h"
#include "platform/text_file.h"

namespace quirn::cli {
namespace {

// A part is scanned in about 1 ms; files below a few parts gain too little for the second pass.
constexpr std::int64_t kPartSize = std::int64_t{1} << 20;
constexpr std::int64_t kSmallestCut = 4 * kPartSize;
constexpr std::size_t kCountPartsPerWorker = 4;
constexpr std::size_t kPartOutputChunk = 256 * 1024;  // what a part's kept output first makes room for
using TVerdict = TPartPlan::TVerdict;

std::int64_t PartSizeSetting() {
  const char* setting = std::getenv("QUIRN_PART_SIZE");
  if (setting == nullptr || *setting == '\0') return 0;
  return std::max<std::int64_t>(std::atoll(setting), 1);
}

// The end of a scan that something other than an I/O failure left (no memory): the text ends there, and
// the exception passes on once the parts before it are written.
TPartPlan::TPartEnd UnexpectedEnd() {
  TPartPlan::TPartEnd end;
  end.Failure.Operation = "unexpected failure";
  return end;
}

// The plan, shared by the workers: each scan's end goes in under the lock, and a worker waiting for its
// part's verdict wakes at every change.
class TSharedPlan {
 public:
  explicit TSharedPlan(TPartPlan plan) : plan_(std::move(plan)) {}

  [[nodiscard]] TVerdict AwaitVerdict(std::size_t index) {
    std::unique_lock lock(mutex_);
    TVerdict verdict = TVerdict::Waiting;
    changed_.wait(lock, [&] { return (verdict = plan_.VerdictOf(index)) != TVerdict::Waiting; });
    return verdict;
  }
  [[nodiscard]] TPartPlan::TPartStart StartOf(std::size_t index) {
    std::lock_guard lock(mutex_);
    return plan_.StartOf(index);
  }
  [[nodiscard]] TQuirn::TScanPart ScanPartOf(std::size_t index, const TPartPlan::TPartStart& start) {
    std::lock_guard lock(mutex_);
    return plan_.ScanPartOf(index, start);
  }
  void Take(std::size_t index, const TPartPlan::TPartStart& start, const TPartPlan::TPartEnd& end) {
    {
      std::lock_guard lock(mutex_);
      plan_.Take(index, start, end);
    }
    changed_.notify_all();
  }
  [[nodiscard]] bool Finished() {
    std::lock_guard lock(mutex_);
    return plan_.Finished();
  }
  // Once no worker runs.
  [[nodiscard]] TPartPlan& Plan() noexcept { return plan_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  TPartPlan plan_;
};

TOrderedPool::TLimits PoolLimits(std::size_t jobs) {
  return {jobs, jobs + jobs / 2 + 2, std::size_t{64} << 20};
}

// --- The survey: each part from a fresh start, only counting, all at once ---

class TSurveyJob final : public TOrderedPool::TJob {
 public:
  explicit TSurveyJob(std::unique_ptr<TQuirn> q) : q_(std::move(q)) {}

  void Run(TOrderedPool::TSink& /*sink*/) noexcept override {
    try {
      end = TPartPlan::Run(*q_);
    } catch (...) {
      end = UnexpectedEnd();
      unexpected = std::current_exception();
    }
    q_.reset();
  }

  TPartPlan::TPartEnd end;
  std::exception_ptr unexpected;

 private:
  std::unique_ptr<TQuirn> q_;
};

class TSurveyWriter final : public TOrderedPool::TWriter {
 public:
  explicit TSurveyWriter(TPartPlan& plan) : plan_(plan) {}
  void Write(int /*stream*/, std::string_view /*bytes*/) override {}
  void Retire(TOrderedPool::TJob& job) override {
    auto& survey = static_cast<TSurveyJob&>(job);
    if (survey.unexpected != nullptr) std::rethrow_exception(survey.unexpected);
    plan_.TakeSurvey(retired_++, survey.end);
  }
  [[nodiscard]] bool Failed() const override { return false; }

 private:
  TPartPlan& plan_;
  std::size_t retired_ = 0;
};

void Survey(const TPartsPlan& parts, const TQuirn& settings, std::size_t jobs, TPartPlan& plan) {
  TSurveyWriter writer(plan);
  TOrderedPool pool(PoolLimits(jobs), writer);
  std::size_t next = 0;
  pool.Run([&]() -> std::unique_ptr<TOrderedPool::TJob> {
    if (next == plan.PartCount()) return nullptr;
    auto q = std::make_unique<TQuirn>();
    CopySettings(settings, *q);
    q->Filename = parts.inputName;
    plan.PrepareSurvey(*q, next++, parts.file.Descriptor());
    return std::make_unique<TSurveyJob>(std::move(q));
  });
}

// --- The scan: each part from where the plan says, again while it says so, its output in order ---

// The storage of the parts' output chunks, shared by the workers: a chunk written out comes back here
// for the next part, so that the memory used is what the output in flight takes at its most, rather than
// each thread's most in a heap of its own.
class TChunkShelf {
 public:
  static TChunkShelf& Shared() {
    static TChunkShelf shelf;
    return shelf;
  }
  // Storage of `room` bytes; a shelved one when there is one of that size.
  std::unique_ptr<char[]> Take(std::size_t room) {
    {
      std::lock_guard lock(mutex_);
      if (room_ == 0) room_ = room;
      if (room == room_ && !free_.empty()) {
        std::unique_ptr<char[]> chunk = std::move(free_.back());
        free_.pop_back();
        return chunk;
      }
    }
    return std::make_unique_for_overwrite<char[]>(room);
  }
  // The storage of `size`-byte chunk `chunk` for the pool, which gives it back here once written.
  TOrderedPool::TOwnedBytes Lend(std::unique_ptr<char[]> chunk, std::size_t room) {
    std::lock_guard lock(mutex_);
    if (room_ == 0) room_ = room;
    return {chunk.release(), room == room_ ? &Shelve : &Free};
  }

 private:
  static void Shelve(char* chunk) {
    TChunkShelf& shelf = Shared();
    std::lock_guard lock(shelf.mutex_);
    shelf.free_.emplace_back(chunk);
  }
  static void Free(char* chunk) { delete[] chunk; }

  std::mutex mutex_;
  std::size_t room_ = 0;  // the one size of storage shelved
  std::vector<std::unique_ptr<char[]>> free_;
};

// A part's output for one stream, kept until the plan accepts the part, in chunks of about
// kPartOutputChunk that go to the pool whole; as an OutputSink it takes the lines that the component joins,
// each after the prefix when there is one.
class TKeptOutput final : public TOutputSink {
 public:
  TKeptOutput(TOrderedPool::TSink& pool, bool crLf, std::string_view prefix, TQuirn& q)
      : pool_(pool), crLf_(crLf), prefix_(prefix), q_(q) {
    TakeShelvedChunk();
  }

  char* Reserve(std::size_t length) override {
    if (prefix_.empty()) return buffer_.Reserve(length);
    if (lines_.size() < length) lines_.resize(length);
    return lines_.data();
  }
  void Commit(const char* end) override {
    if (prefix_.empty())
      buffer_.Commit(end);
    else
      PutPrefixed({lines_.data(), static_cast<std::size_t>(end - lines_.data())});
    Committed();
  }
  [[nodiscard]] bool EndsLinesWithCrLf() const noexcept override { return crLf_; }
  TOutputBuffer& Buffer() noexcept { return buffer_; }

  // After lines are put in Buffer: a full chunk is set aside, and the scan ends when the pool stops,
  // since nobody takes its output.
  void Committed() {
    if (buffer_.View().size() >= kPartOutputChunk) {
      KeepChunk();
      TakeShelvedChunk();
    }
    if (pool_.Stopped()) q_.Action = 2;
  }
  // Hands the kept output to the pool without a copy.
  void HandTo(int stream) {
    KeepChunk();
    for (auto& [bytes, size] : chunks_)
      pool_.HandOver(stream, std::move(bytes), size);
    chunks_.clear();
  }

 private:
  void TakeShelvedChunk() {
    const std::size_t room = buffer_.BlockSize();
    buffer_.Adopt(TChunkShelf::Shared().Take(room), room);
  }
  void KeepChunk() {
    const std::size_t size = buffer_.View().size();
    if (size == 0) return;
    const std::size_t room = buffer_.Capacity();
    chunks_.emplace_back(TChunkShelf::Shared().Lend(buffer_.Release(), room), size);
  }
  void PutPrefixed(std::string_view lines) {
    while (!lines.empty()) {
      const std::size_t length = lines.find('\n') + 1;  // every committed line ends with LF
      buffer_.Append(prefix_);
      buffer_.Append(lines.substr(0, length));
      lines.remove_prefix(length);
    }
  }

  TOrderedPool::TSink& pool_;
  const bool crLf_;
  const std::string_view prefix_;
  TQuirn& q_;
  TOutputBuffer buffer_{-1, kPartOutputChunk};
  std::vector<std::pair<TOrderedPool::TOwnedBytes, std::size_t>> chunks_;
  std::string lines_;  // the lines committed, before their prefixes
};

struct TPassPlan {
  const TPartsPlan& parts;
  const TQuirn& settings;
  const TPartedOutput& output;
  TSharedPlan& plan;
  bool writesFile = false;
};

// One scan of a part, with the output it would give.
class TPartScan {
 public:
  TPartScan(const TPassPlan& pass, std::size_t index, const TPartPlan::TPartStart& start,
            TOrderedPool::TSink& sink) {
    const TPartedOutput& output = pass.output;
    CopySettings(pass.settings, q_);
    q_.Action = output.matching ? 3 : 1;
    q_.Filename = pass.parts.inputName;
    q_.ScanPart = pass.plan.ScanPartOf(index, start);
    q_.InputDescriptor = pass.parts.file.Descriptor();
    if (output.printLines) {
      lines_.emplace(sink, false, output.linePrefix, q_);
      q_.OutputSink = &*lines_;
    } else if (pass.writesFile) {
      lines_.emplace(sink, true, std::string_view(), q_);
      q_.OutputSink = &*lines_;
    }
    if (output.json) {
      json_.emplace(sink, false, std::string_view(), q_);
      q_.OnPatternMatched = [this] { ++lineMatches_; };
      q_.OnScan = [this, &output] {
        AppendJsonLine(json_->Buffer(), q_, output.matching ? std::optional(lineMatches_) : std::nullopt,
                       output.jsonMember);
        lineMatches_ = 0;
        json_->Committed();
      };
    }
    end = TPartPlan::Run(q_);
  }

  void HandOutput() {
    if (lines_) lines_->HandTo(lines_->EndsLinesWithCrLf() ? kOutputFile : kStandardOutput);
    if (json_) json_->HandTo(kStandardOutput);
  }

  TPartPlan::TPartEnd end;

 private:
  TQuirn q_;
  std::optional<TKeptOutput> lines_;
  std::optional<TKeptOutput> json_;
  std::uint64_t lineMatches_ = 0;
};

// Scans its part as often as the plan asks, then hands the output of the scan it accepted. Every scan's
// end goes to the plan, a failed one too, so that the parts after it always learn their verdict.
class TPartJob final : public TOrderedPool::TJob {
 public:
  TPartJob(const TPassPlan& pass, std::size_t index) : pass_(pass), index_(index) {}

  void Run(TOrderedPool::TSink& sink) noexcept override {
    std::unique_ptr<TPartScan> scan;
    for (;;) {
      const TVerdict verdict = pass_.plan.AwaitVerdict(index_);
      if (verdict == TVerdict::Ended) return;
      if (verdict == TVerdict::Accepted) {
        accepted = true;
        end = scan ? scan->end : UnexpectedEnd();
        if (scan) scan->HandOutput();
        scan.reset();  // its component, before the job is retired
        return;
      }
      start = pass_.plan.StartOf(index_);
      TPartPlan::TPartEnd scanEnd;
      try {
        scan.reset();
        scan = std::make_unique<TPartScan>(pass_, index_, start, sink);
        scanEnd = scan->end;
        unexpected = nullptr;
      } catch (...) {
        scan.reset();
        scanEnd = UnexpectedEnd();
        unexpected = std::current_exception();
      }
      pass_.plan.Take(index_, start, scanEnd);
    }
  }

  bool accepted = false;  // the text reached the part, and its output is written
  TPartPlan::TPartStart start;
  TPartPlan::TPartEnd end;
  std::exception_ptr unexpected;

 private:
  const TPassPlan& pass_;
  const std::size_t index_;
};

// Writes the accepted parts' output in order and shows the progress.
class TPartWriter final : public TOrderedPool::TWriter {
 public:
  TPartWriter(const TPassPlan& pass, TOutputBuffer* file) : pass_(pass), file_(file) {}

  void Write(int stream, std::string_view bytes) override {
    (stream == kOutputFile ? *file_ : pass_.output.out).Put(bytes);
  }

  void Retire(TOrderedPool::TJob& job) override {
    auto& part = static_cast<TPartJob&>(job);
    if (!part.accepted) return;
    if (part.unexpected != nullptr && unexpected_ == nullptr) unexpected_ = part.unexpected;
    bytesRead_ += part.end.BytesRead - part.start.BytesReadBefore;
    const std::int64_t size = pass_.parts.size;
    if (pass_.output.progress != nullptr && size > 0)
      pass_.output.progress->Set(static_cast<std::int32_t>(bytesRead_ * 100 / size));
  }

  [[nodiscard]] bool Failed() const override {
    return pass_.output.out.Failed() || (file_ != nullptr && file_->Failed());
  }
  [[nodiscard]] std::exception_ptr Unexpected() const noexcept { return unexpected_; }

 private:
  const TPassPlan& pass_;
  TOutputBuffer* file_;
  std::int64_t bytesRead_ = 0;
  std::exception_ptr unexpected_;
};

}  // namespace

TInputFile& TInputFile::operator=(TInputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) system::Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// A descriptor only read: its close has nothing left to fail.
TInputFile::~TInputFile() {
  if (fd_ >= 0) system::Close(fd_);
}

std::optional<TPartsPlan> PlanParts(const std::string& inputName, std::int64_t origin, std::size_t jobs,
                                    bool counting) {
  if (jobs <= 1) return std::nullopt;
  struct stat status {};
  if (::stat(inputName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const std::int64_t setting = PartSizeSetting();
  const std::int64_t size = static_cast<std::int64_t>(status.st_size) - origin;
  // A count holds no output: its parts are as large as keeps every worker busy to the end, since each
  // costs a component.
  const auto countPart = std::max(kPartSize, size / static_cast<std::int64_t>(kCountPartsPerWorker * jobs));
  const std::int64_t partSize = setting != 0 ? setting : counting ? countPart : kPartSize;
  if (size <= (setting != 0 ? setting : kSmallestCut)) return std::nullopt;
  // Opened once, here, without waiting on a FIFO put in the file's place since: every part reads this
  // file, whatever happens to the name during the scan.
  TInputFile file(system::Open(inputName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Descriptor() < 0 || ::fstat(file.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  std::optional<std::vector<TPartPlan::TPart>> parts =
      TPartPlan::CutAtLineEnds(file.Descriptor(), origin, size, partSize);
  if (!parts || parts->size() < 2) return std::nullopt;
  return TPartsPlan{inputName, std::move(file), origin, size, std::move(*parts)};
}

// Without a survey (no line numbers or percentages shown, no line range) each part starts as a fresh
// text, and only its quote state, which the plan predicts from the parts before it, reaches across the
// cuts.
TPartedResult ScanInParts(const TPartsPlan& parts, const TQuirn& settings, const TPartedOutput& output,
                          TOutputBuffer* file) {
  TPartPlan plan(TPartPlan::TSettings::Of(settings, output.json), parts.origin, parts.size, parts.parts);
  if (plan.NeedsSurvey()) Survey(parts, settings, output.jobs, plan);
  TSharedPlan shared(std::move(plan));
  const TPassPlan pass{parts, settings, output, shared, file != nullptr};
  TPartWriter writer(pass, file);
  {
    TOrderedPool pool(PoolLimits(output.jobs), writer);
    std::size_t next = 0;
    pool.Run([&]() -> std::unique_ptr<TOrderedPool::TJob> {
      if (next == parts.parts.size() || shared.Finished()) return nullptr;
      return std::make_unique<TPartJob>(pass, next++);
    });
  }
  if (writer.Unexpected() != nullptr) std::rethrow_exception(writer.Unexpected());
  const TPartPlan& joined = shared.Plan();
  TPartedResult result{0, {}, joined.TokensScanned(), joined.TokensMatched()};
  if (const TPartPlan::TPartFailure* failure = joined.Failure()) {
    if (failure->Threw()) failure->Throw();
    result.errnum = failure->Errnum;
    result.errtext = failure->Errtext;
  }
  return result;
}

}  // namespace quirn::cli
