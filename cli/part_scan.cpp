// ScanInParts: the two passes over the parts of a file, each a run of the ordered pool, and the writer of
// the second pass's output.
#include "cli/part_scan.h"

#include <fcntl.h>
#include <malloc.h>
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

std::int64_t PartSizeSetting() {
  const char* setting = std::getenv("QUIRN_PART_SIZE");
  if (setting == nullptr || *setting == '\0') return 0;
  return std::max<std::int64_t>(std::atoll(setting), 1);
}

// Where a part begins: the state that the text before it leaves.
struct TPartStart {
  std::int32_t linesBefore = 0;
  std::int64_t bytesBefore = 0;
  bool inQuote = false;
};

// A scan's failure, as the component reports it or as it leaves Execute.
struct TFailure {
  std::int16_t errnum = 0;
  std::string errtext;
  std::exception_ptr thrown;
  [[nodiscard]] bool Happened() const noexcept { return errnum != 0 || thrown != nullptr; }
};

// Runs the component's scan of one part, noting its failure.
void ExecuteNoting(TQuirn& q, TFailure& failure) noexcept {
  q.OnError = [&failure](std::int16_t number, ShortString text) {
    failure.errnum = number;
    failure.errtext = text.str();
  };
  try {
    q.Execute();
  } catch (...) {
    failure.thrown = std::current_exception();
  }
}

// A component that scans one part of the plan's file from `start`.
void PreparePart(const TPartsPlan& plan, std::size_t index, const TPartStart& start, TQuirn& q) {
  q.Filename = plan.inputName;
  q.ScanPart = TQuirn::TScanPart{plan.origin,       plan.parts[index].begin, plan.parts[index].end, plan.size,
                                 start.linesBefore, start.bytesBefore,       start.inQuote};
}

// --- The first pass: each part from a fresh start, all at once ---

struct TSummary {
  TQuirn::TScanPartEnd end;
  TFailure failure;
};

class TSummaryJob final : public TOrderedPool::TJob {
 public:
  TSummaryJob(const TPartsPlan& plan, const TQuirn& settings, std::size_t index)
      : plan_(plan), settings_(settings), index_(index) {}

  void Run(TOrderedPool::TSink& /*sink*/) noexcept override {
    try {
      TQuirn q;
      CopySettings(settings_, q);
      q.StartLine = q.EndLine = 0;
      q.Action = 1;
      PreparePart(plan_, index_, {}, q);
      ExecuteNoting(q, summary.failure);
      summary.end = q.ScanPartEnd();
    } catch (...) {
      summary.failure.thrown = std::current_exception();
    }
  }

  TSummary summary;

 private:
  const TPartsPlan& plan_;
  const TQuirn& settings_;
  const std::size_t index_;
};

class TSummaryWriter final : public TOrderedPool::TWriter {
 public:
  explicit TSummaryWriter(std::vector<TSummary>& summaries) : summaries_(summaries) {}
  void Write(int /*stream*/, std::string_view /*bytes*/) override {}
  void Retire(TOrderedPool::TJob& job) override {
    summaries_.push_back(std::move(static_cast<TSummaryJob&>(job).summary));
  }
  [[nodiscard]] bool Failed() const override { return false; }

 private:
  std::vector<TSummary>& summaries_;
};

TOrderedPool::TLimits PoolLimits(std::size_t jobs) {
  return {jobs, jobs + jobs / 2 + 2, std::size_t{64} << 20};
}

std::vector<TSummary> Summarize(const TPartsPlan& plan, const TQuirn& settings, std::size_t jobs) {
  std::vector<TSummary> summaries;
  summaries.reserve(plan.parts.size());
  TSummaryWriter writer(summaries);
  TOrderedPool pool(PoolLimits(jobs), writer);
  std::size_t next = 0;
  pool.Run([&]() -> std::unique_ptr<TOrderedPool::TJob> {
    if (next == plan.parts.size()) return nullptr;
    return std::make_unique<TSummaryJob>(plan, settings, next++);
  });
  return summaries;
}

// --- Between the passes: where each part begins, and which parts the text reaches ---

// The part holding line `line`, counting from 1, or the number of parts when the text has fewer lines.
std::size_t PartOfLine(const std::vector<TPartStart>& starts, const std::vector<TSummary>& summaries,
                       std::int64_t line) {
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (starts[i].linesBefore + std::int64_t{summaries[i].end.LineNumber} >= line) return i;
  return starts.size();
}

// The starts of the parts that the text reaches, from the first pass. The quote state is the one to
// expect: no line before StartLine changes it, and from the part that holds StartLine on each part leaves
// the state it found, flipped when it holds an odd number of quote characters. (The part holding
// StartLine counts its lines before it too; the second pass finds out and scans the next part again.)
std::vector<TPartStart> Reach(const TQuirn& settings, const std::vector<TSummary>& summaries) {
  const std::int32_t startLine = std::max(settings.StartLine, 1);
  const std::int32_t endLine = settings.EndLine != 0 ? std::max(settings.EndLine, startLine) : 0;
  std::vector<TPartStart> starts;
  // The text ends in the first part that fails, or that ends before its end (a Ctrl-Z, a shorter file).
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    TPartStart start;
    if (i > 0) {
      start.linesBefore = starts[i - 1].linesBefore + summaries[i - 1].end.LineNumber;
      start.bytesBefore = starts[i - 1].bytesBefore + summaries[i - 1].end.BytesRead;
    }
    starts.push_back(start);
    if (summaries[i].failure.Happened() || !summaries[i].end.ReachedEnd) break;
  }
  // Line EndLine + 1 is read, and ends the scan.
  if (endLine != 0) starts.resize(std::min(starts.size(), PartOfLine(starts, summaries, endLine + 1) + 1));
  const std::size_t first = PartOfLine(starts, summaries, startLine);
  for (std::size_t i = first + 1; i < starts.size(); ++i)
    starts[i].inQuote = starts[i - 1].inQuote != summaries[i - 1].end.InQuote;
  return starts;
}

// --- The second pass: each part from where the text before it leaves, its output in order ---

// The quote state in which each part of the second pass begins: the one that the part before it left,
// known once that part is done. A part scanned from another state is scanned again.
class TQuoteChain {
 public:
  explicit TQuoteChain(std::size_t parts) : ends_(parts, kPending) {}

  // The state that part `index` begins in, once the part before it is done; null when the text ended
  // before it (a failure, or the end of the text in an earlier part).
  std::optional<bool> StartOf(std::size_t index) {
    if (index == 0) return false;
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return ends_[index - 1] != kPending; });
    if (ends_[index - 1] == kEnded) return std::nullopt;
    return ends_[index - 1] == kInQuote;
  }
  // Part `index` is done: null when the text ends in it.
  void Publish(std::size_t index, std::optional<bool> inQuote) {
    {
      std::lock_guard lock(mutex_);
      ends_[index] = !inQuote ? kEnded : *inQuote ? kInQuote : kOutside;
    }
    done_.notify_all();
  }

 private:
  enum TEnd : unsigned char { kPending, kOutside, kInQuote, kEnded };
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<TEnd> ends_;
};

// Publishes that the text ends in the part, unless the part has published where it ends: every path out
// of a part's job, an exception too, lets the parts after it go on.
class TPublishOnLeaving {
 public:
  TPublishOnLeaving(TQuoteChain& chain, std::size_t index) : chain_(chain), index_(index) {}
  ~TPublishOnLeaving() {
    if (!published_) chain_.Publish(index_, std::nullopt);
  }
  TPublishOnLeaving(const TPublishOnLeaving&) = delete;
  TPublishOnLeaving& operator=(const TPublishOnLeaving&) = delete;
  void Publish(std::optional<bool> inQuote) {
    chain_.Publish(index_, inQuote);
    published_ = true;
  }

 private:
  TQuoteChain& chain_;
  const std::size_t index_;
  bool published_ = false;
};

// A part's output for one stream, kept until the part is known to have begun in the right state; as an
// OutputSink it takes the lines that the component joins.
class TKeptOutput final : public TOutputSink {
 public:
  TKeptOutput(TOrderedPool::TSink& pool, bool crLf, TQuirn& q) : pool_(pool), crLf_(crLf), q_(q) {}

  char* Reserve(std::size_t length) override { return buffer_.Reserve(length); }
  void Commit(const char* end) override {
    buffer_.Commit(end);
    StopWithThePool();
  }
  [[nodiscard]] bool EndsLinesWithCrLf() const noexcept override { return crLf_; }
  TOutputBuffer& Buffer() noexcept { return buffer_; }

  // Ends the scan when the pool stops: nobody takes its output.
  void StopWithThePool() {
    if (pool_.Stopped()) q_.Action = 2;
  }
  void HandTo(int stream) {
    if (!buffer_.View().empty()) pool_.Hand(stream, buffer_.View());
  }

 private:
  TOrderedPool::TSink& pool_;
  const bool crLf_;
  TQuirn& q_;
  TOutputBuffer buffer_{-1, kPartOutputChunk};
};

struct TPassPlan {
  const TPartsPlan& plan;
  const TQuirn& settings;
  const TPartedOutput& output;
  std::vector<TPartStart> starts;          // one for each part the scan may reach
  const std::vector<TSummary>* summaries;  // of the first pass, when it ran
  bool writesFile = false;
};

// One part's scan in the second pass, and what it leaves.
class TPartScan {
 public:
  TPartScan(const TPassPlan& pass, std::size_t index, const TPartStart& start, TOrderedPool::TSink& sink) {
    const TPartedOutput& output = pass.output;
    CopySettings(pass.settings, q_);
    q_.Action = output.matching ? 3 : 1;
    PreparePart(pass.plan, index, start, q_);
    if (output.printLines || pass.writesFile) {
      lines_.emplace(sink, pass.writesFile, q_);
      q_.OutputSink = &*lines_;
    }
    if (output.json) {
      json_.emplace(sink, false, q_);
      q_.OnPatternMatched = [this] { ++lineMatches_; };
      q_.OnScan = [this, &output] {
        AppendJsonLine(json_->Buffer(), q_, output.matching ? std::optional(lineMatches_) : std::nullopt);
        lineMatches_ = 0;
        json_->StopWithThePool();
      };
    }
    ExecuteNoting(q_, failure);
    end = q_.ScanPartEnd();
  }

  // Whether the text goes on after the part.
  [[nodiscard]] bool TextGoesOn() const noexcept { return !failure.Happened() && end.ReachedEnd; }
  [[nodiscard]] std::uint64_t Tokens() const noexcept { return q_.TokensScanned(); }
  [[nodiscard]] std::uint64_t Matches() const noexcept { return q_.TokensMatched(); }

  void HandOutput() {
    if (lines_) lines_->HandTo(lines_->EndsLinesWithCrLf() ? kOutputFile : kStandardOutput);
    if (json_) json_->HandTo(kStandardOutput);
  }

  TQuirn::TScanPartEnd end;
  TFailure failure;

 private:
  TQuirn q_;
  std::optional<TKeptOutput> lines_;
  std::optional<TKeptOutput> json_;
  std::uint64_t lineMatches_ = 0;
};

class TPartJob final : public TOrderedPool::TJob {
 public:
  TPartJob(const TPassPlan& pass, TQuoteChain& chain, std::size_t index)
      : start(pass.starts[index]), pass_(pass), chain_(chain), index_(index) {}

  void Run(TOrderedPool::TSink& sink) noexcept override {
    TPublishOnLeaving leaving(chain_, index_);
    try {
      auto scan = std::make_unique<TPartScan>(pass_, index_, start, sink);
      const std::optional<bool> actual = chain_.StartOf(index_);
      if (!actual) return;  // the text ended before this part
      if (*actual != start.inQuote) {
        start.inQuote = *actual;
        scan = std::make_unique<TPartScan>(pass_, index_, start, sink);
      }
      leaving.Publish(scan->TextGoesOn() ? std::optional(scan->end.InQuote) : std::nullopt);
      scan->HandOutput();
      end = scan->end;
      failure = scan->failure;
      tokens = scan->Tokens();
      matches = scan->Matches();
      reached = true;
    } catch (...) {
      failure.thrown = std::current_exception();
      reached = true;
    }
  }

  TPartStart start;
  bool reached = false;  // the text reached the part
  TQuirn::TScanPartEnd end;
  std::uint64_t tokens = 0;
  std::uint64_t matches = 0;
  TFailure failure;

 private:
  const TPassPlan& pass_;
  TQuoteChain& chain_;
  const std::size_t index_;
};

// Writes the parts' output in order, totals their counts and keeps the first failure, after which
// nothing more is written: the text ends there.
class TPartWriter final : public TOrderedPool::TWriter {
 public:
  TPartWriter(const TPassPlan& pass, TOutputBuffer* file) : pass_(pass), file_(file) {}

  void Write(int stream, std::string_view bytes) override {
    (stream == kOutputFile ? *file_ : pass_.output.out).Put(bytes);
  }

  void Retire(TOrderedPool::TJob& job) override {
    auto& part = static_cast<TPartJob&>(job);
    const std::size_t index = retired_++;
    if (!part.reached) {
      ended_ = true;
      return;
    }
    tokens_ += part.tokens;
    matches_ += part.matches;
    bytesRead_ += part.end.BytesRead - part.start.bytesBefore;
    if (pass_.plan.size > 0)
      pass_.output.progress.Set(static_cast<std::int32_t>(bytesRead_ * 100 / pass_.plan.size));
    if (part.failure.Happened()) {
      failure_ = std::move(part.failure);
      return;
    }
    // A failure of the first pass that the second did not meet still ends the text where the first pass
    // met it, unless the scan had ended there anyway (at EndLine).
    if (pass_.summaries != nullptr) {
      const TSummary& summary = (*pass_.summaries)[index];
      if (summary.failure.Happened() && part.end.ReachedEnd) failure_ = summary.failure;
    }
    // The text ends here: at a Ctrl-Z, EndLine, or the end of the file, which may have shrunk.
    if (!part.end.ReachedEnd) ended_ = true;
  }

  // Also true once the text has ended, so that the pool stops before any later part's output.
  [[nodiscard]] bool Failed() const override {
    return ended_ || failure_.Happened() || pass_.output.out.Failed() ||
           (file_ != nullptr && file_->Failed());
  }

  [[nodiscard]] TFailure& Failure() noexcept { return failure_; }
  [[nodiscard]] std::uint64_t Tokens() const noexcept { return tokens_; }
  [[nodiscard]] std::uint64_t Matches() const noexcept { return matches_; }

 private:
  const TPassPlan& pass_;
  TOutputBuffer* file_;
  std::size_t retired_ = 0;
  bool ended_ = false;
  std::int64_t bytesRead_ = 0;
  std::uint64_t tokens_ = 0;
  std::uint64_t matches_ = 0;
  TFailure failure_;
};

// Each part's output takes a few megabytes, freed once written: kept in the heap for the next part, rather
// than mapped and unmapped each time, they cost no page faults after the first parts.
void KeepFreedBuffers() noexcept {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

}  // namespace

std::optional<TPartsPlan> PlanParts(const std::string& inputName, std::int64_t origin, std::size_t jobs,
                                    bool counting) {
  if (jobs <= 1) return std::nullopt;
  struct stat status {};
  if (::stat(inputName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const std::int64_t setting = PartSizeSetting();
  const std::int64_t size = static_cast<std::int64_t>(status.st_size) - origin;
  // A count holds no output: its parts are as large as keeps every worker busy to the end, since each
  // costs a component and an open of the file.
  const auto countPart = std::max(kPartSize, size / static_cast<std::int64_t>(kCountPartsPerWorker * jobs));
  const std::int64_t partSize = setting != 0 ? setting : counting ? countPart : kPartSize;
  if (size <= (setting != 0 ? setting : kSmallestCut)) return std::nullopt;
  std::optional<std::vector<TFilePart>> parts = CutAtLineEnds(inputName, origin, size, partSize);
  if (!parts || parts->size() < 2) return std::nullopt;
  return TPartsPlan{inputName, origin, size, std::move(*parts)};
}

// The first pass is needed where the output shows line numbers or percentages, or a line range applies;
// elsewhere each part starts as a fresh text, and only its quote state, which the second pass learns in
// order, reaches across the cuts.
TPartedResult ScanInParts(const TPartsPlan& plan, const TQuirn& settings, const TPartedOutput& output) {
  KeepFreedBuffers();
  const bool needsLines = output.json || settings.StartLine > 1 || settings.EndLine != 0;
  std::vector<TSummary> summaries;
  if (needsLines) summaries = Summarize(plan, settings, output.jobs);
  TPassPlan pass{plan, settings, output, {}, needsLines ? &summaries : nullptr, output.file != nullptr};
  pass.starts = needsLines ? Reach(settings, summaries) : std::vector<TPartStart>(plan.parts.size());
  TQuoteChain chain(pass.starts.size());
  TPartWriter writer(pass, output.file);
  {
    TOrderedPool pool(PoolLimits(output.jobs), writer);
    std::size_t next = 0;
    pool.Run([&]() -> std::unique_ptr<TOrderedPool::TJob> {
      if (next == pass.starts.size()) return nullptr;
      return std::make_unique<TPartJob>(pass, chain, next++);
    });
  }
  TFailure& failure = writer.Failure();
  if (failure.thrown != nullptr) std::rethrow_exception(failure.thrown);
  return {failure.errnum, failure.errtext, writer.Tokens(), writer.Matches()};
}

}  // namespace quirn::cli
