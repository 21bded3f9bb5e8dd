// ScanInParts: the two passes over the parts of a file, each a run of the ordered pool, and the writer of
// the second pass's output.
#include "cli/part_scan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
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
constexpr std::size_t kHandOver = 256 * 1024;  // a part passes its output on in pieces of about this size
constexpr std::size_t kFileChunk = std::size_t{1} << 20;
enum TStream : int { kStandardOutput = 0, kOutputFile = 1 };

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
  std::uint64_t tokens = 0;
  std::uint64_t matches = 0;
  TFailure failure;
};

class TSummaryJob final : public TOrderedPool::TJob {
 public:
  TSummaryJob(const TPartsPlan& plan, const TQuirn& settings, std::size_t index, bool matching)
      : plan_(plan), settings_(settings), index_(index), matching_(matching) {}

  void Run(TOrderedPool::TSink& /*sink*/) noexcept override {
    try {
      TQuirn q;
      CopySettings(settings_, q);
      q.StartLine = q.EndLine = 0;
      q.Action = matching_ ? 3 : 1;
      PreparePart(plan_, index_, {}, q);
      ExecuteNoting(q, summary.failure);
      summary.end = q.ScanPartEnd();
      summary.tokens = q.TokensScanned();
      summary.matches = q.TokensMatched();
    } catch (...) {
      summary.failure.thrown = std::current_exception();
    }
  }

  TSummary summary;

 private:
  const TPartsPlan& plan_;
  const TQuirn& settings_;
  const std::size_t index_;
  const bool matching_;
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

std::vector<TSummary> Summarize(const TPartsPlan& plan, const TQuirn& settings, bool matching,
                                std::size_t jobs) {
  std::vector<TSummary> summaries;
  summaries.reserve(plan.parts.size());
  TSummaryWriter writer(summaries);
  TOrderedPool pool(PoolLimits(jobs), writer);
  std::size_t next = 0;
  pool.Run([&]() -> std::unique_ptr<TOrderedPool::TJob> {
    if (next == plan.parts.size()) return nullptr;
    return std::make_unique<TSummaryJob>(plan, settings, next++, matching);
  });
  return summaries;
}

// --- Between the passes: where each part begins, and which parts the text reaches ---

struct TPartsReached {
  std::vector<TPartStart> starts;  // of the parts the scan reaches, in order
  // The first pass's counts hold for these parts: they begin outside a quoted run and lie within the
  // range of lines.
  std::vector<bool> countsHold;
};

// The part holding line `line`, counting from 1, or the number of parts when the text has fewer lines.
std::size_t PartOfLine(const std::vector<TPartStart>& starts, const std::vector<TSummary>& summaries,
                       std::int64_t line) {
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (starts[i].linesBefore + std::int64_t{summaries[i].end.LineNumber} >= line) return i;
  return starts.size();
}

// The quote state that the scanned lines of part `index` leave, from a start outside a run, when the part
// holds StartLine: its lines before it are only read.
bool QuoteStateAfterStartLine(const TPartsPlan& plan, const TQuirn& settings, std::size_t index,
                              const TPartStart& start) {
  TQuirn q;
  CopySettings(settings, q);
  q.EndLine = 0;
  q.Action = 1;
  PreparePart(plan, index, start, q);
  TFailure ignored;  // the second pass meets it again
  ExecuteNoting(q, ignored);
  return q.ScanPartEnd().InQuote;
}

TPartsReached Reach(const TPartsPlan& plan, const TQuirn& settings, const std::vector<TSummary>& summaries) {
  const std::int32_t startLine = std::max(settings.StartLine, 1);
  const std::int32_t endLine = settings.EndLine != 0 ? std::max(settings.EndLine, startLine) : 0;
  TPartsReached reached;
  std::vector<TPartStart>& starts = reached.starts;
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
  // No line before StartLine changes the quote state; from the part that holds it on, each part leaves the
  // state it found, flipped when it holds an odd number of quote characters.
  const std::size_t first = PartOfLine(starts, summaries, startLine);
  for (std::size_t i = first + 1; i < starts.size(); ++i) {
    const bool flips = i - 1 == first && startLine > starts[first].linesBefore + 1
                           ? QuoteStateAfterStartLine(plan, settings, first, starts[first])
                           : summaries[i - 1].end.InQuote;
    starts[i].inQuote = starts[i - 1].inQuote != flips;
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const bool inRange = startLine <= starts[i].linesBefore + 1 &&
                         (endLine == 0 || starts[i].linesBefore + summaries[i].end.LineNumber <= endLine);
    reached.countsHold.push_back(!starts[i].inQuote && inRange && !summaries[i].failure.Happened());
  }
  return reached;
}

// --- The second pass: each part from where the text before it leaves, its output in order ---

// A part's output for one stream, handed to the pool in pieces; as an OutputSink it takes the lines that
// the component joins.
class THandingSink final : public TOutputSink {
 public:
  THandingSink(TOrderedPool::TSink& pool, int stream, bool crLf, TQuirn& q)
      : pool_(pool), stream_(stream), crLf_(crLf), q_(q) {}

  char* Reserve(std::size_t length) override { return buffer_.Reserve(length); }
  void Commit(const char* end) override {
    buffer_.Commit(end);
    HandOn(kHandOver);
  }
  [[nodiscard]] bool EndsLinesWithCrLf() const noexcept override { return crLf_; }
  TOutputBuffer& Buffer() noexcept { return buffer_; }

  // Passes the output on once it holds `least` bytes; ends the scan when the pool stops.
  void HandOn(std::size_t least) {
    if (buffer_.View().size() >= least && !buffer_.View().empty()) {
      pool_.Hand(stream_, buffer_.View());
      buffer_.Clear();
    }
    if (pool_.Stopped()) q_.Action = 2;
  }

 private:
  TOrderedPool::TSink& pool_;
  const int stream_;
  const bool crLf_;
  TQuirn& q_;
  TOutputBuffer buffer_{-1, kHandOver};
};

struct TPassPlan {
  const TPartsPlan& plan;
  const TQuirn& settings;
  const TPartedOutput& output;
  const TPartsReached& reached;
  const std::vector<TSummary>& summaries;
  bool writesFile = false;
};

class TPartJob final : public TOrderedPool::TJob {
 public:
  TPartJob(const TPassPlan& pass, std::size_t index) : pass_(pass), index_(index) {}

  void Run(TOrderedPool::TSink& sink) noexcept override {
    const TSummary& summary = pass_.summaries[index_];
    if (pass_.output.count && pass_.reached.countsHold[index_]) {
      end = summary.end;
      tokens = summary.tokens;
      matches = summary.matches;
      return;
    }
    try {
      Scan(sink);
    } catch (...) {
      failure.thrown = std::current_exception();
    }
  }

  TQuirn::TScanPartEnd end;
  std::uint64_t tokens = 0;
  std::uint64_t matches = 0;
  TFailure failure;

 private:
  void Scan(TOrderedPool::TSink& sink) {
    const TPartedOutput& output = pass_.output;
    TQuirn q;
    CopySettings(pass_.settings, q);
    q.Action = output.matching ? 3 : 1;
    PreparePart(pass_.plan, index_, pass_.reached.starts[index_], q);
    std::optional<THandingSink> lines;
    if (output.printLines) lines.emplace(sink, kStandardOutput, false, q);
    if (pass_.writesFile) lines.emplace(sink, kOutputFile, true, q);
    if (lines) q.OutputSink = &*lines;
    std::optional<THandingSink> json;
    std::uint64_t lineMatches = 0;
    if (output.json) {
      json.emplace(sink, kStandardOutput, false, q);
      q.OnPatternMatched = [&lineMatches] { ++lineMatches; };
      q.OnScan = [&] {
        AppendJsonLine(json->Buffer(), q, output.matching ? std::optional(lineMatches) : std::nullopt);
        lineMatches = 0;
        json->HandOn(kHandOver);
      };
    }
    ExecuteNoting(q, failure);
    if (lines) lines->HandOn(1);
    if (json) json->HandOn(1);
    end = q.ScanPartEnd();
    tokens = q.TokensScanned();
    matches = q.TokensMatched();
  }

  const TPassPlan& pass_;
  const std::size_t index_;
};

// Writes the parts' output in order, totals their counts and keeps the first failure, after which
// nothing more is written: the text ends there.
class TPartWriter final : public TOrderedPool::TWriter {
 public:
  TPartWriter(const TPassPlan& pass, TOutputBuffer* file) : pass_(pass), file_(file) {}

  void Write(int stream, std::string_view bytes) override {
    TOutputBuffer& to = stream == kOutputFile ? *file_ : pass_.output.out;
    to.Append(bytes);
    to.FlushIfFull();
  }

  void Retire(TOrderedPool::TJob& job) override {
    auto& part = static_cast<TPartJob&>(job);
    const std::size_t index = retired_++;
    tokens_ += part.tokens;
    matches_ += part.matches;
    if (pass_.plan.size > 0)
      pass_.output.progress.Set(static_cast<std::int32_t>(part.end.BytesRead * 100 / pass_.plan.size));
    if (part.failure.Happened()) {
      failure_ = std::move(part.failure);
      return;
    }
    // A failure of the first pass that the second did not meet still ends the text where the first pass
    // met it, unless the scan had ended there anyway (at EndLine).
    const TSummary& summary = pass_.summaries[index];
    if (summary.failure.Happened() && part.end.ReachedEnd) failure_ = summary.failure;
    // A part that ends the text before its end (the file has shrunk since the first pass) ends it.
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
  std::uint64_t tokens_ = 0;
  std::uint64_t matches_ = 0;
  TFailure failure_;
};

// The output file as the component's scan makes it: created, or emptied, unless it exists and may not
// be replaced; its failures are those of the component's writer.
class TPartedOutputFile {
 public:
  explicit TPartedOutputFile(const TQuirn& settings) {
    if (settings.OutputFile.empty()) return;
    name_ = settings.OutputName();
    if (FileExists(name_) && !settings.OutputOverwrite) return;
    fd_ = OpenOrThrow(name_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, "cannot create ");
    buffer_.emplace(fd_, kFileChunk, TOutputBuffer::WriteBehind::WhenWorthIt);
  }
  ~TPartedOutputFile() {
    buffer_.reset();
    if (fd_ >= 0) system::Close(fd_);
  }
  TPartedOutputFile(const TPartedOutputFile&) = delete;
  TPartedOutputFile& operator=(const TPartedOutputFile&) = delete;

  [[nodiscard]] TOutputBuffer* Buffer() noexcept { return buffer_ ? &*buffer_ : nullptr; }

  // Writes what is left and closes the file; throws EInOutError "cannot write NAME" or "cannot close NAME".
  void Close() {
    if (!buffer_) return;
    const int error = buffer_->Finish();
    buffer_.reset();
    const int fd = std::exchange(fd_, -1);
    if (error != 0) {
      system::Close(fd);
      throw EInOutError(error, "cannot write " + name_);
    }
    if (system::Close(fd) != 0) ThrowLastError("cannot close ", name_);
  }

 private:
  std::string name_;
  int fd_ = -1;
  std::optional<TOutputBuffer> buffer_;
};

}  // namespace

std::optional<TPartsPlan> PlanParts(const std::string& inputName, std::int64_t origin, std::size_t jobs) {
  if (jobs <= 1) return std::nullopt;
  struct stat status {};
  if (::stat(inputName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const std::int64_t setting = PartSizeSetting();
  const std::int64_t partSize = setting != 0 ? setting : kPartSize;
  const std::int64_t size = static_cast<std::int64_t>(status.st_size) - origin;
  if (size <= (setting != 0 ? setting : kSmallestCut)) return std::nullopt;
  std::optional<std::vector<TFilePart>> parts = CutAtLineEnds(inputName, origin, size, partSize);
  if (!parts || parts->size() < 2) return std::nullopt;
  return TPartsPlan{inputName, origin, size, std::move(*parts)};
}

TPartedResult ScanInParts(const TPartsPlan& plan, const TQuirn& settings, const TPartedOutput& output) {
  TPartedOutputFile file(settings);
  const std::vector<TSummary> summaries =
      Summarize(plan, settings, output.matching && output.count, output.jobs);
  const TPartsReached reached = Reach(plan, settings, summaries);
  const TPassPlan pass{plan, settings, output, reached, summaries, file.Buffer() != nullptr};
  TPartWriter writer(pass, file.Buffer());
  {
    TOrderedPool pool(PoolLimits(output.jobs), writer);
    std::size_t next = 0;
    pool.Run([&]() -> std::unique_ptr<TOrderedPool::TJob> {
      if (next == reached.starts.size()) return nullptr;
      return std::make_unique<TPartJob>(pass, next++);
    });
  }
  TFailure& failure = writer.Failure();
  if (failure.thrown != nullptr) std::rethrow_exception(failure.thrown);
  file.Close();
  TPartedResult result{failure.errnum, failure.errtext, writer.Tokens(), writer.Matches()};
  return result;
}

}  // namespace quirn::cli
