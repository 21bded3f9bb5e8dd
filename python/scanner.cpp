// SPDX-License-Identifier: MIT
// TScanner: the checks of the settings, and the component runs that tokenize, match and count.
#include "python/scanner.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "cli/setting_checks.h"
#include "platform/in_out_error.h"

namespace quirn::python {
namespace {

// An empty problem means the value is usable; otherwise its text is thrown behind the keyword, as
// in "path: ...", so a Python caller sees which argument was refused.
void Refuse(std::string_view keyword, const std::optional<std::string>& problem) {
  if (problem) throw ESettingError(std::string(keyword) + ": " + *problem);
}

// Settings hold line numbers in 64 bits, and Configure narrows them with a plain cast. Refusing
// 2147483648 here keeps that cast from changing the value.
void CheckLineNumber(std::string_view keyword, std::int64_t value) {
  using Limits = std::numeric_limits<std::int32_t>;
  if (value < Limits::min() || value > Limits::max())
    throw ESettingError(std::string(keyword) + ": " + std::to_string(value) + " is not a 32-bit line number");
}

// The first problem found is the one thrown, so the order of the checks decides which setting is
// reported.
void CheckSettings(const TScannerSettings& settings) {
  Refuse("separators", cli::MultiByteCharacterProblem(settings.separators));
  Refuse("separators", cli::OverlongValueProblem(settings.separators));
  Refuse("quote_chars", cli::MultiByteCharacterProblem(settings.quoteChars));
  Refuse("quote_chars", cli::OverlongValueProblem(settings.quoteChars));
  if (!cli::CaseFromName(settings.caseName)) {
    std::string names;
    for (std::string_view name : cli::kCaseNames)
      names += (names.empty() ? "" : ", ") + std::string(name);
    throw ESettingError("case: '" + settings.caseName + "' is not one of " + names);
  }
  if (settings.pattern) Refuse("pattern", cli::OverlongValueProblem(*settings.pattern));
  CheckLineNumber("start_line", settings.startLine);
  CheckLineNumber("end_line", settings.endLine);
}

}  // namespace

TScanner::TScanner(TScannerSettings settings) : settings_(std::move(settings)) {
  // Must come before Configure, which relies on a known case name and on line numbers that fit 32
  // bits.
  CheckSettings(settings_);
  Configure(line_);
}

void TScanner::Configure(TQuirn& q) const {
  q.SetVisuals(false);
  q.FS = settings_.separators;
  q.QuoteChars = settings_.quoteChars;
  q.MatchQuotes = settings_.matchQuotes;
  q.FilterQuotes = settings_.filterQuotes;
  q.ConvertCase = cli::CaseFromName(settings_.caseName).value_or(ccNone);
  // No pattern and an empty pattern look alike to the component from here on; only Matching()
  // tells them apart, and it picks the Action.
  q.Pattern = settings_.pattern.value_or("");
  q.StartLine = static_cast<std::int32_t>(settings_.startLine);
  q.EndLine = static_cast<std::int32_t>(settings_.endLine);
  q.Action = Matching() ? 3 : 1;
}

std::vector<std::string> TScanner::Tokenize(std::string_view line) {
  Refuse("line", cli::OverlongLineProblem(line));
  line_.SetLineText(line);
  // Replaces the file scan's Action that Configure gave line_. The other settings stay in force
  // from the constructor.
  line_.Action = 0;
  line_.Execute();
  std::vector<std::string> tokens;
  tokens.reserve(line_.TokenList().Count());
  for (std::size_t i = 0; i < line_.TokenList().Count(); ++i)
    tokens.emplace_back(line_.TokenList().Get(i));
  return tokens;
}

bool TScanner::Matches(std::string_view token) {
  if (!Matching()) throw ESettingError("matches: the scanner has no pattern");
  Refuse("token", cli::OverlongTokenProblem(token));
  return line_.MatchPattern(ShortString(token));
}

TCounts TScanner::Count(const std::string& path) const {
  CheckPath(path);
  TQuirn q;
  Configure(q);
  q.Filename = path;
  ExecuteScan(q, path);
  // The line number at the scan's end includes the lines skipped before StartLine, so ScannedLines
  // takes them off.
  TCounts counts{q.TokensScanned(), std::nullopt, ScannedLines(q.ScanPartEnd().LineNumber, q.StartLine)};
  if (Matching()) counts.matches = q.TokensMatched();
  return counts;
}

void CheckPath(std::string_view path) {
  Refuse("path", cli::OverlongFileNameProblem(path));
}

void ExecuteScan(TQuirn& q, const std::string& path) {
  const TPartPlan::TPartEnd end = TPartPlan::Run(q);
  if (end.Failure.Happened()) throw EScanFailure(FailureOf(end.Failure, path));
}

std::uint64_t ScannedLines(std::int64_t linesRead, std::int32_t startLine) {
  // A start of 0 or below counts as 1, and raising it before subtracting avoids overflow at the
  // lowest value. With 12 lines read, start 5 gives 8; with 3 read, the result is held at 0.
  const std::int64_t skipped = std::max<std::int32_t>(startLine, 1) - 1;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(linesRead - skipped, 0));
}

TScanFailure FailureOf(const TPartPlan::TPartFailure& failure, const std::string& path) {
  // A failure that was reported rather than thrown keeps its own number and has no system code.
  if (!failure.Threw()) return {failure.Errnum, failure.Errtext, path, 0};
  try {
    // Rethrowing recovers the message and system code; an exception other than EInOutError passes
    // on to the caller unchanged.
    failure.Throw();
  } catch (const EInOutError& error) {
    return {4, error.what(), path, error.ErrorCode()};
  }
}

}  // namespace quirn::python
