// SPDX-License-Identifier: MIT
// TScanner: the settings of the command's scans, checked with the command's reasons, and the scans that
// the Python package runs with them: a count of a file, one line's tokens, one token's match.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "component/part_plan.h"
#include "component/quirn.h"

namespace quirn::python {

// The settings, as the keywords of quirn.Scanner name them; the texts are bytes, as the component's.
struct TScannerSettings {
  std::string separators = " \t";
  std::string quoteChars = "\"";
  bool matchQuotes = false;
  bool filterQuotes = false;
  std::string caseName = "none";
  std::optional<std::string> pattern;  // none: the scans do not match
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;
};

// A setting or argument that cannot be used: "keyword: the command's reason" (ValueError in Python).
class ESettingError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A scan that failed: the component's error number and text (1 to 3), or 4 and the message of a failure
// that ends a scan (a file that cannot be opened or read), as the command's exit status and message.
struct TScanFailure {
  std::int16_t errnum = 0;
  std::string errtext;
  std::string path;
  int systemError = 0;  // the system's error code, when the failure has one
};
class EScanFailure : public std::runtime_error {
 public:
  explicit EScanFailure(TScanFailure failure)
      : std::runtime_error(failure.errtext), Failure(std::move(failure)) {}
  TScanFailure Failure;
};

// What `quirn --count` prints, and the lines the scan scanned (those `quirn --json` prints).
struct TCounts {
  std::uint64_t tokens = 0;
  std::optional<std::uint64_t> matches;  // only when the scanner has a pattern
  std::uint64_t lines = 0;
};

class TScanner {
 public:
  // Throws ESettingError for a setting that the command would refuse.
  explicit TScanner(TScannerSettings settings);

  [[nodiscard]] const TScannerSettings& Settings() const noexcept { return settings_; }
  [[nodiscard]] bool Matching() const noexcept { return settings_.pattern.has_value(); }
  // Gives the component the published settings and the Action of a file scan; visuals off.
  void Configure(TQuirn& q) const;

  // The tokens of one line, as `quirn --line`. Not for two threads at once (Python holds its lock).
  [[nodiscard]] std::vector<std::string> Tokenize(std::string_view line);
  // Whether the token matches the pattern, as `quirn --test`. Not for two threads at once either.
  [[nodiscard]] bool Matches(std::string_view token);
  // The counts of one scan of the file, on a component of its own, so any threads may count at once.
  // Throws EScanFailure.
  [[nodiscard]] TCounts Count(const std::string& path) const;

 private:
  TScannerSettings settings_;
  TQuirn line_;  // tokenizes and matches, holding the settings
};

// The path as a file name the component can hold; throws ESettingError.
void CheckPath(std::string_view path);

// Runs the component's scan as Execute does, turning a reported error or a failure that leaves Execute
// into EScanFailure.
void ExecuteScan(TQuirn& q, const std::string& path);

// The lines that a scan scanned of the lines it read: those after the lines skipped before StartLine.
[[nodiscard]] std::uint64_t ScannedLines(std::int64_t linesRead, std::int32_t startLine);

// The failure of a part's scan (TPartPlan::TPartFailure) as the failure of the scan of `path`.
[[nodiscard]] TScanFailure FailureOf(const TPartPlan::TPartFailure& failure, const std::string& path);

}  // namespace quirn::python
