// TQuirn's scan of whole blocks: while nothing watches a scan line by line, the lines of the block that the
// reader holds are counted, and matched, straight from it, a window of lines at a time, with no copy of a
// line and no step per line but finding its end. The line after them, and any line with a NUL, too long for
// a window or holding the pattern's literal while OnPatternMatched is assigned, goes through the scan line
// by line, so that every state a user can see, at an event or after the scan, is that scan's.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "component/detail/block_classes.h"
#include "component/detail/quirn_p.h"
#include "component/detail/scan_files.h"
#include "component/detail/token_marks.h"
#include "component/detail/tokenizer.h"
#include "component/quirn.h"
#include "component/run_control.h"
#include "platform/application.h"
#include "platform/line_reader.h"

namespace quirn {
namespace {

using detail::kBlock;

// The most characters of a window, from the start of the word that holds its first line: as many as
// token marks cover.
constexpr std::size_t kWindowChars = detail::TokenMarks::kMaxBlocks * kBlock;

// Whole lines of a block, [begin, end), line ends included.
struct LineWindow {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::int64_t lines = 0;
  std::int64_t textChars = 0;  // the characters of their texts, without the line ends
  std::size_t lastBegin = 0;   // where the last line begins
  std::int64_t lastChars = 0;  // and its text's characters

  // The window without its last line.
  [[nodiscard]] LineWindow WithoutLastLine() const noexcept {
    LineWindow shorter = *this;
    if (lines == 0) return shorter;
    shorter.end = lastBegin;
    --shorter.lines;
    shorter.textChars -= lastChars;
    return shorter;
  }
};

// The first stop at or after `from`, or `filled` when the rest of the block has none.
std::size_t NextStop(const TBlockText& block, std::size_t from) noexcept {
  std::size_t word = from / kBlock;
  const std::size_t words = (block.filled + kBlock - 1) / kBlock;
  std::uint64_t stops = block.stops[word] & ~detail::BitsBelow(from % kBlock);
  while (stops == 0) {
    if (++word >= words) return block.filled;
    stops = block.stops[word];
  }
  return word * kBlock + static_cast<std::size_t>(std::countr_zero(stops));
}

// The lines from `from` on, at most `budget`, that end by `until` and within a window. A line is taken
// only when it ends at a CR or LF and a character follows its line end in the block: so a CR LF is seen
// whole, and the last line of the text, which is never taken, is read line by line.
LineWindow FindLineWindow(const TBlockText& block, std::size_t from, std::int64_t budget, std::size_t until) {
  const std::size_t limit = std::min(until, from / kBlock * kBlock + kWindowChars);
  LineWindow window{from, from};
  std::size_t position = from;
  while (window.lines < budget) {
    const std::size_t stop = NextStop(block, position);
    if (stop >= block.filled || block.text[stop] == '\0') break;
    std::size_t next = stop + 1;
    if (block.text[stop] == '\r' && next < block.filled && block.text[next] == '\n') ++next;
    if (next >= block.filled || next > limit) break;
    ++window.lines;
    window.lastBegin = position;
    window.lastChars = static_cast<std::int64_t>(stop - position);
    window.textChars += window.lastChars;
    position = next;
  }
  window.end = position;
  return window;
}

// The lines a window may take: those before the first that holds the literal, when a handler sees each
// match.
LineWindow NextLineWindow(const detail::TQuirnPrivate& d, const TBlockText& block, std::size_t from,
                          std::int64_t budget, bool handled, bool& cut) noexcept {
  LineWindow window = FindLineWindow(block, from, budget, block.filled);
  cut = false;
  if (!handled || window.lines == 0) return window;
  std::size_t found = d.pattern.FindLiteral(block.text, window.begin, window.end);
  if (found == window.end) return window;
  cut = true;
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

}  // namespace

// Whether the lines may be taken a block at a time: nothing is shown, pumped, waited for or raised for each
// line, and each line needs only its count (and its matches).
bool TQuirn::ScansBlocks(const ScanFiles& files) const noexcept {
  if (OnScan || OnParse || OnConvertCase || files.output || ShownWindow() != nullptr) return false;
  if (Application.Pump() != nullptr || RunControl.Paused || (RunControl.Stepping && !RunControl.Running))
    return false;
  // Case conversion may move separators; quote filtering may empty tokens, which a count cannot see.
  if (ConvertCase != ccNone || (MatchQuotes && FilterQuotes)) return false;
  return true;
}

// Takes the whole lines of the block in use but its last two, and those from EndLine's on. The last line
// taken would be the last line parsed if the read of the next one failed: it is left to the line scan too.
void TQuirn::ScanBlockLines(ScanFiles& files, ScanProgress& progress) {
  detail::TQuirnPrivate& d = *d_;
  const TBlockText block = files.input.UnreadBlock();
  if (block.position >= block.filled) return;
  d.charClasses.UpdateCleared(FS, QuoteChars, MatchQuotes);
  if (d.matchPatterns) d.pattern.Update(Pattern, ConvertCase);
  // A handler sees each match from the line-by-line scan, with the line it is in: those lines are left
  // to it, and the lines before them taken. Without a literal to search for, every line is left to it.
  const bool handled = d.matchPatterns && static_cast<bool>(OnPatternMatched);
  if (handled && d.pattern.RequiredLiteral().empty()) return;
  std::int64_t budget = std::numeric_limits<std::int64_t>::max();
  if (EndLine != 0)
    budget = std::int64_t{EndLine} - d.lineNumber - 1;  // the last one is scanned line by line
  LineWindow taken{block.position, block.position};
  bool cut = false;
  LineWindow window = NextLineWindow(d, block, taken.end, budget, handled, cut);
  while (window.lines > 0) {
    LineWindow next;
    if (!cut && budget > taken.lines + window.lines)
      next = NextLineWindow(d, block, window.end, budget - taken.lines - window.lines, handled, cut);
    if (next.lines == 0) window = window.WithoutLastLine();
    if (window.lines > 0) CountLineWindow(d, block, window, handled);
    taken.end = window.end;
    taken.lines += window.lines;
    taken.textChars += window.textChars;
    window = next;
  }
  if (taken.lines == 0) return;
  files.input.SkipTo(taken.end);
  d.lineNumber += static_cast<std::int32_t>(taken.lines);
  d.tokensRead = false;  // as the line-by-line scan leaves it after lines whose tokens nobody read
  CountBytesRead(progress, taken.textChars + 2 * taken.lines, d.percentDone);
}

}  // namespace quirn
