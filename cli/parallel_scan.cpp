// ScanFileList: one job per listed file, the writer that puts their output in order, and the command's
// own output file.
#include "cli/parallel_scan.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "cli/file_walk.h"
#include "cli/input_file.h"
#include "cli/json_output.h"
#include "cli/line_output.h"
#include "cli/messages.h"
#include "cli/ordered_pool.h"
#include "cli/output_buffer.h"
#include "cli/output_file.h"
#include "cli/part_scan.h"
#include "cli/scan_settings.h"
#include "cli/standard_input.h"
#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "platform/system_calls.h"
#include "platform/text_file.h"

namespace quirn::cli {
namespace {

constexpr std::size_t kHandOver = 32 * 1024;  // a job passes its output on in pieces of about this size
constexpr std::size_t kWindowPerWorker = 4;   // files in flight per worker, so short ones keep all busy
// Files in flight per worker when they only count: a count holds no output, and a small file's count
// takes less than the writer's turn to hand out more, which a longer window spares the workers waiting
// for.
constexpr std::size_t kCountWindowPerWorker = 64;

// What every file's run shares.
struct TPlan {
  const TQuirn& settings;
  const TFileListOptions& options;
  bool printLines;    // the plain lines: no --json, --count or --output
  bool writesOutput;  // the output file is written (it was new, or --overwrite)
};

// One file's run: its output in pieces to the sink, its failure and its counts for the writer.
class TFileJob final : public TOrderedPool::TJob {
 public:
  TFileJob(const TPlan& plan, TListedFile file) : plan_(plan), file_(std::move(file)) {}

  void Run(TOrderedPool::TSink& sink) noexcept override {
    if (file_.status != 0) return Fail(file_.status, file_.message);
    Guarded([&] { Scan(sink); });
    CloseOpened();
  }

  // The scan of a large file cut into parts, on every worker, straight into the writer's output.
  void RunInParts(const TPartsPlan& parts, TOutputBuffer& out, TOutputBuffer* stored) noexcept {
    readName_ = file_.name;
    Guarded([&] { ScanParts(parts, out, stored); });
  }

  [[nodiscard]] const std::string& Name() const noexcept { return file_.name; }
  [[nodiscard]] int Status() const noexcept { return status_; }
  // Passed over: no output, no count line.
  [[nodiscard]] bool Skipped() const noexcept { return skipped_; }
  [[nodiscard]] const std::string& Message() const noexcept { return message_; }
  [[nodiscard]] std::uint64_t Tokens() const noexcept { return tokens_; }
  [[nodiscard]] std::uint64_t Matches() const noexcept { return matches_; }

 private:
  void Fail(int status, std::string message) {
    status_ = status;
    message_ = std::move(message);
  }

  template <class Scanning>
  void Guarded(const Scanning& scanning) noexcept {
    try {
      scanning();
    } catch (const EInOutError& error) {
      Fail(kIoFailure, ShownMessage(error.what(), readName_, file_.name));
    } catch (const std::exception& error) {
      Fail(kIoFailure, ShownName(file_.name) + ": " + error.what());
    }
  }

  void Scan(TOrderedPool::TSink& sink) {
    // The component keeps the name in 255 characters; a longer one would name another file.
    if (file_.name.size() > ShortString::MaxLength)
      return Fail(kIoFailure, QuotedName(file_.name) + ": file name longer than 255 characters");
    readName_ = file_.name;
    if (!StillScannable()) return;
    const bool countsOnly = !plan_.printLines && !plan_.options.json && !plan_.writesOutput;
    std::optional<TQuirn> own;
    TQuirn& q = countsOnly ? CountingComponent() : own.emplace();
    CopySettings(plan_.settings, q);
    if (file_.name == "-") readName_ = input_.emplace().Name();
    q.Filename = readName_;
    q.InputDescriptor = opened_;
    // A regular file on standard input is read from where the caller left it.
    if (input_ && input_->Origin() != 0) q.ScanPart = TQuirn::TScanPart{input_->Origin(), input_->Origin()};
    q.Action = plan_.options.matching ? 3 : 1;
    std::int16_t errnum = 0;
    std::string errtext;
    q.OnError = [&](std::int16_t number, ShortString text) {
      errnum = number;
      errtext = text.str();
    };
    if (countsOnly) {
      // Counting alone: with no handler per line the component counts from the read blocks.
      q.Execute();
      tokens_ = q.TokensScanned();
      matches_ = q.TokensMatched();
    } else {
      q.OnPatternMatched = [this] {
        ++lineMatches_;
        ++matches_;
      };
      ScanPrinting(q, sink);
    }
    if (errnum != 0) Fail(errnum, ShownName(file_.name) + ": " + errtext);
  }

  void CloseOpened() noexcept {
    if (opened_ < 0 || system::Close(std::exchange(opened_, -1)) == 0 || status_ != 0) return;
    Fail(kIoFailure, "cannot close " + QuotedName(file_.name) + ": " + std::strerror(errno));
  }

  // The component that counts the files of this worker's jobs, one after another: a new one for each
  // costs more than the scan of a small file. Nothing of a count depends on the scan before it (the
  // PercentDone that a scan leaves is shown only by JSON), and each scan sets what it uses.
  static TQuirn& CountingComponent() {
    thread_local TQuirn q;
    q.ScanPart.reset();
    return q;
  }

  // Whether the file is to be scanned; false when it is skipped or has failed. A walked file that has
  // become a FIFO or a device since the walk read its directory is passed over, never waited on.
  bool StillScannable() {
    if (file_.name == "-") return true;
    TInput input = LookAtInput(file_.name, file_.walked);
    skipped_ = input.kind == TInputKind::Skipped;
    if (input.kind == TInputKind::Failed) Fail(kIoFailure, std::move(input.message));
    if (input.kind == TInputKind::Missing) readName_.clear();  // the component reports it missing
    opened_ = input.fd;
    return input.kind != TInputKind::Skipped && input.kind != TInputKind::Failed;
  }

  void ScanParts(const TPartsPlan& parts, TOutputBuffer& out, TOutputBuffer* stored) {
    const std::string prefix = Prefix();
    const std::string member = Member();
    const TPartedOutput output{out,
                               nullptr,
                               plan_.options.matching,
                               plan_.options.json,
                               plan_.options.count,
                               plan_.printLines,
                               plan_.options.jobs,
                               prefix,
                               member};
    const TPartedResult result = ScanInParts(parts, plan_.settings, output, stored);
    tokens_ = result.tokens;
    matches_ = result.matches;
    if (result.errnum != 0) Fail(result.errnum, ShownName(file_.name) + ": " + result.errtext);
  }

  // What begins each text line and each JSON object of the file, when the names are shown.
  [[nodiscard]] std::string Prefix() const {
    return plan_.options.showNames ? DataName(file_.name) + ":" : "";
  }
  [[nodiscard]] std::string Member() const {
    std::string member;
    if (plan_.options.showNames) {
      member = "\"file\":";
      AppendJsonString(member, file_.name);
    }
    return member;
  }

  void ScanPrinting(TQuirn& q, TOrderedPool::TSink& sink) {
    TOutputBuffer lines(-1, kHandOver);
    std::optional<TOutputBuffer> stored;
    if (plan_.writesOutput) stored.emplace(-1, kHandOver);
    const std::string prefix = Prefix();
    const std::string member = Member();
    q.OnScan = [&] {
      tokens_ += static_cast<std::uint64_t>(q.TokenCount());
      if (plan_.printLines && q.TokenCount() > 0) {
        lines.Append(prefix);
        AppendTokenLine(lines, q);
      }
      if (plan_.options.json) {
        AppendJsonLine(lines, q, plan_.options.matching ? std::optional(lineMatches_) : std::nullopt, member);
        lineMatches_ = 0;
      }
      if (stored && q.TokenCount() > 0) {
        q.BuildOutputLine();
        stored->Append(q.OutputLine());
        stored->Append("\r\n");  // the output file's line end
      }
      HandOn(sink, kStandardOutput, lines, kHandOver);
      if (stored) HandOn(sink, kOutputFile, *stored, kHandOver);
      if (sink.Stopped()) q.Action = 2;
    };
    q.Execute();
    HandOn(sink, kStandardOutput, lines, 1);
    if (stored) HandOn(sink, kOutputFile, *stored, 1);
  }

  static void HandOn(TOrderedPool::TSink& sink, int stream, TOutputBuffer& buffer, std::size_t least) {
    if (buffer.View().size() < least) return;
    sink.Hand(stream, buffer.View());
    buffer.Clear();
  }

  const TPlan& plan_;
  const TListedFile file_;
  std::optional<TStandardInput> input_;
  std::string readName_;  // the name the component reads
  int opened_ = -1;       // the file's descriptor when it is read by it, closed once its scan is over
  int status_ = 0;
  bool skipped_ = false;
  std::string message_;
  std::uint64_t tokens_ = 0;
  std::uint64_t matches_ = 0;
  std::uint64_t lineMatches_ = 0;
};

// Writes the jobs' output to standard output and the output file, the messages of failing files after
// their output, and the count lines.
class TListWriter final : public TOrderedPool::TWriter {
 public:
  TListWriter(const TPlan& plan, TOutputFile& file) : plan_(plan), file_(file) {
    (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kOutputChunk));  // as for one file
  }

  void Write(int stream, std::string_view bytes) override {
    TOutputBuffer& to = stream == kOutputFile ? *file_.Buffer() : out_;
    to.Append(bytes);
    to.FlushIfFull();
  }

  void Retire(TOrderedPool::TJob& job) override {
    auto& file = static_cast<TFileJob&>(job);
    status_ = std::max(status_, file.Status());
    if (file.Status() != 0) {
      out_.Flush();  // the message follows the file's lines, where both go to one place
      std::fprintf(stderr, "quirn: %s\n", file.Message().c_str());
      return;
    }
    if (!plan_.options.count || file.Skipped()) return;
    tokens_ += file.Tokens();
    matches_ += file.Matches();
    out_.Append(CountLine(file.Tokens(), file.Matches(), file.Name()));
    out_.FlushIfFull();
  }

  [[nodiscard]] bool Failed() const override {
    return out_.Failed() || (file_.Writes() && file_.Buffer()->Failed());
  }

  // Where a file scanned in parts writes, in the files' order.
  [[nodiscard]] TOutputBuffer& Out() noexcept { return out_; }
  [[nodiscard]] TOutputBuffer* Stored() noexcept { return file_.Writes() ? file_.Buffer() : nullptr; }

  // The total, then everything flushed and the output file put in place; the exit status.
  int Finish() {
    if (plan_.options.count && !Failed()) out_.Append(CountLine(tokens_, matches_, "total"));
    if (int error = out_.Finish(); error != 0) {
      std::fprintf(stderr, "quirn: standard output: %s\n", std::strerror(error));
      status_ = kIoFailure;
    }
    try {
      file_.Commit();
    } catch (const EInOutError& error) {
      std::fprintf(stderr, "quirn: %s\n", error.what());
      status_ = kIoFailure;
    }
    return status_;
  }

 private:
  // "TOKENS NAME", with a pattern "TOKENS MATCHES NAME", as wc writes its counts.
  [[nodiscard]] std::string CountLine(std::uint64_t tokens, std::uint64_t matches,
                                      const std::string& name) const {
    std::string line = std::to_string(tokens) + " ";
    if (plan_.options.matching) line += std::to_string(matches) + " ";
    return line + DataName(name) + "\n";
  }

  const TPlan& plan_;
  TOutputFile& file_;
  TOutputBuffer out_{STDOUT_FILENO, kOutputChunk, TOutputBuffer::WriteBehind::WhenWorthIt};
  std::uint64_t tokens_ = 0;
  std::uint64_t matches_ = 0;
  int status_ = 0;
};

// The names the scans read, for the output file's check: standard input by the name it is read under.
std::vector<std::string> InputNames(const std::vector<std::string>& operands) {
  std::vector<std::string> names;
  for (const std::string& operand : operands)
    names.push_back(operand == "-" ? "/proc/self/fd/0" : operand);
  return names;
}

// The walk passes over the file being written, and over the old file it replaces, naming it once.
void ExcludeOutputFile(const TOutputFile& output, TFileWalk& files) {
  if (!output.Writes()) return;
  files.Exclude(output.Device(), output.Inode(), output.Name());
  if (struct stat old{}; ::stat(output.Name().c_str(), &old) == 0) files.Exclude(old.st_dev, old.st_ino, {});
}

}  // namespace

int ScanFileList(const TFileListOptions& options, const TQuirn& settings) {
  TOutputFile output;
  if (!output.Open(settings, InputNames(options.operands))) return kIoFailure;
  const bool printLines = settings.OutputFile.empty() && !options.json && !options.count;
  const TPlan plan{settings, options, printLines, output.Writes()};
  TFileWalk files(options.operands, options.recursive);
  ExcludeOutputFile(output, files);
  TListWriter writer(plan, output);
  const std::size_t workers = std::max<std::size_t>(options.jobs, 1);
  const bool countsOnly = !printLines && !options.json && !output.Writes();
  const std::size_t perWorker = countsOnly ? kCountWindowPerWorker : kWindowPerWorker;
  // The files go to the pool up to a large one, which every worker then scans in parts once the files
  // before it are written; then the pool goes on with the files after it.
  std::optional<TFileJob> large;
  std::optional<TPartsPlan> largeParts;
  bool more = true;
  while (more) {
    more = false;
    TOrderedPool pool({workers, std::max<std::size_t>(workers * perWorker, 8)}, writer);
    pool.Run([&]() -> std::unique_ptr<TOrderedPool::TJob> {
      std::optional<TListedFile> file = files.Next();
      if (!file) return nullptr;
      if (file->status == 0 && file->name != "-" && file->name.size() <= ShortString::MaxLength)
        largeParts = PlanParts(file->name, 0, workers, countsOnly);
      if (!largeParts) return std::make_unique<TFileJob>(plan, std::move(*file));
      large.emplace(plan, std::move(*file));
      more = true;
      return nullptr;
    });
    if (large && !writer.Failed()) {
      large->RunInParts(*largeParts, writer.Out(), writer.Stored());
      writer.Retire(*large);
    }
    large.reset();
    largeParts.reset();
  }
  return writer.Finish();
}

std::size_t UsableCores() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace quirn::cli
