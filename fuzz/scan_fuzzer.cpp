// Fuzz target: a whole scan (Action 1 or 3) with an output file, on any file contents and settings. The
// output file, the events and the matches must be what reading the same file line by line, tokenizing
// each line and joining its tokens by hand gives.
//
// Input: a switch byte (1 Action 3, 2 MatchQuotes, 4 FilterQuotes, 8 and 16 ConvertCase), StartLine and
// EndLine bytes (0 to 7 and 0 to 11), then FS, QuoteChars, Pattern, OutputSeparator and
// OutputEmbraceChars, each up to a line feed; the rest is the file. Repeat codes after the three bytes
// (fuzz/fuzz_input.h) fill lines to the line buffer's bound and files past the reader's block.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
constexpr std::string_view kPatterns[] = {"\r\n", "x\r\n", "x\r", " x\r\n", "\x1a", "*"};
constexpr DenseShape kShape{3, 0, 1, TQuirn::LineSize, kLengths, kPatterns};

struct Settings {
  std::int16_t action = 1;
  bool matchQuotes = false;
  bool filterQuotes = false;
  TBrellconvert convert = ccNone;
  std::int32_t startLine = 0;
  std::int32_t endLine = 0;
  ShortString fs, quotes, pattern, separator, embrace;
};

Settings ReadSettings(InputCursor& input) {
  Settings settings;
  std::uint8_t switches = input.Byte();
  settings.action = (switches & 1) != 0 ? 3 : 1;
  settings.matchQuotes = (switches & 2) != 0;
  settings.filterQuotes = (switches & 4) != 0;
  settings.convert = static_cast<TBrellconvert>((switches >> 3 & 3) % 3);
  settings.startLine = input.Byte() % 8;
  settings.endLine = input.Byte() % 12;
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
  ApplyTokenizing(settings, quirn);
  quirn.FS = settings.fs;
  quirn.Filename = inputName;
  quirn.Action = settings.action;
  quirn.Pattern = settings.pattern;
  quirn.StartLine = settings.startLine;
  quirn.EndLine = settings.endLine;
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

}  // namespace
}  // namespace quirn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quirn::fuzz;
  InputCursor cursor(data, size);
  Settings settings = ReadSettings(cursor);
  static const MemoryFile input;
  static const MemoryFile output;
  input.Write(cursor.Rest());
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
