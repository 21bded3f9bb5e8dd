// TQuirn: the text-scanning component. Set its properties, assign its events, call Execute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "component/visuals_window.h"
#include "platform/component_base.h"
#include "platform/short_string.h"
#include "platform/slack.h"
#include "platform/string_list.h"

namespace quirn {

extern TVisualsWindow* VisualsForm;  // the window in use (component/run_control.h)

enum class TBrellconvert : std::uint8_t { ccNone = 0, ccUpper = 1, ccLower = 2 };
using enum TBrellconvert;

using TBrellEventtype = std::function<void()>;
using TBrellErrortype = std::function<void(std::int16_t Errnum, ShortString Errtext)>;

namespace detail {
struct CharClasses;
}

class TQuirn : public TComponent {
 public:
  // Characters kept of one line; LineText holds them and a terminator.
  static constexpr std::size_t LineSize = slack::kLineChars;

  explicit TQuirn(TComponent* AOwner = nullptr);
  ~TQuirn() override;

  // Published properties, in published order (the order a stored form assigns them).
  ShortString QuoteChars;
  TBrellconvert ConvertCase = ccNone;
  ShortString Filename;
  ShortString FS;
  std::int16_t Action = 0;
  ShortString Pattern;
  std::int32_t StartLine = 0;
  std::int32_t EndLine = 0;
  bool MatchQuotes = false;
  bool FilterQuotes = false;
  TBrellEventtype OnBegin;
  TBrellEventtype OnEnd;
  TBrellEventtype OnScan;
  TBrellErrortype OnError;
  TBrellEventtype OnConvertCase;
  TBrellEventtype OnPatternMatched;
  TBrellEventtype OnParse;
  [[nodiscard]] bool Visuals() const noexcept { return visuals_; }
  void SetVisuals(bool Value) noexcept;
  ShortString Visualcaption;
  std::int16_t Visualleft = 0;
  std::int16_t Visualtop = 0;
  [[nodiscard]] bool KeepVisuals() const noexcept { return keepVisuals_; }
  void SetKeepVisuals(bool Value) noexcept;
  ShortString OutputEmbraceChars;
  ShortString OutputFile;
  ShortString OutputSeparator;
  bool OutputOverwrite = false;
  [[nodiscard]] bool StepMode() const noexcept { return stepMode_; }
  void SetStepMode(bool Value) noexcept;

  // The line being tokenized, null-terminated. Write it before an Execute with Action 0. Aligned to a
  // cache line, which the tokenizer reads it by, so that a short line never straddles two pages.
  alignas(64) char LineText[LineSize + 1] = {};
  // Copies up to LineSize characters of the text into LineText and terminates it.
  void SetLineText(std::string_view text) noexcept;

  // Runs the job that Action selects; returns when the run, and any replay of it, is over.
  void Execute();
  // Splits LineText into TokenList, raising OnParse (and OnConvertCase), converting case first.
  void ParseLine();
  // Whether the token matches Pattern, with the case conversion that ConvertCase asks for.
  bool MatchPattern(ShortString Token);
  // Whether the one-character string is in the bracket class text (from "[" to its first "]").
  static bool MatchCharClass(const ShortString& Char, const ShortString& ClassText) noexcept;

  // Joins the current tokens into OutputLine, as a scan does for each line it writes: each embraced by
  // the first two OutputEmbraceChars when there are at least two, separated by OutputSeparator, every
  // element cut to 255 characters. With no tokens, OutputLine keeps its text.
  void BuildOutputLine();

  // The name a scan creates its output file under: OutputFile when it names a directory, else OutputFile
  // in the program's own directory.
  [[nodiscard]] std::string OutputName() const;

  // The token at a zero-based index; empty outside 0 to count - 1.
  [[nodiscard]] ShortString GetToken(std::int16_t Index) const noexcept;

  // State of the last line and run, for reading.
  [[nodiscard]] const TStringList& TokenList() const noexcept { return Tokens(); }
  [[nodiscard]] std::int16_t TokenCount() const noexcept { return tokenCount_; }
  [[nodiscard]] std::string_view OutputLine() const noexcept { return {outputBuffer_.data(), outputLength_}; }
  [[nodiscard]] std::int16_t Errnum() const noexcept { return errnum_; }
  [[nodiscard]] const ShortString& Errtext() const noexcept { return errtext_; }
  [[nodiscard]] std::int32_t LineNumber() const noexcept { return lineNumber_; }
  [[nodiscard]] std::int32_t PercentDone() const noexcept { return percentDone_; }
  [[nodiscard]] bool InQuote() const noexcept { return inQuote_; }
  [[nodiscard]] bool MatchPatterns() const noexcept { return matchPatterns_; }

 private:
  struct ScanProgress;
  class ScanFiles;

  void RunOnce();
  void ResetRunControl() noexcept;
  void PrepareVisuals();
  void ShowSettings(TVisualsWindow& window);
  [[nodiscard]] bool FinishRun();

  void ScanFile();
  [[nodiscard]] bool SkipLines(ScanFiles& files, ScanProgress& progress);
  void ScanLines(ScanFiles& files, ScanProgress& progress);
  [[nodiscard]] bool GuardedRead(ScanFiles& files, ScanProgress& progress) noexcept;
  void MatchTokens();
  [[nodiscard]] bool MatchText(std::string_view token);
  void ShowMatching();
  void ReportError(std::int16_t number, const char* text);
  void ClearError() noexcept;
  void ShowScannedLine();
  void ShowDone();

  // ParseLine for a LineText whose length the caller knows (kLengthUnknown when it does not), which
  // spares measuring it again.
  static constexpr std::size_t kLengthUnknown = ~std::size_t{0};
  void ParseMeasuredLine(std::size_t knownLength);
  [[nodiscard]] std::size_t ConvertLineCase();
  void CountLineTokens(std::size_t length);
  // The tokens of the last line, split now if only counted so far. Noted as read, which makes the next
  // line split at once.
  [[nodiscard]] const TStringList& Tokens() const noexcept {
    tokensRead_ = true;
    if (splitPending_) SplitPendingLine();
    return *tokenList_;
  }
  void SplitPendingLine() const noexcept;
  void ShowParsedLine();
  void ShowEmptyLine();
  // The window that displays this run, or null when Visuals is off or no window exists.
  [[nodiscard]] TVisualsWindow* ShownWindow() const noexcept { return visuals_ ? VisualsForm : nullptr; }

  bool visuals_ = false;
  bool keepVisuals_ = false;
  bool stepMode_ = false;

  std::unique_ptr<TStringList> tokenList_;
  mutable bool splitPending_ = false;  // the last line is only counted; see pendingLine_
  mutable bool tokensRead_ = false;
  bool pendingInQuote_ = false;
  std::size_t pendingLength_ = 0;
  std::unique_ptr<detail::CharClasses> charClasses_;
  std::string outputBuffer_;  // only grows, so building a line never clears or allocates memory again
  std::size_t outputLength_ = 0;
  std::int16_t tokenCount_ = 0;
  std::int16_t errnum_ = 0;
  ShortString errtext_;
  std::int32_t lineNumber_ = 0;
  std::int32_t percentDone_ = 0;
  bool inQuote_ = false;
  bool matchPatterns_ = false;
  // A line whose tokens nobody read is only counted, and split when they are first asked for: from this
  // copy, with the quote state it began in. The copy is kept because LineText may change meanwhile.
  alignas(64) char pendingLine_[LineSize + 1] = {};
};

// Whether the text holds one of the wildcard characters "#", "*", "?" or "[".
bool HasWildcards(std::string_view text) noexcept;
// One-based position of the first digit of the text, 0 when it has none.
std::int16_t FirstDigitPos(std::string_view text) noexcept;
// Whether the character is one of the digits "0" to "9".
constexpr bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

}  // namespace quirn
