// TQuirnPrivate::ScanFile and BuildOutputLine: the file scan behind Action 1 and 3, and the output file.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "component/quirn.h"
#include "component/quirn_p.h"
#include "component/run_control.h"
#include "component/scan/scan_files.h"
#include "component/tokenizer/output_elements.h"
#include "component/tokenizer/token_join.h"
#include "platform/ansi_case.h"
#include "platform/application.h"
#include "platform/in_out_error.h"
#include "platform/slack.h"
#include "platform/text_file.h"

namespace quirn {

// The reader fills LineText as a TLineBuffer.
static_assert(TQuirn::LineSize == TextLineSize);

namespace {

constexpr char kNoFile[] = "File Does not exist";
constexpr char kBadStartLine[] = "Invalid Starting Line Number";
constexpr char kReadError[] = "File I/O Error";

bool HasDirectoryPart(std::string_view name) {
  return name.find('/') != std::string_view::npos;
}

// The program's own directory with its trailing "/".
std::string ProgramDirectory() {
  std::string exe = Application.ExeName();
  return exe.substr(0, exe.rfind('/') + 1);
}

constexpr std::int32_t kMaxPercent = std::numeric_limits<std::int32_t>::max();

std::int32_t Percent(std::int64_t bytesRead, std::int64_t inputSize) {
  std::int64_t percent = bytesRead * 100 / inputSize;
  return static_cast<std::int32_t>(std::min<std::int64_t>(percent, kMaxPercent));
}

// The fewest bytes read that make the percentage exceed `percent`: the ceiling of (percent + 1) * size
// / 100, computed without overflow (a result past the 64-bit range is never reached).
std::int64_t BytesForPercentAbove(std::int32_t percent, std::int64_t inputSize) {
  if (percent == kMaxPercent) return std::numeric_limits<std::int64_t>::max();
  const std::int64_t next = std::int64_t{percent} + 1;
  const std::int64_t hundredths = inputSize / 100;
  if (hundredths != 0 && next > std::numeric_limits<std::int64_t>::max() / hundredths - 1)
    return std::numeric_limits<std::int64_t>::max();
  return hundredths * next + (inputSize % 100 * next + 99) / 100;
}

// What PercentDone is a percentage of: the file's size, or its size after the part's origin.
std::int64_t InputSizeOf(const std::optional<TQuirn::TScanPart>& part, int descriptor,
                         const std::string& inputName) {
  if (part && part->InputSize >= 0) return part->InputSize;
  const std::int64_t origin = part ? part->Origin : 0;
  const std::int64_t size = descriptor >= 0 ? FileSizeOf(descriptor, inputName) : FileSizeOf(inputName);
  return std::max<std::int64_t>(size - origin, 0);
}

// A name of the input as the scan reads it, for comparing files: Filename, or the open descriptor.
std::string ReadFileName(int descriptor, const std::string& inputName) {
  return descriptor >= 0 ? "/proc/self/fd/" + std::to_string(descriptor) : inputName;
}

// Whether the input exists as the scan sees it: by name, or as the open descriptor is (not a directory).
bool InputExists(int descriptor, const std::string& inputName) noexcept {
  return descriptor >= 0 ? DescriptorExists(descriptor) : FileExists(inputName);
}

}  // namespace

void TQuirn::BuildOutputLine() {
  d_->BuildOutputLine();
}

// OutputFile as it is when it names a directory, else placed in the program's directory.
std::string TQuirn::OutputName() const {
  if (HasDirectoryPart(OutputFile)) return OutputFile.str();
  return (ShortString(ProgramDirectory()) + OutputFile).str();
}

namespace detail {

void TQuirnPrivate::ScanFile() {
  Application.ProcessMessages();
  if (q.StartLine == 0) q.StartLine = 1;
  if (q.EndLine != 0 && q.EndLine < q.StartLine) q.EndLine = q.StartLine;
  lineNumber = 0;
  tokensScanned = 0;
  tokensMatched = 0;
  ScanProgress progress;
  std::string inputName = q.Filename.str();
  if (!InputExists(q.InputDescriptor, inputName)) {
    ReportError(1, kNoFile);
    ClearError();
    return;
  }
  const std::optional<TQuirn::TScanPart>& part = q.ScanPart;
  std::optional<TReadRange> range;
  if (part) {
    range = TReadRange{part->Origin, part->Begin, part->End};
    // Where the scan of the text before the part left them.
    progress.LineNumber = lineNumber = part->LinesBefore;
    progress.BytesRead = part->BytesReadBefore;
    inQuote = part->InQuote;
  }
  partEnd = {progress.LineNumber, progress.BytesRead, inQuote, false};
  progress.InputSize = InputSizeOf(part, q.InputDescriptor, inputName);
  // A nested run reads on this thread: the run it interrupted holds a read-ahead thread already, and
  // every level of nesting would hold one more.
  ScanFiles files(inputName, range, q.InputDescriptor,
                  RunIsNested() ? TTextReader::ReadAheadMode::Never : TTextReader::ReadAheadMode::Auto);
  if (!q.OutputFile.empty()) {
    std::string outputName = q.OutputName();
    if (!FileExists(outputName) || q.OutputOverwrite) {
      q.OutputFile = outputName;
      // Creating the output would empty the input before it is read.
      if (IsSameFile(outputName, ReadFileName(q.InputDescriptor, inputName)))
        throw EInOutError(EINVAL, "cannot create " + outputName + ": it is the input file");
      files.output.emplace(outputName);
    }
  }
  outputFileOpen = files.output.has_value();
  if (SkipLines(files, progress)) {
    if (q.OnBegin) q.OnBegin();
    ScanLines(files, progress);
  }
  outputFileOpen = false;
}

// Reads the lines before StartLine; false when the scan has ended with an error, or with its part.
bool TQuirnPrivate::SkipLines(ScanFiles& files, ScanProgress& progress) {
  // A part that begins after a skipped line first tests for the end of the text, where the scan of the
  // whole text tests right after reading that line, before counting it: a Ctrl-Z or a failing read at the
  // part's start then ends the skip as it ends it there.
  if (q.ScanPart && progress.LineNumber > 0 && progress.LineNumber < q.StartLine) {
    lineNumber = --progress.LineNumber;
    CountBytesRead(progress, 0, percentDone);
    if (!SkippedLineLeavesText(files, progress)) return false;
  }
  while (progress.LineNumber + 1 < q.StartLine) {
    if (!GuardedRead(files, progress)) {
      ReportError(3, kReadError);
      files.Close();
      ClearError();
      return false;
    }
    if (!SkippedLineLeavesText(files, progress)) return false;
  }
  return true;
}

// Counts the skipped line just read when text follows it (an unguarded test, whose failing read leaves
// Execute). Otherwise the scan ends: with error 2 at the end of the text, or quietly at the end of its
// part, when the whole part lies before StartLine and the text goes on in the next one.
bool TQuirnPrivate::SkippedLineLeavesText(ScanFiles& files, ScanProgress& progress) {
  const bool atEnd = files.input.AtEnd();
  const bool partEnds = atEnd && files.input.ReachedRangeEnd();
  if (atEnd && !partEnds) {
    ReportError(2, kBadStartLine);  // the files are still open while OnError runs
    files.Close();
    ClearError();
    lineNumber = 0;
    ShowDone();
    return false;
  }
  lineNumber = ++progress.LineNumber;
  if (partEnds) {
    partEnd = {progress.LineNumber, progress.BytesRead, inQuote, true};
    files.Close();
    lineNumber = 0;
    return false;
  }
  return true;
}

void TQuirnPrivate::ScanLines(ScanFiles& files, ScanProgress& progress) {
  bool reachedEnd = false;
  UpdateScanPath();
  for (;;) {
    if (files.input.AtEnd()) {
      reachedEnd = files.input.ReachedRangeEnd();
      break;
    }
    if (q.Action == 2) break;
    if (run->flags.Aborted) {  // Done was clicked: end the run as at the end of the input
      run->flags.Aborted = false;
      q.Action = 2;
      break;
    }
    if (path.blockLines) UpdateScanPath();  // a sink, or the handler of a match, may watch the scan now
    if (path.blockLines) {
      ScanBlockLines(files, progress);  // all but the line after them
      if (q.Action == 2) break;         // a sink asked to end the scan
    }
    if (!GuardedRead(files, progress)) {
      ReportError(3, kReadError);
      files.Close();
      ClearError();
      return;
    }
    if (q.EndLine != 0 && progress.LineNumber >= q.EndLine) {
      ShowDone();
      break;
    }
    ParseMeasuredLine(files.input.TextLength());
    if (matchPatterns) MatchTokens();
    lineNumber = ++progress.LineNumber;
    if ((files.output || q.OutputSink != nullptr) && q.tokenCount_ > 0) WriteOutputLine(files);
    if (ShownWindow() != nullptr) ShowScannedLine();
    tokensScanned += static_cast<std::uint64_t>(q.tokenCount_);
    if (q.OnScan) q.OnScan();
    WaitAfterLine(run->flags);
  }
  partEnd = {progress.LineNumber, progress.BytesRead, inQuote, reachedEnd};
  files.Close();
  lineNumber = 0;
  if (q.OnEnd) q.OnEnd();
  ShowDone();
}

// Reads the next line into LineText and counts it. Any failure on the way is reported as a read error.
bool TQuirnPrivate::GuardedRead(ScanFiles& files, ScanProgress& progress) noexcept {
  try {
    files.input.ReadLine(q.LineText);
    CountBytesRead(progress, static_cast<std::int64_t>(files.input.TextLength()) + 2, percentDone);
    return true;
  } catch (...) {
    return false;
  }
}

// Counts the bytes of lines read as BytesRead does (each line's text and 2), and sets the percentage.
void TQuirnPrivate::CountBytesRead(ScanProgress& progress, std::int64_t bytes,
                                   std::int32_t& percent) noexcept {
  progress.BytesRead += bytes;
  if (progress.InputSize != 0 && progress.BytesRead >= progress.NextPercentAt) {
    percent = Percent(progress.BytesRead, progress.InputSize);
    progress.NextPercentAt = BytesForPercentAbove(percent, progress.InputSize);
  }
}

// The line's output line, to the output file and the sink.
void TQuirnPrivate::WriteOutputLine(ScanFiles& files) {
  BuildOutputLine();
  const std::string_view line = q.OutputLine();
  if (files.output) files.output->WriteLine(line);
  if (TOutputSink* sink = q.OutputSink) {
    const std::string_view lineEnd = sink->EndsLinesWithCrLf() ? "\r\n" : "\n";
    char* place = sink->Reserve(line.size() + lineEnd.size());
    std::memcpy(place, line.data(), line.size());
    std::memcpy(place + line.size(), lineEnd.data(), lineEnd.size());
    sink->Commit(place + line.size() + lineEnd.size());
  }
}

void TQuirnPrivate::BuildOutputLine() {
  if (q.tokenCount_ == 0) return;
  // The line may grow past 8192 characters: nothing is cut. Each element takes at most 255.
  const auto count = static_cast<std::size_t>(q.tokenCount_);
  std::size_t longest = std::max(count * ShortString::MaxLength + 1, kLongestJoinedLine + kJoinPast);
  if (outputBuffer.size() < longest) outputBuffer.resize(longest);
  char* out = JoinCountedLine(outputBuffer.data());
  if (out == nullptr) {
    bool embrace = false;
    const ElementFrame frame = ElementFrameOf(q.OutputEmbraceChars, q.OutputSeparator, embrace);
    out = embrace ? PutElements<true>(outputBuffer.data(), Tokens(), count, frame)
                  : PutElements<false>(outputBuffer.data(), Tokens(), count, frame);
  }
  *out = '\0';
  outputLength = static_cast<std::size_t>(out - outputBuffer.data());
  if (TVisualsWindow* window = ShownWindow()) window->SetText(TVisualsText::Memo3, q.OutputLine());
}

// BuildOutputLine for a line that was only counted, straight from its text, which leaves its tokens
// unsplit; null when the line or the settings need the tokens themselves.
char* TQuirnPrivate::JoinCountedLine(char* out) const {
  const bool joins = JoinsText(q.MatchQuotes && q.FilterQuotes, q.OutputEmbraceChars.size() >= 2,
                               q.OutputSeparator.size() > 1);
  if (!joins || charClasses.joiner == nullptr || !splitPending || pendingInQuote ||
      pendingLength > kLongestJoinedLine)
    return nullptr;
  const bool separated = !q.OutputSeparator.empty();
  return charClasses.joiner(pendingLine, pendingLength, sizeof pendingLine, charClasses,
                            separated ? q.OutputSeparator[0] : '\0', separated, out);
}

void TQuirnPrivate::ReportError(std::int16_t number, const char* text) {
  errnum = number;
  errtext = text;
  if (q.OnError) q.OnError(errnum, errtext);
}

void TQuirnPrivate::ClearError() noexcept {
  errnum = 0;
  errtext.clear();
}

void TQuirnPrivate::ShowScannedLine() {
  TVisualsWindow* window = ShownWindow();
  if (window == nullptr) return;
  window->SetText(TVisualsText::mainpanel, "Scanning...");
  window->SetText(TVisualsText::textlabel, "Text (length = " + std::to_string(lstrlen(q.LineText)) + ")");
  window->SetText(TVisualsText::tokenlabel, std::to_string(q.tokenCount_) + " Tokens");
  window->SetText(TVisualsText::linepanel, "Line: " + std::to_string(lineNumber));
  int percent = std::clamp(percentDone, 0, 100);
  window->SetPercent(TVisualsMeter::meter, percent);
  window->SetPercent(TVisualsMeter::Outputmeter, percent);
}

void TQuirnPrivate::ShowDone() {
  TVisualsWindow* window = ShownWindow();
  if (window == nullptr || !keepVisuals) return;
  window->SetText(TVisualsText::mainpanel, "Done");
  window->SetEnabled(TVisualsButton::btnpause, false);
  window->SetEnabled(TVisualsButton::btnResume, false);
  window->SetEnabled(TVisualsButton::btnstep, false);
}

}  // namespace detail
}  // namespace quirn
