// The scan of whole blocks against the scan line by line: the same files and settings, once with nothing
// watching each line and once with an OnScan handler that does nothing, which keeps the scan line by
// line, must leave the same state, raise the same events and write the same output; also under a read
// failure at every point. The block counter itself is checked against the line counter on every
// instruction set this processor has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "component/quirn.h"
#include "component/scan/line_window.h"
#include "component/tokenizer/block_classes.h"
#include "component/tokenizer/output_elements.h"
#include "component/tokenizer/token_join.h"
#include "component/tokenizer/token_marks.h"
#include "component/tokenizer/tokenizer.h"
#include "platform/in_out_error.h"
#include "platform/line_reader.h"
#include "tests/support/fault_injector.h"
#include "tests/support/processor_isas.h"
#include "tests/support/scan_fixtures.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

using testing_support::ApplySettings;
using testing_support::FirstDifference;
using testing_support::KeepingSink;
using testing_support::NoteErrorsAndMatches;
using testing_support::Observed;
using testing_support::RandomSettings;
using testing_support::RandomText;
using testing_support::ReadBytes;
using testing_support::Settings;
using testing_support::StateOf;
using testing_support::TemporaryDirectory;
using testing_support::TFaultInjector;

// One scan of `input`; with `lineByLine` an OnScan that does nothing keeps it line by line.
std::string Scan(const std::string& input, const std::string& output, const Settings& s, bool lineByLine) {
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  Observed seen;
  TQuirn quirn;
  quirn.Filename = input;
  ApplySettings(s, quirn);
  if (s.output) {
    quirn.OutputFile = output;
    quirn.OutputOverwrite = true;
  }
  KeepingSink sink(s.sinkCrLf);
  if (s.sink) quirn.OutputSink = &sink;
  quirn.OnBegin = [&] { seen.Note("Begin " + StateOf(quirn)); };
  quirn.OnEnd = [&] { seen.Note("End " + StateOf(quirn)); };
  NoteErrorsAndMatches(s, quirn, seen);
  if (lineByLine) quirn.OnScan = [] {};
  try {
    quirn.Execute();
  } catch (const EInOutError& error) {
    seen.Note(std::string("Threw ") + error.what());
  }
  seen.Note("After " + StateOf(quirn) + " action " + std::to_string(quirn.Action) + " range " +
            std::to_string(quirn.StartLine) + "-" + std::to_string(quirn.EndLine) + " scanned " +
            std::to_string(quirn.TokensScanned()) + " matched " + std::to_string(quirn.TokensMatched()) +
            " output [" + std::string(quirn.OutputLine()) + "]");
  if (std::filesystem::exists(output)) seen.Note("File " + ReadBytes(output));
  if (s.sink) seen.Note("Sink " + sink.Kept());
  // A sink whose lines end with CR LF takes what the output file takes.
  if (s.sink && s.sinkCrLf && s.output && std::filesystem::exists(output)) {
    EXPECT_EQ(sink.Kept(), ReadBytes(output));
  }
  return seen.text;
}

// TokensMatched of a scan that nothing watches, and the number of matches that an OnPatternMatched
// handler sees, line by line.
std::pair<std::uint64_t, std::uint64_t> MatchesCountedAndSeen(const std::string& input, const Settings& s) {
  std::pair<std::uint64_t, std::uint64_t> counts;
  for (bool handler : {false, true}) {
    TQuirn quirn;
    quirn.Filename = input;
    quirn.FS = s.fs;
    quirn.QuoteChars = s.quoteChars;
    quirn.MatchQuotes = s.matchQuotes;
    quirn.ConvertCase = s.convertCase;
    quirn.Action = 3;
    quirn.Pattern = s.pattern;
    std::uint64_t seen = 0;
    if (handler) {
      quirn.OnPatternMatched = [&] { ++seen; };
      quirn.OnScan = [] {};
    }
    quirn.Execute();
    (handler ? counts.second : counts.first) = handler ? seen : quirn.TokensMatched();
  }
  return counts;
}

TEST(BlockScanTest, RandomFilesAndSettingsLeaveWhatTheLineScanLeaves) {
  TemporaryDirectory dir;
  std::mt19937 random(20240611);
  for (std::uint32_t round = 0; round < 300; ++round) {
    RandomText text(round);
    std::size_t size = round % 10 == 0 ? 1200000 : 1000 + round * 1700;  // up to several blocks, read ahead
    std::string input = dir.Write("in.txt", text.Make(size, round % 4 == 0));
    Settings s = RandomSettings(random);
    std::string output = dir.File("out.txt");
    ASSERT_EQ(FirstDifference(Scan(input, output, s, false), Scan(input, output, s, true)), "")
        << "round " << round << ": " << s.Describe();
    auto [counted, seen] = MatchesCountedAndSeen(input, s);
    ASSERT_EQ(counted, seen) << "round " << round << ": " << s.Describe();
  }
}

// The text with characters past ASCII put in at `count` random places: UTF-8 letters whose case mapping
// changes their length or gives an ASCII letter, and bytes that are not UTF-8.
std::string WithCharactersPastAscii(std::string text, std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  static const char* const kInserts[] = {"\xc3\xa9", "\xc4\xb1", "\xc5\xbf", "\xe2\x84\xaa",
                                         "\xff",     "\xe9",     "\xc3"};
  for (std::size_t i = 0; i < count && !text.empty(); ++i) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
    text.insert(at, kInserts[std::uniform_int_distribution<std::size_t>(0, std::size(kInserts) - 1)(random)]);
  }
  return text;
}

// Counts, matches and output lines with the case converted, and counts with the quotes filtered, which
// the block scan takes, on text of ASCII and past it, with separators, quote characters and output frames
// that are letters or each other.
TEST(BlockScanTest, ConvertedAndFilteredCountsLeaveWhatTheLineScanLeaves) {
  TemporaryDirectory dir;
  std::mt19937 random(20250104);
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  static const char* const kSeparators[] = {" ,", " '", ",", " X", "\xe9 "};
  static const char* const kQuotes[] = {"\"", "'\"", "q", "\xc3"};
  static const TBrellconvert kCases[] = {ccNone, ccUpper, ccLower};
  for (std::uint32_t round = 0; round < 90; ++round) {
    RandomText text(round + 1000);
    const std::size_t size = round % 15 == 0 ? 1200000 : 2000 + round * 1900;
    const std::size_t pastAscii = round % 3 == 0 ? 0 : (round % 3 == 1 ? 3 : size / 500);
    std::string input =
        dir.Write("in.txt", WithCharactersPastAscii(text.Make(size, false), pastAscii, round));
    static const char* const kPatterns[] = {"*ing", "?????", "e*", "T*E", "[a-m]?*", "*\xc9*", "#"};
    Settings s;
    s.action = pick(2) == 0 ? 1 : 3;
    s.pattern = kPatterns[pick(std::size(kPatterns))];
    s.handler = pick(4) == 0;
    s.fs = kSeparators[pick(std::size(kSeparators))];
    s.quoteChars = kQuotes[pick(std::size(kQuotes))];
    s.matchQuotes = pick(4) != 0;
    s.filterQuotes = round % 2 == 1;
    s.convertCase = kCases[round % 3];
    if (pick(4) == 0) s.startLine = 3;
    if (pick(4) == 0) s.endLine = 700;
    // Output lines too, converted where the output separator and embrace characters hold no letter.
    static const char* const kOutputSeparators[] = {",", "", "x", ";;"};
    static const char* const kEmbraces[] = {"", "", "[]", "qz"};
    s.output = pick(3) == 0;
    s.sink = pick(3) == 0;
    s.sinkCrLf = s.sink && pick(2) == 0;
    s.outputSeparator = kOutputSeparators[pick(std::size(kOutputSeparators))];
    s.embrace = kEmbraces[pick(std::size(kEmbraces))];
    std::string output = dir.File("out.txt");
    ASSERT_EQ(FirstDifference(Scan(input, output, s, false), Scan(input, output, s, true)), "")
        << "round " << round << ": " << s.Describe();
  }
}

// Lines of every length about the ends of the reader's 64 KB blocks and about 8192, with quotes that stay
// open across them.
TEST(BlockScanTest, LinesAboutBlockEndsAndTheLineLimit) {
  TemporaryDirectory dir;
  for (std::size_t first : {65533U, 65534U, 65535U, 65536U, 8190U, 8191U, 8192U, 8193U, 8128U, 8129U}) {
    std::string line(first, 'a');
    line[first / 2] = '"';
    std::string body;
    for (int n = 0; n < 3000; ++n)
      body += "\"w" + std::to_string(n) + " ing" + (n % 7 == 0 ? "\r" : "\r\n");
    for (bool withPattern : {false, true}) {
      Settings s;
      s.action = withPattern ? 3 : 1;
      s.pattern = "*ing";
      std::string input = dir.Write("in.txt", line + "\r\n" + body + line);
      std::string output = dir.File("out.txt");
      EXPECT_EQ(FirstDifference(Scan(input, output, s, false), Scan(input, output, s, true)), "") << first;
    }
  }
}

// A handler that changes Pattern sees the matches in the order, and with the state, of the line scan.
TEST(BlockScanTest, AHandlerThatChangesThePatternSeesTheSameMatches) {
  TemporaryDirectory dir;
  std::string body;
  for (int n = 0; n < 20000; ++n)
    body += "w" + std::to_string(n) + (n % 500 == 0 ? " during ERRx" : " plain") + "\r\n";
  std::string input = dir.Write("in.txt", body);
  for (const char* after : {"ERR*", "*", "#*", "*ing"}) {
    Settings s;
    s.action = 3;
    s.pattern = "*ing";
    s.handler = true;
    s.patternAfterThird = after;
    std::string blocks = Scan(input, dir.File("out.txt"), s, false);
    EXPECT_EQ(FirstDifference(blocks, Scan(input, dir.File("out.txt"), s, true)), "") << after;
    EXPECT_NE(blocks.find("Matched line 1000 "), std::string::npos);  // the third match, before the change
  }
}

// A handler of a match that begins to watch the scan, by an OnScan or an OnParse of its own, sees every
// line from then on, as in a scan that went line by line from its start.
TEST(BlockScanTest, AHandlerThatBeginsToWatchTheScanSeesEveryLineFromThenOn) {
  TemporaryDirectory dir;
  std::string body;
  for (int n = 0; n < 20000; ++n)
    body += "w" + std::to_string(n) + (n % 5000 == 4000 ? " during" : " plain") + "\r\n";
  const std::string input = dir.Write("in.txt", body);
  struct Watch {
    const char* name;
    std::function<void(TQuirn&, std::vector<std::int32_t>&)> begin;
  };
  const Watch kWatches[] = {
      {"OnScan",
       [](TQuirn& q, std::vector<std::int32_t>& seen) {
         q.OnScan = [&q, &seen] { seen.push_back(q.LineNumber()); };
       }},
      {"OnParse",
       [](TQuirn& q, std::vector<std::int32_t>& seen) {
         q.OnParse = [&q, &seen] { seen.push_back(q.LineNumber()); };
       }},
  };
  for (const Watch& watch : kWatches) {
    std::vector<std::vector<std::int32_t>> seen(2);
    for (bool lineByLine : {false, true}) {
      TQuirn quirn;
      quirn.Filename = input;
      quirn.FS = " ";
      quirn.Action = 3;
      quirn.Pattern = "*ing";
      std::vector<std::int32_t>& lines = seen[lineByLine];
      bool begun = false;
      quirn.OnPatternMatched = [&] {
        if (!begun) watch.begin(quirn, lines);
        begun = true;
      };
      if (lineByLine) quirn.OnConvertCase = [] {};  // never raised, but watching: the scan goes line by line
      quirn.Execute();
    }
    EXPECT_EQ(seen[0], seen[1]) << watch.name;
    // From the line of the first match on, line 4001; OnParse from the line after it.
    const std::size_t watched = 20000 - 4000 - (watch.name == std::string("OnScan") ? 0 : 1);
    EXPECT_EQ(seen[0].size(), watched) << watch.name;
  }
}

// Output lines joined from the blocks, into the output file across its 1 MB blocks and into a sink, with
// every frame: the same bytes and the same OutputLine as the line scan, also when the last lines of the
// file yield no tokens, so that OutputLine comes from a line taken from a block.
TEST(BlockScanTest, OutputLinesFromTheBlocksAcrossTheOutputFileBlocks) {
  TemporaryDirectory dir;
  std::mt19937 random(99);
  std::string body;
  while (body.size() < 3500000) {
    std::size_t length = std::uniform_int_distribution<std::size_t>(0, 300)(random);
    for (std::size_t i = 0; i < length; ++i)
      body += "ab ,c\"d"[std::uniform_int_distribution<int>(0, 6)(random)];
    body += random() % 5 == 0 ? "\n" : "\r\n";
  }
  for (int n = 0; n < 3000; ++n)
    body += " , \r\n";
  std::string input = dir.Write("in.txt", body);
  struct Frame {
    const char* embrace;
    const char* separator;
  };
  for (Frame frame : {Frame{"", ","}, Frame{"", ""}, Frame{"[]", ","}, Frame{"", "=>"}}) {
    for (bool toFile : {true, false}) {
      for (bool matchQuotes : {false, true}) {
        Settings s;
        s.matchQuotes = matchQuotes;
        s.output = toFile;
        s.sink = !toFile;
        s.embrace = frame.embrace;
        s.outputSeparator = frame.separator;
        std::string blocks = Scan(input, dir.File("out.txt"), s, false);
        EXPECT_EQ(FirstDifference(blocks, Scan(input, dir.File("out.txt"), s, true)), "") << s.Describe();
        EXPECT_EQ(blocks.find("output []"), std::string::npos) << s.Describe();
      }
    }
  }
}

// A sink that asks to end the scan at its first commit has whole lines, a beginning of the output, and the
// scan ends as Action 2 ends it.
TEST(BlockScanTest, ASinkThatEndsTheScanHasABeginningOfTheOutput) {
  TemporaryDirectory dir;
  std::string body;
  for (int n = 0; n < 100000; ++n)
    body += "w" + std::to_string(n) + " x\r\n";
  std::string input = dir.Write("in.txt", body);
  class EndingSink : public KeepingSink {
   public:
    explicit EndingSink(TQuirn& quirn) : quirn_(quirn) {}
    void Commit(const char* end) override {
      KeepingSink::Commit(end);
      quirn_.Action = 2;
    }

   private:
    TQuirn& quirn_;
  };
  for (bool lineByLine : {false, true}) {
    TQuirn quirn;
    quirn.Filename = input;
    quirn.Action = 1;
    EndingSink sink(quirn);
    quirn.OutputSink = &sink;
    int ends = 0;
    quirn.OnEnd = [&] { ++ends; };
    if (lineByLine) quirn.OnScan = [] {};
    quirn.Execute();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(quirn.Action, 2);
    EXPECT_EQ(quirn.LineNumber(), 0);
    const std::string& kept = sink.Kept();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), '\n');
    EXPECT_LT(kept.size(), body.size() / 2);
    std::string expected;
    for (int n = 0; expected.size() < kept.size(); ++n)
      expected += "w" + std::to_string(n) + ",x\n";
    EXPECT_EQ(kept, expected) << "line by line " << lineByLine;
  }
}

// A failed call on the output file, at each of its calls in turn, gives the outcome of the line scan. The
// output stays within one block of the writer, which then writes on the scan's own thread, so each
// outcome is exact.
TEST(BlockScanTest, AnOutputFailureAtEveryPointGivesTheSameOutcome) {
  TemporaryDirectory dir;
  RandomText text(5);
  std::string input = dir.Write("in.txt", text.Make(400000, false));
  std::string output = dir.File("out.txt");
  Settings s;
  s.output = true;
  for (std::uint64_t at = 1;; ++at) {
    std::string blocks, lines;
    std::uint64_t calls = 0;
    {
      TFaultInjector fault(TFaultInjector::FailAt(at, EIO, output));
      blocks = Scan(input, output, s, false);
    }
    {
      TFaultInjector fault(TFaultInjector::FailAt(at, EIO, output));
      lines = Scan(input, output, s, true);
      calls = fault.Calls();
    }
    ASSERT_EQ(FirstDifference(blocks, lines), "") << "call " << at;
    if (at > calls) break;
  }
}

// A failed read at every read of the input in turn gives the outcome of the line scan, also with output.
TEST(BlockScanTest, AReadFailureAtEveryPointGivesTheSameOutcome) {
  TemporaryDirectory dir;
  RandomText text(7);
  std::string input = dir.Write("in.txt", text.Make(1300000, false));
  struct Run {
    std::int16_t action;
    bool output;
    bool sink;
  };
  for (Run run : {Run{1, false, false}, Run{3, false, false}, Run{1, true, false}, Run{1, false, true}}) {
    Settings s;
    s.action = run.action;
    s.pattern = "*ing";
    s.output = run.output;
    s.sink = run.sink;
    for (std::uint64_t at = 1;; ++at) {
      std::string blocks, lines;
      std::uint64_t calls = 0;
      {
        TFaultInjector fault(TFaultInjector::FailAt(at, EIO, input));
        blocks = Scan(input, dir.File("out.txt"), s, false);
      }
      {
        TFaultInjector fault(TFaultInjector::FailAt(at, EIO, input));
        lines = Scan(input, dir.File("out.txt"), s, true);
        calls = fault.Calls();
      }
      ASSERT_EQ(FirstDifference(blocks, lines), "") << "read " << at;
      if (at > calls) break;
    }
  }
}

// The block counter's tokens, quote state and marks equal those of the line counter on each line, and the
// filtered block counter's those of the splitter with quote filtering, on every instruction set this
// processor has.
TEST(BlockScanTest, BlockCounterCountsAsTheLineCounterOnEverySet) {
  RandomText text(11);
  std::string block = text.Make(60000, false);
  for (char& c : block)
    if (c == '\0') c = '0';
  block.resize(TLineReader::BlockSize + slack::kShortLineMove, '\0');
  std::vector<std::uint64_t> stops(TLineReader::BlockSize / 64 + 2, 0);
  for (std::size_t i = 0; i < 60000; ++i)
    if (block[i] == '\r' || block[i] == '\n') stops[i / 64] |= std::uint64_t{1} << (i % 64);
  for (detail::Isa isa : testing_support::ProcessorIsas()) {
    for (const char* fs : {" ,", "abcde ", " '"}) {
      detail::CharClasses classes;
      classes.Update(ShortString(fs), ShortString("\"'"), true);
      detail::Counter lineCounter = detail::SelectCounter(classes, isa);
      classes.blockLineCounter = detail::SelectBlockLineCounter(classes, isa);
      classes.filteredBlockLineCounter = detail::SelectFilteredBlockLineCounter(classes, isa);
      for (std::size_t from = 0; from < 50000; from += 997) {
        std::size_t base = from / 64 * 64;
        std::size_t end = std::min<std::size_t>(60000, base + 8000);
        while (end > from && block[end - 1] != '\r' && block[end - 1] != '\n')
          --end;
        bool blockQuote = from % 2 == 0, lineQuote = blockQuote;
        bool filteredQuote = blockQuote, splitQuote = blockQuote;
        detail::TokenMarks marks;
        std::size_t counted = detail::CountBlockLines(block.data() + base, from - base, end - base,
                                                      stops.data() + base / 64, classes, blockQuote, &marks);
        std::size_t filtered = detail::CountFilteredBlockLines(
            block.data() + base, from - base, end - base, stops.data() + base / 64, classes, filteredQuote);
        std::size_t expected = 0, expectedFiltered = 0;
        TStringList tokens;
        for (std::size_t start = from, i = from; i < end; ++i) {
          if (block[i] != '\r' && block[i] != '\n') continue;
          std::string line = block.substr(start, i - start) + std::string(64, '\0');
          expected += lineCounter(line.data(), i - start, line.size(), classes, lineQuote);
          tokens.Clear();
          detail::Tokenize(line, i - start, {classes, true}, splitQuote, tokens);
          expectedFiltered += tokens.Count();
          start = i + 1;
        }
        ASSERT_EQ(filtered, expectedFiltered) << "set " << static_cast<int>(isa) << " from " << from;
        ASSERT_EQ(filteredQuote, splitQuote);
        std::size_t marked = 0;
        for (std::size_t b = 0; b < marks.blocks; ++b)
          marked += static_cast<std::size_t>(__builtin_popcountll(marks.starts[b]));
        ASSERT_EQ(counted, expected) << "set " << static_cast<int>(isa) << " from " << from;
        ASSERT_EQ(marked, expected);
        ASSERT_EQ(blockQuote, lineQuote);
      }
    }
  }
}

// The window of lines that the search line by line finds: the stop after each line, and the character after
// its line end.
detail::LineWindow LinesOneByOne(const TBlockText& block, std::size_t from, std::int64_t budget,
                                 std::size_t until) {
  const std::size_t limit = std::min(until, from / 64 * 64 + detail::kWindowChars);
  detail::LineWindow window{from, from};
  std::size_t position = from;
  while (window.lines < budget) {
    const std::size_t stop = detail::NextStop(block, position);
    if (stop >= block.filled || block.text[stop] == '\0') break;
    const std::size_t next = detail::AfterLineEnd(block, stop);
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

// Text whose lines put line ends on every side of a word's end (a CR last in one word and its LF first in
// the next), are 8192 long, hold NULs, and end the block with and without a line end.
std::string LinesAboutWordEnds(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  static const char* const kEnds[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n", "\n\n"};
  static const std::size_t kLengths[] = {0, 1, 62, 63, 64, 65, 126, 127, 8190, 8191, 8192, 8193};
  std::string text;
  while (text.size() < 30000) {
    // Mostly lines that end where a word ends, or one before.
    std::size_t length = pick(3) == 0 ? kLengths[pick(std::size(kLengths))] : 63 - text.size() % 64 + pick(2);
    std::string line(length, 'a');
    if (length != 0 && pick(25) == 0) line[pick(length)] = '\0';
    text += line + kEnds[pick(std::size(kEnds))];
  }
  if (seed % 2 == 0) text += "last";
  return text;
}

// The finder of windows finds what the search line by line finds, from every start, with every budget and
// every bound, on every instruction set this processor has.
TEST(BlockScanTest, WindowFinderFindsTheLinesOfTheSearchLineByLineOnEverySet) {
  for (std::uint32_t seed = 0; seed < 4; ++seed) {
    const std::string content = LinesAboutWordEnds(seed);
    // Exactly the words that hold the text, so that a read past them shows under the sanitizers.
    std::vector<char> text((content.size() + 63) / 64 * 64, 'z');
    std::copy(content.begin(), content.end(), text.begin());
    std::vector<std::uint64_t> stops(text.size() / 64 + 2, 0);
    for (std::size_t i = 0; i < content.size(); ++i)
      if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0')
        stops[i / 64] |= std::uint64_t{1} << (i % 64);
    const TBlockText block{text.data(), stops.data(), 0, content.size()};
    for (detail::Isa isa : testing_support::ProcessorIsas()) {
      const detail::LineWindowFinder find = detail::SelectLineWindowFinder(isa);
      for (std::size_t from = 0; from < content.size(); from += 1 + from % 7) {
        for (std::int64_t budget : {0L, 1L, 2L, 3L, 70L, std::numeric_limits<std::int64_t>::max()}) {
          for (std::size_t until : {content.size(), from + 1 + from % 200, from + 130 - from % 3}) {
            const detail::LineWindow expected = LinesOneByOne(block, from, budget, until);
            const detail::LineWindow found = find(block, from, budget, until);
            const std::string where = "seed " + std::to_string(seed) + " set " +
                                      std::to_string(static_cast<int>(isa)) + " from " +
                                      std::to_string(from) + " budget " + std::to_string(budget) + " until " +
                                      std::to_string(until);
            ASSERT_EQ(found.end, expected.end)
                << where << " text " << testing::PrintToString(content.substr(from > 3 ? from - 3 : 0, 8));
            ASSERT_EQ(found.lines, expected.lines) << where;
            ASSERT_EQ(found.textChars, expected.textChars) << where;
            if (expected.lines == 0) continue;
            ASSERT_EQ(found.lastBegin, expected.lastBegin) << where;
            ASSERT_EQ(found.lastChars, expected.lastChars) << where;
          }
        }
      }
    }
  }
}

// A window of whole lines in a block of 64-character words, as the line reader holds it: `text` from
// `begin` on, after characters of no line, and its stops.
struct WindowBlock {
  std::string chars;
  std::vector<std::uint64_t> stops;
  std::size_t begin = 0;
  std::size_t end = 0;
};

WindowBlock BlockOfWindow(const std::string& text, std::size_t begin) {
  WindowBlock block;
  block.begin = begin;
  block.end = begin + text.size();
  block.chars = std::string(begin, 'x') + text;
  block.chars.resize((block.end + 63) / 64 * 64 + 64, 'y');
  block.stops.assign(block.chars.size() / 64, 0);
  for (std::size_t i = 0; i < block.chars.size(); ++i)
    if (block.chars[i] == '\r' || block.chars[i] == '\n') block.stops[i / 64] |= std::uint64_t{1} << (i % 64);
  return block;
}

// The window's lines as the line scan reads them: each ended by a CR, a CR LF or a LF.
std::vector<std::string> LinesOf(const std::string& text, bool& loneEnd) {
  std::vector<std::string> lines;
  loneEnd = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    else
      loneEnd = true;
    start = i + 1;
  }
  return lines;
}

// The output of the lines as BuildOutputLine writes them, each with `lineEnd`, and the last one.
std::string ElementsOfLines(const std::vector<std::string>& lines, const detail::CharClasses& classes,
                            const std::string& separator, const std::string& lineEnd, std::string& last) {
  std::string output;
  bool inQuote = false;
  bool embrace = false;
  const detail::ElementFrame frame = detail::ElementFrameOf("", separator, embrace);
  for (const std::string& line : lines) {
    TStringList tokens;
    const std::string readable = line + std::string(64, '\0');
    detail::Tokenize(readable, line.size(), {classes, false}, inQuote, tokens);
    if (tokens.Count() == 0) continue;
    std::string elements(tokens.Count() * ShortString::MaxLength + 1, '\0');
    elements.resize(static_cast<std::size_t>(
        detail::PutElements<false>(elements.data(), tokens, tokens.Count(), frame) - elements.data()));
    last = elements;
    output += elements + lineEnd;
  }
  return output;
}

struct WindowJoin {
  bool joined = false;
  std::string output;
  std::string last;
};

WindowJoin JoinWindowOf(const WindowBlock& block, const detail::CharClasses& classes, detail::Isa isa,
                        const std::string& separator, bool crLf) {
  std::string out(block.end - block.begin + detail::kJoinPast, '?');
  detail::JoinedWindow last;
  char* end = detail::SelectWindowJoiner(classes, isa)(
      block.chars.data(), block.begin, block.end, block.stops.data(), classes,
      separator.empty() ? '\0' : separator[0], !separator.empty(), crLf, out.data(), last);
  if (end == nullptr) return {};
  out.resize(static_cast<std::size_t>(end - out.data()));
  return {true, out, out.substr(last.start, last.length)};
}

// The window joiner writes what the elements of each line give, on every instruction set this processor
// has, or refuses a window only for a quote character, a line that may be too long, or a lone line end
// where lines end with CR LF.
TEST(BlockScanTest, WindowJoinerWritesTheElementsOfEachLineOnEverySet) {
  std::mt19937 random(20270104);
  const std::string chars = "abcd ,;'\"\r\n";
  const std::string separators[] = {"", ",", "x"};
  int joined = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    detail::CharClasses classes;
    classes.Update(ShortString(round % 4 == 0 ? " ;" : " ,"), ShortString(round % 3 == 0 ? "\"'" : ""),
                   round % 2 == 0);
    std::string text;
    const std::size_t lines = 1 + random() % 60;
    for (std::size_t line = 0; line < lines; ++line) {
      const std::size_t length = round % 50 == 0 ? 200 + random() % 120 : random() % 40;
      for (std::size_t i = 0; i < length; ++i) {
        const char c = chars[random() % (chars.size() - 2)];
        text += (round % 7 == 0 || c != '"') && (round % 5 == 0 || c != '\'') ? c : 'a';
      }
      const char* ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
      text += ends[round % 3 == 0 ? random() % 5 : 0];
    }
    if (text.size() > detail::kWindowChars - 64) continue;
    const WindowBlock block = BlockOfWindow(text, random() % 64);
    bool loneEnd = false;
    const std::vector<std::string> split = LinesOf(text, loneEnd);
    const bool quotes = std::any_of(text.begin(), text.end(), [&](char c) {
      return (classes.classOf[static_cast<unsigned char>(c)] & detail::CharClasses::kQuote) != 0;
    });
    const bool longLine = std::any_of(split.begin(), split.end(), [](const std::string& line) {
      return line.size() >= detail::kLongestJoinedLine;
    });
    const std::string& separator = separators[static_cast<std::size_t>(round) % std::size(separators)];
    for (bool crLf : {true, false}) {
      std::string last;
      const std::string expected = ElementsOfLines(split, classes, separator, crLf ? "\r\n" : "\n", last);
      for (detail::Isa isa : testing_support::ProcessorIsas()) {
        const WindowJoin join = JoinWindowOf(block, classes, isa, separator, crLf);
        const std::string context = "set " + std::to_string(static_cast<int>(isa)) + " round " +
                                    std::to_string(round) + " CR LF " + std::to_string(crLf);
        if (!join.joined) {
          ASSERT_TRUE(quotes || longLine || (crLf && loneEnd)) << context;
          ++refused;
          continue;
        }
        ++joined;
        ASSERT_EQ(join.output, expected) << context;
        ASSERT_EQ(join.last, last) << context;
      }
    }
  }
  EXPECT_GT(joined, 1000);
  EXPECT_GT(refused, 100);
}

// The bound of a window joiner's lines, filled exactly: line ends kLineEndsApart apart are taken, one more
// is refused.
struct WindowLineCase {
  const char* name;
  std::size_t length;  // of the line after the first
  const char* lineEnd;
  bool joined;
};

void PrintTo(const WindowLineCase& row, std::ostream* out) {
  *out << row.name;
}

class WindowLineBound : public testing::TestWithParam<WindowLineCase> {};

TEST_P(WindowLineBound, TakesLinesUpToTheBound) {
  const WindowLineCase& row = GetParam();
  detail::CharClasses classes;
  classes.Update(ShortString(" "), ShortString(""), false);
  std::string long_line(row.length, 'a');
  for (std::size_t i = 7; i < long_line.size(); i += 8)
    long_line[i] = ' ';
  const std::string text = std::string("ab") + row.lineEnd + long_line + row.lineEnd;
  for (std::size_t begin : {std::size_t{0}, std::size_t{1}, std::size_t{63}}) {
    const WindowBlock block = BlockOfWindow(text, begin);
    bool loneEnd = false;
    std::string last;
    const std::string expected = ElementsOfLines(LinesOf(text, loneEnd), classes, ",", "\n", last);
    for (detail::Isa isa : testing_support::ProcessorIsas()) {
      const WindowJoin join = JoinWindowOf(block, classes, isa, ",", false);
      ASSERT_EQ(join.joined, row.joined) << "set " << static_cast<int>(isa) << " begin " << begin;
      if (join.joined) {
        EXPECT_EQ(join.output, expected);
      }
    }
    // The first line alone is as far from the window's start.
    const WindowBlock first = BlockOfWindow(long_line + row.lineEnd, begin);
    for (detail::Isa isa : testing_support::ProcessorIsas())
      ASSERT_EQ(JoinWindowOf(first, classes, isa, ",", false).joined,
                long_line.size() + 1 <= detail::kLineEndsApart);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BlockScan, WindowLineBound,
    testing::Values(WindowLineCase{"LongestAfterLoneEnd", detail::kLineEndsApart - 1, "\n", true},
                    WindowLineCase{"PastTheBoundAfterLoneEnd", detail::kLineEndsApart, "\n", false},
                    WindowLineCase{"LongestAfterCrLf", detail::kLineEndsApart - 2, "\r\n", true},
                    WindowLineCase{"PastTheBoundAfterCrLf", detail::kLineEndsApart - 1, "\r\n", false}),
    testing::PrintToStringParamName());

}  // namespace
}  // namespace quirn
