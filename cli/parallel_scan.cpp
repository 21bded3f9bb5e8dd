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

#include "cli/file_list.h"
#include "cli/json_output.h"
#include "cli/line_output.h"
#include "cli/ordered_pool.h"
#include "cli/output_buffer.h"
#include "cli/part_scan.h"
#include "cli/scan_settings.h"
#include "cli/standard_input.h"
#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "platform/system_calls.h"
#include "platform/text_file.h"

namespace quirn::cli {
namespace {

constexpr int kIoFailure = 4;
constexpr std::size_t kStandardChunk = std::size_t{1} << 20;  // as for one file's scan
constexpr std::size_t kHandOver = 32 * 1024;  // a job passes its output on in pieces of about this size
constexpr std::size_t kWindowPerWorker = 4;   // files in flight per worker, so short ones keep all busy
enum TStream : int { kStandardOutput = 0, kOutputFile = 1 };

// What every file's run shares.
struct TPlan {
  const TQuirn& settings;
  const TFileListOptions& options;
  bool printLines;    // the plain lines: no --json, --count or --output
  bool writesOutput;  // the output file is written (it was new, or --overwrite)
};

std::string ShownName(const std::string& file) {
  return file == "-" ? "standard input" : file;
}

// One file's run: its output in pieces to the sink, its failure and its counts for the writer.
class TFileJob final : public TOrderedPool::TJob {
 public:
  TFileJob(const TPlan& plan, TListedFile file) : plan_(plan), file_(std::move(file)) {}

  void Run(TOrderedPool::TSink& sink) noexcept override {
    if (file_.status != 0) return Fail(file_.status, file_.message);
    Guarded([&] { Scan(sink); });
  }

  // The scan of a large file cut into parts, on every worker, straight into the writer's output.
  void RunInParts(const TPartsPlan& parts, TOutputBuffer& out, TOutputBuffer* stored) noexcept {
    Guarded([&] { ScanParts(parts, out, stored); });
  }

  [[nodiscard]] const std::string& Name() const noexcept { return file_.name; }
  [[nodiscard]] int Status() const noexcept { return status_; }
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
      Fail(kIoFailure, ShownMessage(error.what()));
    } catch (const std::exception& error) {
      Fail(kIoFailure, ShownName(file_.name) + ": " + error.what());
    }
  }

  // The failure's message, with standard input called so instead of by the name the scan read it under.
  [[nodiscard]] std::string ShownMessage(std::string message) const {
    if (!input_) return message;
    if (std::size_t at = message.find(input_->Name()); at != std::string::npos)
      message.replace(at, input_->Name().size(), ShownName("-"));
    return message;
  }

  void Scan(TOrderedPool::TSink& sink) {
    // The component keeps the name in 255 characters; a longer one would name another file.
    if (file_.name.size() > ShortString::MaxLength)
      return Fail(kIoFailure, file_.name + ": file name longer than 255 characters");
    TQuirn q;
    CopySettings(plan_.settings, q);
    std::string inputName = file_.name;
    if (file_.name == "-") inputName = input_.emplace().Name();
    q.Filename = inputName;
    // A regular file on standard input is read from where the caller left it.
    if (input_ && input_->Origin() != 0) q.ScanPart = TQuirn::TScanPart{input_->Origin(), input_->Origin()};
    q.Action = plan_.options.matching ? 3 : 1;
    std::int16_t errnum = 0;
    std::string errtext;
    q.OnError = [&](std::int16_t number, ShortString text) {
      errnum = number;
      errtext = text.str();
    };
    if (!plan_.printLines && !plan_.options.json && !plan_.writesOutput) {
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
    const TPartedResult result = ScanPartsInto(parts, plan_.settings, output, stored);
    tokens_ = result.tokens;
    matches_ = result.matches;
    if (result.errnum != 0) Fail(result.errnum, ShownName(file_.name) + ": " + result.errtext);
  }

  // What begins each text line and each JSON object of the file, when the names are shown.
  [[nodiscard]] std::string Prefix() const { return plan_.options.showNames ? file_.name + ":" : ""; }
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
  int status_ = 0;
  std::string message_;
  std::uint64_t tokens_ = 0;
  std::uint64_t matches_ = 0;
  std::uint64_t lineMatches_ = 0;
};

// The command's one output file, written in the files' order.
struct TOutputFile {
  std::string name;
  int fd = -1;
};

// Writes the jobs' output to standard output and the output file, the messages of failing files after
// their output, and the count lines.
class TListWriter final : public TOrderedPool::TWriter {
 public:
  TListWriter(const TPlan& plan, TOutputFile file) : plan_(plan), file_(std::move(file)) {
    (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kStandardChunk));  // as for one file
    if (file_.fd >= 0)
      stored_.emplace(file_.fd, TTextWriter::BlockSize, TOutputBuffer::WriteBehind::WhenWorthIt);
  }

  void Write(int stream, std::string_view bytes) override {
    TOutputBuffer& to = stream == kOutputFile ? *stored_ : out_;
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
    if (!plan_.options.count) return;
    tokens_ += file.Tokens();
    matches_ += file.Matches();
    out_.Append(CountLine(file.Tokens(), file.Matches(), file.Name()));
    out_.FlushIfFull();
  }

  [[nodiscard]] bool Failed() const override { return out_.Failed() || (stored_ && stored_->Failed()); }

  // Where a file scanned in parts writes, in the files' order.
  [[nodiscard]] TOutputBuffer& Out() noexcept { return out_; }
  [[nodiscard]] TOutputBuffer* Stored() noexcept { return stored_ ? &*stored_ : nullptr; }

  // The total, then everything flushed and the output file closed; the exit status.
  int Finish() {
    if (plan_.options.count && !Failed()) out_.Append(CountLine(tokens_, matches_, "total"));
    if (int error = out_.Finish(); error != 0) {
      std::fprintf(stderr, "quirn: standard output: %s\n", std::strerror(error));
      status_ = kIoFailure;
    }
    if (!stored_) return status_;
    int error = stored_->Finish();
    stored_.reset();
    if (error != 0) {
      std::fprintf(stderr, "quirn: cannot write %s: %s\n", file_.name.c_str(), std::strerror(error));
      status_ = kIoFailure;
    }
    if (system::Close(file_.fd) != 0 && error == 0) {
      std::fprintf(stderr, "quirn: cannot close %s: %s\n", file_.name.c_str(), std::strerror(errno));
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
    return line + name + "\n";
  }

  const TPlan& plan_;
  TOutputFile file_;
  TOutputBuffer out_{STDOUT_FILENO, kStandardChunk, TOutputBuffer::WriteBehind::WhenWorthIt};
  std::optional<TOutputBuffer> stored_;
  std::uint64_t tokens_ = 0;
  std::uint64_t matches_ = 0;
  int status_ = 0;
};

// Creates the output file, unless it exists and may not be replaced; what fails is reported here.
// Nothing is created when an operand is that file, since creating it would empty it before its scan.
bool OpenOutputFile(const TQuirn& settings, const std::vector<std::string>& operands, TOutputFile& file) {
  if (settings.OutputFile.empty()) return true;
  file.name = settings.OutputName();
  if (FileExists(file.name) && !settings.OutputOverwrite) {
    std::fprintf(stderr, "quirn: %s: exists, not replaced (use --overwrite)\n", file.name.c_str());
    return true;
  }
  for (const std::string& operand : operands) {
    if (!IsSameFile(file.name, operand == "-" ? "/proc/self/fd/0" : operand)) continue;
    std::fprintf(stderr, "quirn: cannot create %s: it is the input file\n", file.name.c_str());
    return false;
  }
  file.fd = system::Open(file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  if (file.fd >= 0) return true;
  std::fprintf(stderr, "quirn: cannot create %s: %s\n", file.name.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

int ScanFileList(const TFileListOptions& options, const TQuirn& settings) {
  TOutputFile output;
  if (!OpenOutputFile(settings, options.operands, output)) return kIoFailure;
  const bool printLines = settings.OutputFile.empty() && !options.json && !options.count;
  const TPlan plan{settings, options, printLines, output.fd >= 0};
  TFileList files(options.operands, options.recursive);
  if (struct stat status{}; output.fd >= 0 && ::fstat(output.fd, &status) == 0)
    files.Exclude(status.st_dev, status.st_ino, "is the output file, not scanned");
  TListWriter writer(plan, std::move(output));
  const std::size_t workers = std::max<std::size_t>(options.jobs, 1);
  // The files go to the pool up to a large one, which every worker then scans in parts once the files
  // before it are written; then the pool goes on with the files after it.
  std::optional<TFileJob> large;
  std::optional<TPartsPlan> largeParts;
  bool more = true;
  while (more) {
    more = false;
    TOrderedPool pool({workers, std::max<std::size_t>(workers * kWindowPerWorker, 8)}, writer);
    pool.Run([&]() -> std::unique_ptr<TOrderedPool::TJob> {
      std::optional<TListedFile> file = files.Next();
      if (!file) return nullptr;
      if (file->status == 0 && file->name != "-" && file->name.size() <= ShortString::MaxLength)
        largeParts = PlanParts(file->name, 0, workers, options.count && !options.json && !plan.writesOutput);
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
