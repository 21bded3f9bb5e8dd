// TQuirnPrivate: the state of a TQuirn that its users never see (the token list and its lazy split, the
// character classes, the output line, the run's results and the visualiser switches) and the steps of a
// run that keep it, each reaching the public component through q.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "component/matcher/compiled_pattern.h"
#include "component/matcher/pattern_walk.h"
#include "component/quirn.h"
#include "component/run_control.h"
#include "component/scan/scan_path.h"
#include "component/tokenizer/token_marks.h"
#include "component/tokenizer/tokenizer.h"
#include "platform/short_string.h"
#include "platform/string_list.h"

namespace quirn::detail {

struct ScanProgress;
class ScanFiles;

struct TQuirnPrivate {
  // ParseMeasuredLine's length for a LineText that the caller has not measured.
  static constexpr std::size_t kLengthUnknown = ~std::size_t{0};

  explicit TQuirnPrivate(TQuirn& quirn) noexcept : q(quirn) {}
  TQuirnPrivate(const TQuirnPrivate&) = delete;
  TQuirnPrivate& operator=(const TQuirnPrivate&) = delete;

  // The run and its visualiser window: quirn.cpp, run/run_control.cpp, run/prepare_visuals.cpp.
  void RunOnce();
  void ResetRunControl() noexcept;
  void PrepareVisuals();
  void ShowSettings(TVisualsWindow& window);
  [[nodiscard]] bool FinishRun();
  [[nodiscard]] bool WaitForReplayOrDone(TRunControl& flags, TVisualsWindow& shown);
  void TakeOverWindow(TVisualsWindow& window) noexcept;

  // The file scan: scan/scan_file.cpp, and scan/block_scan.cpp for the lines taken a block at a time.
  void ScanFile();
  [[nodiscard]] bool SkipLines(ScanFiles& files, ScanProgress& progress);
  [[nodiscard]] bool SkippedLineLeavesText(ScanFiles& files, ScanProgress& progress);
  void ScanLines(ScanFiles& files, ScanProgress& progress);
  [[nodiscard]] bool GuardedRead(ScanFiles& files, ScanProgress& progress) noexcept;
  void UpdateScanPath();
  void ScanBlockLines(ScanFiles& files, ScanProgress& progress);
  void WriteOutputLine(ScanFiles& files);
  void BuildOutputLine();
  [[nodiscard]] char* JoinCountedLine(char* out) const;
  static void CountBytesRead(ScanProgress& progress, std::int64_t bytes, std::int32_t& percent) noexcept;
  void ReportError(std::int16_t number, const char* text);
  void ClearError() noexcept;
  void ShowScannedLine();
  void ShowDone();

  // Matching a scanned line's tokens: match_pattern.cpp.
  void MatchTokens();
  [[nodiscard]] std::int16_t MatchMarkedTokens();
  void MatchListedTokens(std::int16_t first);
  [[nodiscard]] bool MatchText(std::string_view token);
  void ShowMatching();

  // Parsing a line: parse_line.cpp.
  void ParseMeasuredLine(std::size_t knownLength);
  [[nodiscard]] std::size_t ConvertLineCase();
  void CountLineTokens(std::size_t length);
  [[nodiscard]] const TStringList& Tokens() noexcept;
  void SplitPendingLine() noexcept;
  void ShowParsedLine();
  void ShowEmptyLine();
  [[nodiscard]] TVisualsWindow* ShownWindow() const noexcept;

  TQuirn& q;            // the component whose state this is; it owns this object
  TRun* run = nullptr;  // the run in progress, from the start of Execute to its end
  bool keepVisuals = false;
  bool stepMode = false;

  TStringList tokenList;
  bool splitPending = false;  // the last line is only counted; see pendingLine
  bool tokensRead = false;
  bool pendingInQuote = false;
  std::size_t pendingLength = 0;
  CharClasses charClasses;
  std::string outputBuffer;  // only grows, so building a line never clears or allocates memory again
  std::size_t outputLength = 0;
  std::int16_t errnum = 0;
  ShortString errtext;
  std::int32_t lineNumber = 0;
  std::int32_t percentDone = 0;
  bool inQuote = false;
  bool matchPatterns = false;
  TQuirn::TScanPartEnd partEnd;
  // The shortcuts the scan takes (scan_path.h): decided when the line loop starts, and again before each
  // pass while the scan takes blocks, since a sink or the handler of a match may have begun to watch it.
  // A scan that goes line by line stays so; its lines take their own shortcuts by the same rules.
  ScanPath path;
  bool outputFileOpen = false;  // while a scan writes its output file
  std::uint64_t tokensScanned = 0;
  std::uint64_t tokensMatched = 0;
  // In a pattern scan a counted line is also marked, so that its tokens are matched without a split.
  bool tokensMarked = false;
  // How many lines were parsed: a handler that parses another line mid-match changes it.
  std::uint32_t parseCount = 0;
  // A line whose tokens nobody read is only counted, and split when they are first asked for: from this
  // copy, with the quote state it began in. The copy is kept because LineText may change meanwhile.
  alignas(64) char pendingLine[TQuirn::LineSize + 1] = {};
  // The marks of pendingLine while tokensMarked; made for the first pattern scan, so that other runs
  // keep the state as small as it was.
  std::unique_ptr<TokenMarks> marks;
  // Last, apart from the state of every line: Pattern as last compiled, re-made when Pattern or
  // ConvertCase change.
  CompiledPattern pattern;
  // The tokens of a line whose output the block scan cannot join from the block as it is.
  TStringList outputTokens;
};

// The tokens of the last line, split now if only counted so far. Noted as read, which makes the next
// line split at once.
inline const TStringList& TQuirnPrivate::Tokens() noexcept {
  tokensRead = true;
  if (splitPending) SplitPendingLine();
  return tokenList;
}

// The window that displays this run, or null when Visuals is off or the run has no window (none
// exists, or another run's window is in use).
inline TVisualsWindow* TQuirnPrivate::ShownWindow() const noexcept {
  return q.visuals_ && run != nullptr ? WindowOf(run->flags) : nullptr;
}

}  // namespace quirn::detail
