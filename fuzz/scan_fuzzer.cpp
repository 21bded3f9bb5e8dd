// SPDX-License-Identifier: MIT
// Fuzz target: a whole scan (Action 1 or 3) with an output file, on any file contents and settings. The
// output file, the events and the matches must be what reading the same file line by line, tokenizing
// each line and joining its tokens by hand gives. In its second mode the target runs the scan twice, once
// with nothing watching each line, which lets it take the lines of each read block at once, and once with
// an OnScan that does nothing, which keeps it line by line: both must leave the same state, raise the same
// events with the same state and write the same output file. In that mode the text may also be scanned in
// parts (TQuirn::ScanPart), one after another from where the part before ended, against the whole file
// line by line: the same events (the parts' own begin and end aside) and the same state after.
//
// Input: a switch byte (1 Action 3, 2 MatchQuotes, 4 FilterQuotes, 8 and 16 ConvertCase, 32 the second
// mode, in which 64 assigns OnPatternMatched and 128 sets OutputFile, or an OutputSink when in parts),
// StartLine and EndLine bytes (0 to 7 and 0 to 11; 8 in the StartLine byte keeps the second mode's
// OnPatternMatched from reading the token it is called for, 16 cuts the text in parts after every Nth
// line, N the byte's bits from 32 on and 1; 128 in the EndLine byte ends the sink's lines with CR LF), then
// FS, QuoteChars, Pattern, OutputSeparator and OutputEmbraceChars, each up to a line feed; the rest is the
// file. Repeat codes after the three bytes (fuzz/fuzz_input.h) fill lines to the line buffer's bound and
// files past the reader's block.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component/quirn.h"
#include "fuzz/dense_mutator.h"
#include "fuzz/fuzz_input.h"
#include "platform/line_reader.h"
#include "platform/text_file.h"
#include "tests/support/match_pattern_reference.h"

namespace quirn::fuzz {
namespace {

// Past two of the reader's blocks, and some twenty full lines.
constexpr std::size_t kExpandedBudget = 160 * 1024;
constexpr std::size_t kLengths[] = {
    64, 255, 256, 4096, 8128, TQuirn::LineSize, 2 * TQuirn::LineSize, TLineReader::BlockSize - 1};
// Line ends, the end of text, and lines that the scan of blocks leaves to the line scan (a NUL, a match)
// or that leave a quote open.
constexpr std::string_view kPatterns[] = {
    "\r\n", "x\r\n", "x\r", " x\r\n", "\x1a", "*", "x ing\n", "\"x\r\n", std::string_view("x\0\r\n", 4)};
constexpr DenseShape kShape{3, 0, 1, TQuirn::LineSize, kLengths, kPatterns};

struct Settings {
  std::int16_t action = 1;
  bool matchQuotes = false;
  bool filterQuotes = false;
  TBrellconvert convert = ccNone;
  std::int32_t startLine = 0;
  std::int32_t endLine = 0;
  ShortString fs, quotes, pattern, separator, embrace;
  // The second mode: the scan of blocks against the scan line by line.
  bool compareScans = false;
  bool matchHandler = false;  // OnPatternMatched assigned
  bool tokensUnread = false;  // and it leaves the token list alone
  bool outputFile = false;
  bool outputSink = false;  // an OutputSink instead of the output file, which each part would empty
  bool sinkCrLf = false;
  std::size_t partLines = 0;  // not 0: the scan of blocks is one in parts of this many lines
};

Settings ReadSettings(InputCursor& input) {
  Settings settings;
  std::uint8_t switches = input.Byte();
  settings.action = (switches & 1) != 0 ? 3 : 1;
  settings.matchQuotes = (switches & 2) != 0;
  settings.filterQuotes = (switches & 4) != 0;
  settings.convert = static_cast<TBrellconvert>((switches >> 3 & 3) % 3);
  settings.compareScans = (switches & 32) != 0;
  settings.matchHandler = settings.compareScans && (switches & 64) != 0;
  settings.outputFile = settings.compareScans && (switches & 128) != 0;
  std::uint8_t start = input.Byte();
  settings.startLine = start % 8;
  settings.tokensUnread = (start & 8) != 0;
  if (settings.compareScans && (start & 16) != 0) {
    settings.partLines = (start >> 5) + 1u;
    settings.outputSink = settings.outputFile;
    settings.outputFile = false;
  }
  std::uint8_t end = input.Byte();
  settings.endLine = end % 12;
  settings.sinkCrLf = (end & 128) != 0;
  input.ExpandRepeats(TQuirn::LineSize, kExpandedBudget);
  settings.fs = input.Field();
  settings.quotes = input.Field();
  settings.pattern = input.Field();
  settings.separator = input.Field();
  settings.embrace = input.Field();
  return settings;
}

void ApplyTokenizing(const Settings& settings, TQuirn& quirn) {
  quirn.FS = settings.fs.empty() ? ShortString(" \t") : settings.fs;  // Execute's default separators
  quirn.QuoteChars = settings.quotes;
  quirn.MatchQuotes = settings.matchQuotes;
  quirn.FilterQuotes = settings.filterQuotes;
  quirn.ConvertCase = settings.convert;
}

// The settings of a scan of the file: the component's own FS (an empty one gets Execute's default).
void ApplyScan(const Settings& settings, const std::string& inputName, TQuirn& quirn) {
  ApplyTokenizing(settings, quirn);
  quirn.FS = settings.fs;
  quirn.Filename = inputName;
  quirn.Action = settings.action;
  quirn.Pattern = settings.pattern;
  quirn.StartLine = settings.startLine;
  quirn.EndLine = settings.endLine;
}

// What the scan must have done.
struct Outcome {
  std::string output;
  int matches = 0;
  int scans = 0;
  int begins = 0;
  int ends = 0;
  int badStartLine = 0;  // error 2
  int otherErrors = 0;
  bool operator==(const Outcome&) const = default;
};

// An output line by hand: each element (embraced token and separator) cut to 255 characters.
std::string JoinTokens(const TQuirn& quirn, const Settings& settings) {
  std::string line;
  bool embrace = settings.embrace.size() >= 2;
  for (std::int16_t i = 0; i < quirn.TokenCount(); ++i) {
    std::string element;
    if (embrace) element += settings.embrace[0];
    element += quirn.GetToken(i).view();
    if (embrace) element += settings.embrace[1];
    if (i + 1 < quirn.TokenCount()) element += settings.separator.view();
    line += element.substr(0, ShortString::MaxLength);
  }
  return line;
}

// The scan by hand: the line reader, ParseLine on a second component, the matching rules of tests/support.
Outcome ExpectedOutcome(const std::string& inputName, const Settings& settings) {
  Outcome expected;
  TQuirn quirn;
  ApplyTokenizing(settings, quirn);
  TTextReader reader(inputName, TTextReader::ReadAheadMode::Never);
  std::int32_t startLine = settings.startLine == 0 ? 1 : settings.startLine;
  std::int32_t endLine = settings.endLine != 0 && settings.endLine < startLine ? startLine : settings.endLine;
  for (std::int32_t line = 1; line < startLine; ++line) {
    reader.ReadLine(quirn.LineText);
    if (reader.AtEnd()) {
      expected.badStartLine = 1;
      return expected;
    }
  }
  expected.begins = 1;
  for (std::int32_t lineNumber = startLine - 1; !reader.AtEnd(); ++lineNumber) {
    reader.ReadLine(quirn.LineText);
    if (endLine != 0 && lineNumber >= endLine) break;
    quirn.ParseLine();
    for (std::int16_t i = 0; i < quirn.TokenCount() && settings.action == 3; ++i)
      expected.matches +=
          reference::MatchPattern(settings.pattern.view(), quirn.GetToken(i).view(), settings.convert);
    if (quirn.TokenCount() > 0) expected.output += JoinTokens(quirn, settings) + "\r\n";
    ++expected.scans;
  }
  expected.ends = 1;
  return expected;
}

// A file in memory, named through /proc so that the scan opens and creates it by name; it needs no
// directory, so nothing is left behind however the fuzzer ends.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("scan_fuzzer", MFD_CLOEXEC)) { Check(fd_ >= 0, "memfd_create"); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  [[nodiscard]] std::string Name() const { return "/proc/self/fd/" + std::to_string(fd_); }

  void Write(std::string_view contents) const {
    Check(ftruncate(fd_, 0) == 0, "emptying a memory file");
    for (std::size_t done = 0; done < contents.size();) {
      ssize_t written = pwrite(fd_, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
      Check(written > 0, "writing a memory file");
      done += static_cast<std::size_t>(written);
    }
  }
  [[nodiscard]] std::string Read() const {
    struct stat status {};
    Check(fstat(fd_, &status) == 0, "measuring a memory file");
    std::string contents(static_cast<std::size_t>(status.st_size), '\0');
    for (std::size_t done = 0; done < contents.size();) {
      ssize_t count = pread(fd_, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
      Check(count > 0, "reading a memory file");
      done += static_cast<std::size_t>(count);
    }
    return contents;
  }

 private:
  int fd_;  // open for the life of the process
};

Outcome ScanOutcome(const std::string& inputName, const MemoryFile& output, const Settings& settings) {
  Outcome outcome;
  TQuirn quirn;
  ApplyScan(settings, inputName, quirn);
  quirn.OutputFile = output.Name();
  quirn.OutputOverwrite = true;
  quirn.OutputSeparator = settings.separator;
  quirn.OutputEmbraceChars = settings.embrace;
  quirn.OnBegin = [&] { ++outcome.begins; };
  quirn.OnEnd = [&] { ++outcome.ends; };
  quirn.OnScan = [&] { ++outcome.scans; };
  quirn.OnPatternMatched = [&] { ++outcome.matches; };
  quirn.OnError = [&](std::int16_t number, const ShortString&) {
    ++(number == 2 ? outcome.badStartLine : outcome.otherErrors);
  };
  output.Write("left from before");  // the scan must empty it
  quirn.Execute();
  Check(quirn.Errnum() == 0 && quirn.LineNumber() == 0 && !quirn.InQuote(), "a finished scan is reset");
  outcome.output = output.Read();
  return outcome;
}

// What one scan lets a program see: an entry for each event, with the state it sees, and one for what
// the scan leaves.
using ScanRecord = std::vector<std::string>;

template <typename Integer>
std::string Number(Integer value) {
  return std::to_string(value);
}

// The state of the last line read: its number, progress and quote state, its text and its tokens.
std::string LineState(const TQuirn& quirn) {
  std::string state = "line " + Number(quirn.LineNumber()) + " percent " + Number(quirn.PercentDone()) +
                      " inQuote " + Number(quirn.InQuote()) + " text [" + std::string(quirn.LineText) +
                      "] tokens " + Number(quirn.TokenCount());
  for (std::int16_t i = 0; i < quirn.TokenCount(); ++i)
    state += " <" + quirn.GetToken(i).str() + ">";
  return state;
}

// Records each OnPatternMatched: the line's number, progress and quote state, its token count and, unless
// the settings leave the tokens unread, the matched token: the line's next token that matches by the
// reference rules, as the scan tests its tokens in order. A line's text is recorded at its first match.
class MatchRecorder {
 public:
  MatchRecorder(const TQuirn& quirn, const Settings& settings, ScanRecord& record)
      : quirn_(quirn), settings_(settings), record_(record) {}

  void operator()() {
    if (!started_ || quirn_.LineNumber() != line_) StartLine();
    std::string entry = "matched line " + Number(line_) + " percent " + Number(quirn_.PercentDone()) +
                        " inQuote " + Number(quirn_.InQuote()) + " tokens " + Number(quirn_.TokenCount());
    if (!settings_.tokensUnread) entry += " <" + NextMatchingToken() + ">";
    record_.push_back(std::move(entry));
  }

 private:
  void StartLine() {
    started_ = true;
    line_ = quirn_.LineNumber();
    nextToken_ = 0;
    record_.push_back("matching text [" + std::string(quirn_.LineText) + "]");
  }

  std::string NextMatchingToken() {
    for (; nextToken_ < quirn_.TokenCount(); ++nextToken_) {
      ShortString token = quirn_.GetToken(nextToken_);
      if (reference::MatchPattern(settings_.pattern.view(), token.view(), settings_.convert)) {
        ++nextToken_;
        return token.str();
      }
    }
    return "(no further match)";
  }

  const TQuirn& quirn_;
  const Settings& settings_;
  ScanRecord& record_;
  bool started_ = false;
  std::int32_t line_ = 0;
  std::int16_t nextToken_ = 0;
};

// Where the parts of the text begin: at every `partLines`th line start, by the reader's rules; then its end.
std::vector<std::int64_t> PartStarts(std::string_view text, std::size_t partLines) {
  std::vector<std::int64_t> starts = {0};
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    at = end + 1;
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    if (++line % partLines == 0 && at < text.size()) starts.push_back(static_cast<std::int64_t>(at));
  }
  starts.push_back(static_cast<std::int64_t>(text.size()));
  return starts;
}

struct Totals {
  std::uint64_t scanned = 0;
  std::uint64_t matched = 0;
};

// Runs the scan: whole, or in the parts that begin at `parts` (each from where the one before ended, until
// one ends the text), on the same component; the tokens of all its runs.
Totals ExecuteScan(TQuirn& quirn, const std::vector<std::int64_t>* parts, ScanRecord& record) {
  Totals totals;
  auto execute = [&] {
    try {
      quirn.Execute();
    } catch (const std::exception& error) {
      record.push_back(std::string("threw ") + error.what());
    }
    totals.scanned += quirn.TokensScanned();
    totals.matched += quirn.TokensMatched();
  };
  if (parts == nullptr) {
    execute();
    return totals;
  }
  TQuirn::TScanPart part;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    part.Begin = (*parts)[i];
    part.End = i + 2 == parts->size() ? -1 : (*parts)[i + 1];
    quirn.ScanPart = part;
    execute();
    const TQuirn::TScanPartEnd& end = quirn.ScanPartEnd();
    if (!end.ReachedEnd) break;
    part.LinesBefore = end.LineNumber;
    part.BytesReadBefore = end.BytesRead;
    part.InQuote = end.InQuote;
  }
  return totals;
}

// An OutputSink that keeps what is committed, in rooms of exactly the size reserved, so that the
// sanitizers see a write past one.
class KeepingSink : public TOutputSink {
 public:
  explicit KeepingSink(bool crLf) : crLf_(crLf) {}
  [[nodiscard]] bool EndsLinesWithCrLf() const noexcept override { return crLf_; }
  char* Reserve(std::size_t length) override {
    room_ = std::make_unique<char[]>(length);
    reserved_ = length;
    return room_.get();
  }
  void Commit(const char* end) override {
    const auto count = static_cast<std::size_t>(end - room_.get());
    Check(count <= reserved_, "a sink's commit stays within the room reserved");
    kept_.append(room_.get(), count);
  }
  [[nodiscard]] const std::string& Kept() const noexcept { return kept_; }

 private:
  bool crLf_;
  std::unique_ptr<char[]> room_;
  std::size_t reserved_ = 0;
  std::string kept_;
};

// One scan of the second mode; `lineByLine` assigns an OnScan that does nothing; `parts` scans in parts.
ScanRecord RecordScan(const std::string& inputName, const MemoryFile& output, const Settings& settings,
                      bool lineByLine, const std::vector<std::int64_t>* parts = nullptr) {
  ScanRecord record;
  TQuirn quirn;
  KeepingSink sink(settings.sinkCrLf);
  ApplyScan(settings, inputName, quirn);
  if (settings.outputFile) {
    quirn.OutputFile = output.Name();
    quirn.OutputOverwrite = true;
  }
  if (settings.outputSink) quirn.OutputSink = &sink;
  quirn.OutputSeparator = settings.separator;
  quirn.OutputEmbraceChars = settings.embrace;
  if (settings.partLines == 0) {  // each part raises its own
    quirn.OnBegin = [&] { record.push_back("begin " + LineState(quirn)); };
    quirn.OnEnd = [&] { record.push_back("end " + LineState(quirn)); };
  }
  quirn.OnError = [&](std::int16_t number, const ShortString& text) {
    record.push_back("error " + Number(number) + " " + text.str() + " " + LineState(quirn));
  };
  if (settings.matchHandler) quirn.OnPatternMatched = MatchRecorder(quirn, settings, record);
  if (lineByLine) quirn.OnScan = [] {};
  output.Write("left from before");
  const Totals totals = ExecuteScan(quirn, parts, record);
  record.push_back("after " + LineState(quirn) + " action " + Number(quirn.Action) + " lines " +
                   Number(quirn.StartLine) + "-" + Number(quirn.EndLine) + " errnum " +
                   Number(quirn.Errnum()) + " errtext " + quirn.Errtext().str() + " scanned " +
                   Number(totals.scanned) + " matched " + Number(totals.matched) + " output line [" +
                   std::string(quirn.OutputLine()) + "]");
  record.push_back("output file [" + output.Read() + "]");
  record.push_back("output sink [" + sink.Kept() + "]");
  return record;
}

// Up to 200 characters of an entry from `from` on, with control and 8-bit characters as \xHH.
std::string Printable(const std::string& entry, std::size_t from) {
  std::string shown;
  for (std::size_t i = from; i < entry.size() && i < from + 200; ++i) {
    auto c = static_cast<unsigned char>(entry[i]);
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
      continue;
    }
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", c);
    shown += code;
  }
  return shown;
}

// Shows where the two records part, for the report of a finding.
void PrintFirstDifference(const ScanRecord& blocks, const ScanRecord& lines) {
  std::size_t entry = 0;
  while (entry < blocks.size() && entry < lines.size() && blocks[entry] == lines[entry])
    ++entry;
  const std::string none = "(none)";
  const std::string& a = entry < blocks.size() ? blocks[entry] : none;
  const std::string& b = entry < lines.size() ? lines[entry] : none;
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    ++at;
  std::size_t from = at < 80 ? 0 : at - 80;
  std::fprintf(stderr, "entry %zu of %zu and %zu, character %zu:\nblocks: %s\nlines:  %s\n", entry,
               blocks.size(), lines.size(), at, Printable(a, from).c_str(), Printable(b, from).c_str());
}

void CompareScans(const std::string& inputName, std::string_view text, const MemoryFile& output,
                  const Settings& settings) {
  const std::vector<std::int64_t> parts = PartStarts(text, std::max<std::size_t>(settings.partLines, 1));
  ScanRecord blocks =
      RecordScan(inputName, output, settings, false, settings.partLines != 0 ? &parts : nullptr);
  ScanRecord lines = RecordScan(inputName, output, settings, true);
  if (blocks == lines) return;
  PrintFirstDifference(blocks, lines);
  Fail(settings.partLines != 0
           ? "a scan in parts leaves and raises what the scan of the whole file line by line does"
           : "a scan that nothing watches line by line leaves and raises what the scan line by line does");
}

}  // namespace
}  // namespace quirn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quirn::fuzz;
  InputCursor cursor(data, size);
  Settings settings = ReadSettings(cursor);
  static const MemoryFile input;
  static const MemoryFile output;
  input.Write(cursor.Rest());
  if (settings.compareScans) {
    CompareScans(input.Name(), cursor.Rest(), output, settings);
    return 0;
  }
  Outcome expected = ExpectedOutcome(input.Name(), settings);
  Outcome actual = ScanOutcome(input.Name(), output, settings);
  Check(actual.otherErrors == 0, "a scan of a readable file reports no read error");
  Check(actual == expected, "the scan gives the output, events and matches of a scan by hand");
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  return quirn::fuzz::DenseMutator(quirn::fuzz::kShape, seed).Mutate(data, size, maxSize);
}
