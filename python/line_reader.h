// SPDX-License-Identifier: MIT
// TLineReader: the lines and tokens of one scan of a file, as `quirn --json` gives them, a piece at a
// time, so that a caller can go through a file of any size in bounded memory without a thread: the
// file is planned in parts (TPartPlan), surveyed first for the line numbers, and scanned one part at a
// time on request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component/part_plan.h"
#include "python/scanner.h"

namespace quirn::python {

struct TScannedLine {
  std::int32_t number = 0;
  std::vector<std::string> tokens;
};

class TLineReader {
 public:
  // Opens the file and surveys it. Throws EScanFailure when the file cannot be scanned at all. The
  // scanner must outlive the reader.
  TLineReader(const TScanner& scanner, std::string path, std::int64_t pieceSize);
  ~TLineReader();
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

  // The lines of the next piece that has any, into `lines` (emptied first); false once the scan is over.
  // Throws EScanFailure once the lines before a failure are all given.
  bool NextPiece(std::vector<TScannedLine>& lines);

 private:
  void Survey();
  TPartPlan::TPartEnd ScanPart(std::size_t index, const TPartPlan::TPartStart& start,
                               std::vector<TScannedLine>& lines);
  [[noreturn]] void Raise(const TPartPlan::TPartFailure& failure) const;

  const TScanner& scanner_;
  std::string path_;
  int fd_ = -1;
  std::optional<TPartPlan> plan_;  // none: the file is read in one scan (not a regular file)
  bool done_ = false;
  std::optional<TPartPlan::TPartFailure> failure_;  // raised once the lines before it are given
};

}  // namespace quirn::python
