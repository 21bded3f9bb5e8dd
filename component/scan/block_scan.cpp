// TQuirnPrivate's scan of whole blocks: while nothing watches a scan line by line, the lines of the block
// that the reader holds are counted, matched and written to the output straight from it, a window of lines at
// a time, with no copy of a line and no step per line but joining its output: the lines of a window are found
// 64 characters at a time (line_window.cpp). The line after them, and any line with a NUL, too long for a
// window or holding the pattern's literal while OnPatternMatched is assigned, goes through the scan line by
// line, so that every state a user can see, at an event or after the scan, is that scan's.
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
// match. The literal is looked for first, so that a line holding it costs a search to it, not a walk over
// the window's lines: on text where most lines hold it, each line would otherwise cost a whole window.
LineWindow NextLineWindow(const detail::TQuirnPrivate& d, const TBlockText& block, std::size_t from,
                          std::int64_t budget, bool handled, bool& cut) noexcept {
  cut = false;
  if (!handled) return FindLineWindow(block, from, budget, block.filled);
  const std::size_t reach = std::min(block.filled, from / kBlock * kBlock + detail::kWindowChars);
  const std::size_t found = d.pattern.FindLiteral(block.text, from, reach);
  cut = found != reach;
  return FindLineWindow(block, from, budget, found);
}

// Counts, and matches, the lines of the window, straight from the block.
void CountLineWindow(detail::TQuirnPrivate& d, const TBlockText& block, const LineWindow& window,
                     bool handled) {
  const std::size_t base = window.begin / kBlock * kBlock;
  const char* chunks = block.text + base;
  const std::uint64_t* ends = block.stops + base / kBlock;
  const std::size_t begin = window.begin - base;
  const std::size_t end = window.end - base;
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
  return output;
}

}  // namespace

namespace detail {

// Whether the lines may be taken a block at a time: nothing is shown, pumped, waited for or raised for each
// line, and each line needs only its count (and its matches), and its output line for one destination.
bool TQuirnPrivate::ScansBlocks(const ScanFiles& files) const noexcept {
  if (q.OnScan || q.OnParse || q.OnConvertCase || ShownWindow() != nullptr) return false;
  if (files.output && q.OutputSink != nullptr) return false;
  if (Application.Pump() != nullptr || RunControl.Paused || (RunControl.Stepping && !RunControl.Running))
    return false;
  // Case conversion may move separators; quote filtering may empty tokens, which a count cannot see.
  if (q.ConvertCase != ccNone || (q.MatchQuotes && q.FilterQuotes)) return false;
  return true;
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
