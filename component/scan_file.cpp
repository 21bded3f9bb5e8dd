// TQuirn::ScanFile and BuildOutputLine: the file scan behind Action 1 and 3, and the output file.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "component/detail/output_elements.h"
#include "component/detail/quirn_p.h"
#include "component/detail/scan_files.h"
#include "component/detail/token_join.h"
#include "component/quirn.h"
#include "component/run_control.h"
#include "platform/ansi_case.h"
#include "platform/application.h"
#include "platform/in_out_error.h"
#include "platform/slack.h"
#include "platform/text_file.h"

namespace quirn {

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
std::int64_t InputSizeOf(const std::optional<TQuirn::TScanPart>& part, const std::string& inputName) {
  if (part && part->InputSize >= 0) return part->InputSize;
  const std::int64_t origin = part ? part->Origin : 0;
  return std::max<std::int64_t>(FileSizeOf(inputName) - origin, 0);
}

}  // namespace

void TQuirn::ScanFile() {
  Application.ProcessMessages();
  if (StartLine == 0) StartLine = 1;
  if (EndLine != 0 && EndLine < StartLine) EndLine = StartLine;
  d_->lineNumber = 0;
  d_->tokensScanned = 0;
  d_->tokensMatched = 0;
  ScanProgress progress;
  std::string inputName = Filename.str();
  if (!FileExists(inputName)) {
    ReportError(1, kNoFile);
    ClearError();
    return;
  }
  std::optional<TReadRange> range;
  if (ScanPart) {
    range = TReadRange{ScanPart->Origin, ScanPart->Begin, ScanPart->End};
    // Where the scan of the text before the part left them.
    progress.LineNumber = d_->lineNumber = ScanPart->LinesBefore;
    progress.BytesRead = ScanPart->BytesReadBefore;
    d_->inQuote = ScanPart->InQuote;
  }
  d_->partEnd = {progress.LineNumber, progress.BytesRead, d_->inQuote, false};
  progress.InputSize = InputSizeOf(ScanPart, inputName);
  ScanFiles files(inputName, range);
  if (!OutputFile.empty()) {
    std::string outputName = OutputName();
    if (!FileExists(outputName) || OutputOverwrite) {
      OutputFile = outputName;
      // Creating the output would empty the input before it is read.
      if (IsSameFile(outputName, inputName))
        throw EInOutError(EINVAL, "cannot create " + outputName + ": it is the input file");
      files.output.emplace(outputName);
    }
  }
  if (!SkipLines(files, progress)) return;
  if (OnBegin) OnBegin();
  ScanLines(files, progress);
}

// Reads the lines before StartLine; false when the scan has ended with an error, or with its part.
bool TQuirn::SkipLines(ScanFiles& files, ScanProgress& progress) {
  while (progress.LineNumber + 1 < StartLine) {
    if (!GuardedRead(files, progress)) {
      ReportError(3, kReadError);
      files.Close();
      ClearError();
      return false;
    }
    const bool partEnds = files.input.AtEnd() && files.input.ReachedRangeEnd();
    if (files.input.AtEnd() && !partEnds) {
      ReportError(2, kBadStartLine);  // the files are still open while OnError runs
      files.Close();
      ClearError();
      d_->lineNumber = 0;
      ShowDone();
      return false;
    }
    d_->lineNumber = ++progress.LineNumber;
    if (partEnds) {  // the whole part lies before StartLine: the text goes on in the next one
      d_->partEnd = {progress.LineNumber, progress.BytesRead, d_->inQuote, true};
      files.Close();
      d_->lineNumber = 0;
      return false;
    }
  }
  return true;
}

void TQuirn::ScanLines(ScanFiles& files, ScanProgress& progress) {
  bool reachedEnd = false;
  for (;;) {
    if (files.input.AtEnd()) {
      reachedEnd = files.input.ReachedRangeEnd();
      break;
    }
    if (Action == 2) break;
    if (RunControl.Aborted) {  // Done was clicked: end the run as at the end of the input
      RunControl.Aborted = false;
      Action = 2;
      break;
    }
    if (!OnScan && ScansBlocks(files)) {
      ScanBlockLines(files, progress);  // all but the line after them
      if (Action == 2) break;           // a sink asked to end the scan
    }
    if (!GuardedRead(files, progress)) {
      ReportError(3, kReadError);
      files.Close();
      ClearError();
      return;
    }
    if (EndLine != 0 && progress.LineNumber >= EndLine) {
      ShowDone();
      break;
    }
    ParseMeasuredLine(files.input.TextLength());
    if (d_->matchPatterns) MatchTokens();
    d_->lineNumber = ++progress.LineNumber;
    if ((files.output || OutputSink != nullptr) && tokenCount_ > 0) WriteOutputLine(files);
    if (ShownWindow() != nullptr) ShowScannedLine();
    d_->tokensScanned += static_cast<std::uint64_t>(tokenCount_);
    if (OnScan) OnScan();
    WaitAfterLine();
  }
  d_->partEnd = {progress.LineNumber, progress.BytesRead, d_->inQuote, reachedEnd};
  files.Close();
  d_->lineNumber = 0;
  if (OnEnd) OnEnd();
  ShowDone();
}

// Reads the next line into LineText and counts it. Any failure on the way is reported as a read error.
bool TQuirn::GuardedRead(ScanFiles& files, ScanProgress& progress) noexcept {
  try {
    files.input.ReadLine(LineText);
    CountBytesRead(progress, static_cast<std::int64_t>(files.input.TextLength()) + 2, d_->percentDone);
    return true;
  } catch (...) {
    return false;
  }
}

// Counts the bytes of lines read as BytesRead does (each line's text and 2), and sets the percentage.
void TQuirn::CountBytesRead(ScanProgress& progress, std::int64_t bytes, std::int32_t& percentDone) noexcept {
  progress.BytesRead += bytes;
  if (progress.InputSize != 0 && progress.BytesRead >= progress.NextPercentAt) {
    percentDone = Percent(progress.BytesRead, progress.InputSize);
    progress.NextPercentAt = BytesForPercentAbove(percentDone, progress.InputSize);
  }
}

// The line's output line, to the output file and the sink.
void TQuirn::WriteOutputLine(ScanFiles& files) {
  BuildOutputLine();
  const std::string_view line = OutputLine();
  if (files.output) files.output->WriteLine(line);
  if (TOutputSink* sink = OutputSink) {
    const std::string_view lineEnd = sink->EndsLinesWithCrLf() ? "\r\n" : "\n";
    char* place = sink->Reserve(line.size() + lineEnd.size());
    std::memcpy(place, line.data(), line.size());
    std::memcpy(place + line.size(), lineEnd.data(), lineEnd.size());
    sink->Commit(place + line.size() + lineEnd.size());
  }
}

void TQuirn::BuildOutputLine() {
  if (tokenCount_ == 0) return;
  // The line may grow past 8192 characters: nothing is cut. Each element takes at most 255.
  const auto count = static_cast<std::size_t>(tokenCount_);
  std::size_t longest =
      std::max(count * ShortString::MaxLength + 1, detail::kLongestJoinedLine + detail::kJoinPast);
  if (d_->outputBuffer.size() < longest) d_->outputBuffer.resize(longest);
  char* out = JoinCountedLine(d_->outputBuffer.data());
  if (out == nullptr) {
    bool embrace = false;
    const detail::ElementFrame frame = detail::ElementFrameOf(OutputEmbraceChars, OutputSeparator, embrace);
    out = embrace ? detail::PutElements<true>(d_->outputBuffer.data(), Tokens(), count, frame)
                  : detail::PutElements<false>(d_->outputBuffer.data(), Tokens(), count, frame);
  }
  *out = '\0';
  d_->outputLength = static_cast<std::size_t>(out - d_->outputBuffer.data());
  if (TVisualsWindow* window = ShownWindow()) window->SetText(TVisualsText::Memo3, OutputLine());
}

// BuildOutputLine for a line that was only counted, straight from its text, which leaves its tokens
// unsplit; null when the line or the settings need the tokens themselves.
char* TQuirn::JoinCountedLine(char* out) const {
  const detail::TQuirnPrivate& d = *d_;
  if (d.charClasses.joiner == nullptr || !d.splitPending || d.pendingInQuote ||
      d.pendingLength > detail::kLongestJoinedLine)
    return nullptr;
  if (OutputEmbraceChars.size() >= 2 || OutputSeparator.size() > 1) return nullptr;
  const bool separated = !OutputSeparator.empty();
  return d.charClasses.joiner(d.pendingLine, d.pendingLength, sizeof d.pendingLine, d.charClasses,
                              separated ? OutputSeparator[0] : '\0', separated, out);
}

// OutputFile as it is when it names a directory, else placed in the program's directory.
std::string TQuirn::OutputName() const {
  if (HasDirectoryPart(OutputFile)) return OutputFile.str();
  return (ShortString(ProgramDirectory()) + OutputFile).str();
}

void TQuirn::ReportError(std::int16_t number, const char* text) {
  d_->errnum = number;
  d_->errtext = text;
  if (OnError) OnError(d_->errnum, d_->errtext);
}

void TQuirn::ClearError() noexcept {
  d_->errnum = 0;
  d_->errtext.clear();
}

void TQuirn::ShowScannedLine() {
  TVisualsWindow* window = ShownWindow();
  if (window == nullptr) return;
  window->SetText(TVisualsText::mainpanel, "Scanning...");
  window->SetText(TVisualsText::textlabel, "Text (length = " + std::to_string(lstrlen(LineText)) + ")");
  window->SetText(TVisualsText::tokenlabel, std::to_string(tokenCount_) + " Tokens");
  window->SetText(TVisualsText::linepanel, "Line: " + std::to_string(d_->lineNumber));
  int percent = std::clamp(d_->percentDone, 0, 100);
  window->SetPercent(TVisualsMeter::meter, percent);
  window->SetPercent(TVisualsMeter::Outputmeter, percent);
}

void TQuirn::ShowDone() {
  TVisualsWindow* window = ShownWindow();
  if (window == nullptr || !KeepVisuals()) return;
  window->SetText(TVisualsText::mainpanel, "Done");
  window->SetEnabled(TVisualsButton::btnpause, false);
  window->SetEnabled(TVisualsButton::btnResume, false);
  window->SetEnabled(TVisualsButton::btnstep, false);
}

}  // namespace quirn
