// TQuirnPrivate's scan of whole blocks: while nothing watches a scan line by line, the lines of the block
// that the reader holds are counted, matched and written to the output straight from it, a window of lines at
// a time, with no copy of a line and no step per line but joining its output: the lines of a window are found
// 64 characters at a time (line_window.cpp). The line after them, and any line with a NUL, too long for a
// window, holding the pattern's literal while OnPatternMatched is assigned or a character past ASCII while
// the case is converted, goes through the scan line by line, so that every state a user can see, at an
// event or after the scan, is that scan's. Which scans come here is ChooseScanPath's (scan_path.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "component/quirn.h"
#include "component/quirn_p.h"
#include "component/run_control.h"
#include "component/scan/block_output.h"
#include "component/scan/line_window.h"
#include "component/scan/scan_files.h"
#include "component/tokenizer/block_classes.h"
#include "component/tokenizer/token_marks.h"
#include "component/tokenizer/tokenizer.h"
#include "platform/application.h"
#include "platform/line_reader.h"

namespace quirn {
namespace {

using detail::AfterLineEnd;
using detail::kBlock;
using detail::LineWindow;

// The lines from `from` on, at most `budget`, that end by `until` and within a window.
LineWindow FindLineWindow(const TBlockText& block, std::size_t from, std::int64_t budget, std::size_t until) {
  static const detail::LineWindowFinder find = detail::SelectLineWindowFinder(detail::ChosenIsa());
  return find(block, from, budget, until);
}

// The lines a window may take: those before the first that holds the literal, when a handler sees each
// match, and before the first that holds a character past ASCII, when the case conversion is skipped. The
// literal is looked for first, so that a line holding it costs a search to it, not a walk over the
// window's lines: on text where most lines hold it, each line would otherwise cost a whole window.
LineWindow NextLineWindow(const detail::TQuirnPrivate& d, const TBlockText& block, std::size_t from,
                          std::int64_t budget, bool handled, bool& cut) noexcept {
  cut = false;
  if (!handled && !d.path.asciiBlocksOnly) return FindLineWindow(block, from, budget, block.filled);
  const std::size_t reach = std::min(block.filled, from / kBlock * kBlock + detail::kWindowChars);
  std::size_t until = reach;
  if (d.path.asciiBlocksOnly) until = detail::FirstPastAscii(block.text, from, until);
  if (handled) until = d.pattern.FindLiteral(block.text, from, until);
  cut = until != reach;
  return FindLineWindow(block, from, budget, until);
}

// Counts, and matches, the lines of the window, straight from the block.
void CountLineWindow(detail::TQuirnPrivate& d, const TBlockText& block, const LineWindow& window,
                     bool handled) {
  const std::size_t base = window.begin / kBlock * kBlock;
  const char* chunks = block.text + base;
  const std::uint64_t* ends = block.stops + base / kBlock;
  const std::size_t begin = window.begin - base;
  const std::size_t end = window.end - base;
  if (d.path.countFiltered) {
    d.tokensScanned += detail::CountFilteredBlockLines(chunks, begin, end, ends, d.charClasses, d.inQuote);
    return;
  }
  // Lines without the literal hold no match; a handler's lines never reach here with it.
  if (!d.matchPatterns || handled ||
      d.pattern.FindLiteral(block.text, window.begin, window.end) == window.end) {
    d.tokensScanned += detail::CountBlockLines(chunks, begin, end, ends, d.charClasses, d.inQuote);
    return;
  }
  d.tokensScanned +=
      detail::CountBlockLines(chunks, begin, end, ends, d.charClasses, d.inQuote, d.marks.get());
  d.tokensMatched += d.pattern.CountMarkedMatches(chunks, *d.marks);
}

// The writer of the output lines of block windows, when the scan has an output file or a sink.
std::optional<detail::BlockOutput> BlockOutputOf(detail::TQuirnPrivate& d, TTextWriter* file) {
  const TQuirn& quirn = d.q;
  const detail::OutputState state{d.outputBuffer, d.outputLength, d.outputTokens};
  std::optional<detail::BlockOutput> output;
  if (file != nullptr)
    output.emplace(d.charClasses, quirn.OutputEmbraceChars, quirn.OutputSeparator, state, *file);
  else if (quirn.OutputSink != nullptr)
    output.emplace(d.charClasses, quirn.OutputEmbraceChars, quirn.OutputSeparator, state, *quirn.OutputSink);
  if (output && quirn.ConvertCase != ccNone)
    output->ConvertLetters(quirn.ConvertCase == ccUpper ? TCaseDirection::Upper : TCaseDirection::Lower);
  return output;
}

bool HasLetter(const ShortString& text) noexcept {
  return std::any_of(text.view().begin(), text.view().end(),
                     [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// What watches the scan of `d` now. Inlined into UpdateScanPath, which runs for every line a handler saw.
QUIRN_HOT detail::ScanWatchers WatchersOf(const detail::TQuirnPrivate& d) noexcept {
  const TQuirn& quirn = d.q;
  detail::ScanWatchers watchers;
  watchers.onScan = static_cast<bool>(quirn.OnScan);
  watchers.onParse = static_cast<bool>(quirn.OnParse);
  watchers.onConvertCase = static_cast<bool>(quirn.OnConvertCase);
  watchers.window = d.ShownWindow() != nullptr;
  watchers.pump = Application.Pump() != nullptr;
  const TRunControl& flags = d.run->flags;
  watchers.held = flags.Paused || (flags.Stepping && !flags.Running);
  watchers.twoOutputs = d.outputFileOpen && quirn.OutputSink != nullptr;
  return watchers;
}

// What the settings of `d` ask of each line now.
QUIRN_HOT detail::ScanSettings SettingsOf(detail::TQuirnPrivate& d) {
  const TQuirn& quirn = d.q;
  detail::ScanSettings settings;
  settings.convertCase = quirn.ConvertCase != ccNone;
  if (settings.convertCase) {
    d.charClasses.UpdateCleared(quirn.FS, quirn.QuoteChars, quirn.MatchQuotes);
    settings.lettersSpecial = d.charClasses.HasSpecialLetter();
  }
  settings.filterQuotes = quirn.MatchQuotes && quirn.FilterQuotes;
  settings.matchPatterns = d.matchPatterns;
  settings.output = d.outputFileOpen || quirn.OutputSink != nullptr;
  settings.embraced = quirn.OutputEmbraceChars.size() >= 2;
  settings.longSeparator = quirn.OutputSeparator.size() > 1;
  if (settings.convertCase && settings.output)
    settings.frameLetters = HasLetter(quirn.OutputSeparator) || HasLetter(quirn.OutputEmbraceChars);
  return settings;
}

}  // namespace

namespace detail {

void TQuirnPrivate::UpdateScanPath() {
  path = ChooseScanPath(WatchersOf(*this), SettingsOf(*this));
}

// Takes the whole lines of the block in use but its last two, and those from EndLine's on. The last line
// taken would be the last line parsed if the read of the next one failed: it is left to the line scan too.
// So are the lines from the first that may not fit in the output file's block, and all after a sink has
// asked to end the scan.
void TQuirnPrivate::ScanBlockLines(ScanFiles& files, ScanProgress& progress) {
  const TBlockText block = files.input.UnreadBlock();
  if (block.position >= block.filled) return;
  charClasses.UpdateCleared(q.FS, q.QuoteChars, q.MatchQuotes);
  if (matchPatterns) pattern.Update(q.Pattern, q.ConvertCase);
  // A handler sees each match from the line-by-line scan, with the line it is in: those lines are left
  // to it, and the lines before them taken. Without a literal to search for, every line is left to it.
  const bool handled = matchPatterns && static_cast<bool>(q.OnPatternMatched);
  if (handled && pattern.RequiredLiteral().empty()) return;
  std::int64_t budget = std::numeric_limits<std::int64_t>::max();
  if (q.EndLine != 0)
    budget = std::int64_t{q.EndLine} - progress.LineNumber - 1;  // the last one is scanned line by line
  LineWindow taken{block.position, block.position};
  bool cut = false;
  LineWindow window = NextLineWindow(*this, block, taken.end, budget, handled, cut);
  if (window.lines == 0) return;
  std::optional<BlockOutput> output = BlockOutputOf(*this, files.output ? &*files.output : nullptr);
  while (window.lines > 0) {
    LineWindow next;
    if (!cut && budget > taken.lines + window.lines)
      next = NextLineWindow(*this, block, window.end, budget - taken.lines - window.lines, handled, cut);
    if (next.lines == 0) window = window.WithoutLastLine();
    bool stop = false;
    if (output && window.lines > 0) {
      window = output->Write(block, window, inQuote);
      stop = output->Full() || q.Action == 2;
    }
    if (window.lines > 0) CountLineWindow(*this, block, window, handled);
    taken.end = window.end;
    taken.lines += window.lines;
    taken.textChars += window.textChars;
    if (stop) break;
    window = next;
  }
  if (taken.lines == 0) return;
  files.input.SkipTo(taken.end);
  progress.LineNumber += static_cast<std::int32_t>(taken.lines);
  lineNumber = progress.LineNumber;
  tokensRead = false;  // as the line-by-line scan leaves it after lines whose tokens nobody read
  CountBytesRead(progress, taken.textChars + 2 * taken.lines, percentDone);
}

}  // namespace detail
}  // namespace quirn
