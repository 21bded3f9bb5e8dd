// SPDX-License-Identifier: MIT
// The part scans: each asks a plan made around its one part where and how to scan it, so that a worker
// needs neither the other parts nor a rule of its own.
#include "python/part_scans.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "cli/json_output.h"
#include "cli/output_buffer.h"

namespace quirn::python {
namespace {

// A plan whose parts are the text before the range, the range and the text after it, with the index of
// the range: it scans the range as the plan of every part would.
struct TPlanAround {
  TPartPlan plan;
  std::size_t index;
};

TPlanAround PlanAround(const TScanner& scanner, const TPartRange& range) {
  std::vector<TPartPlan::TPart> parts;
  if (range.begin > range.origin) parts.push_back({range.origin, range.begin});
  const std::size_t index = parts.size();
  parts.push_back({range.begin, range.end});
  if (range.end != -1) parts.push_back({range.end, -1});
  const TScannerSettings& settings = scanner.Settings();
  TPartPlan::TSettings joining{static_cast<std::int32_t>(settings.startLine),
                               static_cast<std::int32_t>(settings.endLine), true};
  return {TPartPlan(joining, range.origin, range.inputSize, std::move(parts)), index};
}

void PrepareScan(TQuirn& q, const TScanner& scanner, const std::string& path) {
  CheckPath(path);
  scanner.Configure(q);
  q.Filename = path;
}

// The JSON lines of a part's scan, as the command writes them, to a file of their own.
class TJsonPartFile {
 public:
  explicit TJsonPartFile(const std::string& outPath)
      : path_(outPath), fd_(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (fd_ < 0) Fail("cannot create", errno);
    buffer_.emplace(fd_);
  }
  ~TJsonPartFile() {
    buffer_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  TJsonPartFile(const TJsonPartFile&) = delete;
  TJsonPartFile& operator=(const TJsonPartFile&) = delete;

  void Watch(TQuirn& q, bool matching) {
    q.OnPatternMatched = [this] { ++lineMatches_; };
    q.OnScan = [this, &q, matching] {
      cli::AppendJsonLine(*buffer_, q, matching ? std::optional(lineMatches_) : std::nullopt);
      lineMatches_ = 0;
      buffer_->FlushIfFull();
    };
  }

  void Close() {
    if (int error = buffer_->Finish(); error != 0) Fail("cannot write", error);
    buffer_.reset();
    if (::close(std::exchange(fd_, -1)) != 0) Fail("cannot write", errno);
  }

 private:
  [[noreturn]] void Fail(const char* operation, int error) const {
    throw EScanFailure({4, std::string(operation) + " " + path_ + ": " + std::strerror(error), path_, error});
  }

  std::string path_;
  int fd_;
  std::optional<cli::TOutputBuffer> buffer_;
  std::uint64_t lineMatches_ = 0;
};

TPartPlan::TPartEnd WriteJson(TQuirn& q, const TScanner& scanner, const std::string& outPath) {
  TJsonPartFile out(outPath);
  out.Watch(q, scanner.Matching());
  TPartPlan::TPartEnd end = TPartPlan::Run(q);
  out.Close();
  return end;
}

}  // namespace

TPartPlan::TPartEnd SurveyPart(const TScanner& scanner, const std::string& path, const TPartRange& range) {
  const TPlanAround around = PlanAround(scanner, range);
  TQuirn q;
  PrepareScan(q, scanner, path);
  around.plan.PrepareSurvey(q, around.index);
  return TPartPlan::Run(q);
}

TPartPlan::TPartEnd CountPart(const TScanner& scanner, const std::string& path, const TPartRange& range,
                              const TPartPlan::TPartStart& start) {
  const TPlanAround around = PlanAround(scanner, range);
  TQuirn q;
  PrepareScan(q, scanner, path);
  q.ScanPart = around.plan.ScanPartOf(around.index, start);
  return TPartPlan::Run(q);
}

TPartPlan::TPartEnd WriteJsonPart(const TScanner& scanner, const std::string& path, const TPartRange& range,
                                  const TPartPlan::TPartStart& start, const std::string& outPath) {
  const TPlanAround around = PlanAround(scanner, range);
  TQuirn q;
  PrepareScan(q, scanner, path);
  q.ScanPart = around.plan.ScanPartOf(around.index, start);
  return WriteJson(q, scanner, outPath);
}

TPartPlan::TPartEnd WriteJsonWhole(const TScanner& scanner, const std::string& path,
                                   const std::string& outPath) {
  TQuirn q;
  PrepareScan(q, scanner, path);
  return WriteJson(q, scanner, outPath);
}

}  // namespace quirn::python
