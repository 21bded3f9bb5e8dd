// SPDX-License-Identifier: MIT
// The scan's path: which shortcuts a scan may take past the step-by-step line scan, decided in one place
// from what watches the scan and what its settings ask of each line. Every shortcut leaves exactly the
// state, events and output of the line scan; each is allowed only where nothing can tell the difference.
#pragma once

namespace quirn::detail {

// What may watch each line of a scan, seen at one moment.
struct ScanWatchers {
  bool onScan = false;         // OnScan is assigned
  bool onParse = false;        // OnParse is assigned
  bool onConvertCase = false;  // OnConvertCase is assigned
  bool window = false;         // a visualiser window shows the run
  bool pump = false;           // a message pump runs for every line
  bool held = false;           // the run is paused, or single-stepped and waiting
  bool twoOutputs = false;     // lines go to an output file and to a sink
};

// What the settings ask of each line.
struct ScanSettings {
  bool convertCase = false;     // ConvertCase is ccUpper or ccLower
  bool lettersSpecial = false;  // a separator, or a quote character while grouping, is a letter A-Z or a-z
  bool filterQuotes = false;    // MatchQuotes and FilterQuotes
  bool matchPatterns = false;   // the scan matches Pattern
  bool output = false;          // the scan writes output lines
  bool embraced = false;        // OutputEmbraceChars holds two characters or more
  bool longSeparator = false;   // OutputSeparator holds more than one character
  bool frameLetters = false;    // OutputSeparator or OutputEmbraceChars holds a letter A-Z or a-z
};

struct ScanPath {
  // Whole lines are taken a block at a time: counted, matched and written straight from the reader's block.
  bool blockLines = false;
  // ... only those of ASCII text: the case conversion changes no separator or quote character there, so
  // the unconverted text holds the converted text's tokens, which the pattern matches as it stands.
  bool asciiBlocksOnly = false;
  // ... counted without the tokens that quote filtering empties.
  bool countFiltered = false;
  // A line is only counted, and split when its tokens are first asked for. A count cannot tell which
  // tokens quote filtering empties, so filtering splits every line.
  bool countFirst = false;
  // A line only counted is matched from its token marks, which keeps its tokens unsplit: not where a
  // window shows each token's test.
  bool matchMarked = false;
  // An output line is joined straight from the text of a line only counted: the joiner writes plain
  // elements with a separator of at most one character.
  bool joinText = false;
};

// The shortcuts of one line, which a line takes from the settings and the window as they stand when it
// is parsed, matched or written, since handlers run between those steps: the rules of ScanPath's
// countFirst, matchMarked and joinText.
constexpr bool CountsFirst(bool filterQuotes) noexcept {
  return !filterQuotes;
}
constexpr bool MatchesMarked(bool filterQuotes, bool window) noexcept {
  return CountsFirst(filterQuotes) && !window;
}
constexpr bool JoinsText(bool filterQuotes, bool embraced, bool longSeparator) noexcept {
  return CountsFirst(filterQuotes) && !embraced && !longSeparator;
}

// The one rule for every shortcut.
constexpr ScanPath ChooseScanPath(const ScanWatchers& watchers, const ScanSettings& settings) noexcept {
  ScanPath path;
  path.countFirst = CountsFirst(settings.filterQuotes);
  path.matchMarked = MatchesMarked(settings.filterQuotes, watchers.window);
  path.joinText = JoinsText(settings.filterQuotes, settings.embraced, settings.longSeparator);
  const bool watched = watchers.onScan || watchers.onParse || watchers.onConvertCase || watchers.window ||
                       watchers.pump || watchers.held || watchers.twoOutputs;
  // Filtered lines are taken only to be counted: their tokens would differ from the block's text; the
  // count leaves out the tokens that filtering empties. Converted lines are counted and matched as they
  // stand (the compiled pattern folds the conversion into its byte sets), and their output lines have
  // their letters converted, which needs an output separator and embrace characters without letters.
  const bool countedOnly = !settings.matchPatterns && !settings.output;
  const bool caseTaken = !settings.convertCase || (!settings.lettersSpecial && !settings.frameLetters);
  const bool filterTaken = !settings.filterQuotes || countedOnly;
  path.blockLines = !watched && caseTaken && filterTaken;
  path.asciiBlocksOnly = path.blockLines && settings.convertCase;
  path.countFiltered = path.blockLines && settings.filterQuotes;
  return path;
}

}  // namespace quirn::detail
