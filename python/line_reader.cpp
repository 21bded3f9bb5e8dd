// SPDX-License-Identifier: MIT
// TLineReader: the survey, then one part's scan for each piece asked for, every verdict from the plan.
#include "python/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace quirn::python {

// Checks the path, opens the file, cuts it into parts of about pieceSize and surveys them.
// NextPiece then scans one part per round of its loop. When the file can't be opened, isn't
// regular or can't be cut, plan_ stays empty and NextPiece scans the text once by its name.
TLineReader::TLineReader(const TScanner& scanner, std::string path, std::int64_t pieceSize)
    : scanner_(scanner), path_(std::move(path)) {
  CheckPath(path_);
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return;  // scanned whole
  std::optional<std::vector<TPartPlan::TPart>> parts =
      TPartPlan::CutAtLineEnds(fd_, 0, status.st_size, std::max<std::int64_t>(pieceSize, 1));
  if (!parts) return;
  const TScannerSettings& settings = scanner_.Settings();
  plan_.emplace(TPartPlan::TSettings{static_cast<std::int32_t>(settings.startLine),
                                     static_cast<std::int32_t>(settings.endLine), true},
                0, status.st_size, std::move(*parts));
  Survey();
}

TLineReader::~TLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Runs each part once, in order, before the first piece can be asked for, so construction itself
// costs a pass. The plan's settings go in after the scanner's own.
void TLineReader::Survey() {
  for (std::size_t i = 0; i < plan_->PartCount(); ++i) {
    TQuirn q;
    scanner_.Configure(q);
    q.Filename = path_;
    plan_->PrepareSurvey(q, i, fd_);
    plan_->TakeSurvey(i, TPartPlan::Run(q));
  }
}

TPartPlan::TPartEnd TLineReader::ScanPart(std::size_t index, const TPartPlan::TPartStart& start,
                                          std::vector<TScannedLine>& lines) {
  TQuirn q;
  scanner_.Configure(q);
  q.Filename = path_;
  if (plan_) {
    q.ScanPart = plan_->ScanPartOf(index, start);
    q.InputDescriptor = fd_;
  }
  // The callback holds q and lines by reference, which is sound because both outlive the Run
  // below. Tokens are copied into strings, since q ends with this call.
  q.OnScan = [&q, &lines] {
    TScannedLine& line = lines.emplace_back();
    line.number = q.LineNumber();
    line.tokens.reserve(q.TokenList().Count());
    for (std::size_t i = 0; i < q.TokenList().Count(); ++i)
      line.tokens.emplace_back(q.TokenList().Get(i));
  };
  return TPartPlan::Run(q);
}

bool TLineReader::NextPiece(std::vector<TScannedLine>& lines) {
  lines.clear();
  while (!done_) {
    if (!plan_) {  // one scan of the whole text
      // Set before the scan, so the text is never scanned twice. A failure is kept while the lines
      // found before it go out first.
      done_ = true;
      if (TPartPlan::TPartEnd end = ScanPart(0, {}, lines); end.Failure.Happened()) failure_ = end.Failure;
    } else if (plan_->Finished()) {
      done_ = true;
      if (const TPartPlan::TPartFailure* failure = plan_->Failure()) failure_ = *failure;
    } else {
      // The first part not yet accepted is the next to scan. If the second of three accepted parts
      // has no lines, the second call passes over it and returns the third's.
      const std::size_t index = plan_->AcceptedCount();
      const TPartPlan::TPartStart start = plan_->StartOf(index);
      lines.clear();
      plan_->Take(index, start, ScanPart(index, start, lines));
      if (plan_->VerdictOf(index) != TPartPlan::TVerdict::Accepted) lines.clear();  // to be scanned again
    }
    if (!lines.empty()) return true;
  }
  // The failure comes after the lines before it.
  if (failure_) Raise(*std::exchange(failure_, std::nullopt));
  return false;
}

void TLineReader::Raise(const TPartPlan::TPartFailure& failure) const {
  throw EScanFailure(FailureOf(failure, path_));
}

}  // namespace quirn::python
