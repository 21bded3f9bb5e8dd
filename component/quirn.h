// TQuirn: the text-scanning component. Set its properties, assign its events, call Execute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "component/quirn_types.h"
#include "component/visuals_window.h"
#include "platform/component_base.h"
#include "platform/short_string.h"
#include "platform/slack.h"
#include "platform/string_list.h"

namespace quirn {

namespace detail {
struct TQuirnPrivate;
}

// Our addition: where a scan also puts its output lines, each ended by LF (or CR LF), for a program that
// takes them without a handler per line (TQuirn::OutputSink). The scan writes into room it reserves, and
// commits what it wrote, line by line or many lines at once.
class TOutputSink {
 public:
  virtual ~TOutputSink() = default;
  // Room for `length` more bytes after those committed; returns where they go.
  virtual char* Reserve(std::size_t length) = 0;
  // Keeps the bytes written from the last Reserve's start up to `end`. It may set the scan's Action to 2,
  // which ends the scan after the lines committed, as at the top of the next pass of the line loop.
  virtual void Commit(const char* end) = 0;
  // Whether the lines end with CR LF, as in an output file, rather than with LF.
  [[nodiscard]] virtual bool EndsLinesWithCrLf() const noexcept { return false; }
};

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
  [[nodiscard]] bool KeepVisuals() const noexcept;
  void SetKeepVisuals(bool Value) noexcept;
  ShortString OutputEmbraceChars;
  ShortString OutputFile;
  ShortString OutputSeparator;
  bool OutputOverwrite = false;
  [[nodiscard]] bool StepMode() const noexcept;
  void SetStepMode(bool Value) noexcept;

  // Our addition, not published: with a sink, a scan also gives it every output line, as BuildOutputLine
  // joins it, ended by LF, for each scanned line that yields tokens (OutputLine then holds the last, as
  // with an output file). A scan that nothing watches line by line joins them straight from the blocks it
  // reads. The sink must outlive the scans that use it.
  TOutputSink* OutputSink = nullptr;

  // Our addition, not published: the part of Filename that a file scan reads, for a program that scans one
  // file in several parts at once, each on a component of its own, and puts their output together in order
  // (the command's --jobs). A part is read where a scan of the whole text reads it (each read takes the
  // same bytes), and goes on from the state that the lines before it leave, which the program learns from
  // the ScanPartEnd of scans of the parts before. Without a part, a scan reads the whole file.
  struct TScanPart {
    std::int64_t Origin = 0;       // where the text begins in the file
    std::int64_t Begin = 0;        // the part's first byte: the start of a line, at least Origin
    std::int64_t End = -1;         // the byte after its last line end; -1: the end of the file
    std::int64_t InputSize = -1;   // what PercentDone is a percentage of; -1: the file's size after Origin
    std::int32_t LinesBefore = 0;  // the text's lines before Begin, which line numbers go on from
    std::int64_t BytesReadBefore = 0;  // what those lines count towards PercentDone (a line's text and 2)
    bool InQuote = false;              // the quote state that the lines scanned before Begin leave
  };
  std::optional<TScanPart> ScanPart;

  // Our addition, not published: an open descriptor of the file that Filename names, which a file scan
  // reads instead of opening Filename (Filename still names it in messages), so that a program that has
  // looked at what it opened (a regular file, not a FIFO that would wait) scans that very file, and the
  // parts of one file scanned at once all read the one file opened (with pread), even when it is renamed
  // or deleted meanwhile. The scan leaves it open; -1: the scan opens Filename.
  int InputDescriptor = -1;

  // Our addition: where the last file scan ended, for the scan of the part after it.
  struct TScanPartEnd {
    std::int32_t LineNumber = 0;  // the lines read, skipped or scanned, LinesBefore included
    std::int64_t BytesRead = 0;   // their count towards PercentDone, BytesReadBefore included
    bool InQuote = false;         // the quote state that the last line scanned left
    // The scan read on to the part's End: no Ctrl-Z, end of the file, failure, EndLine or Action 2
    // ended it before, so the text goes on in the part after it.
    bool ReachedEnd = false;
  };
  [[nodiscard]] const TScanPartEnd& ScanPartEnd() const noexcept;

  // The line being tokenized, null-terminated. Write it before an Execute with Action 0. Aligned to a
  // cache line, which the tokenizer reads it by, so that a short line never straddles two pages.
  alignas(64) char LineText[LineSize + 1] = {};
  // Copies up to LineSize characters of the text into LineText and terminates it.
  void SetLineText(std::string_view text) noexcept;

  // Runs the job that Action selects; returns when the run, and any replay of it, is over.
  void Execute();
  // Splits LineText into TokenList, raising OnParse (and OnConvertCase), converting case first: a line
  // that is valid UTF-8 by Unicode's simple case mapping (its length may change), any other by the
  // Windows-1252 tables.
  void ParseLine();
  // Whether the token matches Pattern, with the case conversion that ConvertCase asks for (A-Z and a-z
  // only). The characters are code points when pattern and token are both valid UTF-8, else bytes.
  bool MatchPattern(ShortString Token);
  // Whether the one-character string is in the bracket class text (from "[" to its first "]"); by code
  // point when both are valid UTF-8.
  static bool MatchCharClass(const ShortString& Char, const ShortString& ClassText) noexcept;

  // Joins the current tokens into OutputLine, as a scan does for each line it writes: each embraced by
  // the first two OutputEmbraceChars when there are at least two, separated by OutputSeparator, every
  // element cut to 255 characters. With no tokens, OutputLine keeps its text.
  void BuildOutputLine();

  // The name a scan creates its output file under: OutputFile when it names a directory, else OutputFile
  // in the program's own directory.
  [[nodiscard]] std::string OutputName() const;

  // The token at a zero-based index; empty outside 0 to count - 1.
  // GetToken and TokenList are const but not free of effects: a scan that only counted a line's tokens
  // splits the line into TokenList on the first read, and notes that its tokens were read. What they
  // return is the same either way; like every call, not for two threads at once on one component.
  [[nodiscard]] ShortString GetToken(std::int16_t Index) const noexcept;

  // State of the last line and run, for reading.
  [[nodiscard]] const TStringList& TokenList() const noexcept;
  [[nodiscard]] std::int16_t TokenCount() const noexcept { return tokenCount_; }
  [[nodiscard]] std::string_view OutputLine() const noexcept;
  [[nodiscard]] std::int16_t Errnum() const noexcept;
  [[nodiscard]] const ShortString& Errtext() const noexcept;
  [[nodiscard]] std::int32_t LineNumber() const noexcept;
  [[nodiscard]] std::int32_t PercentDone() const noexcept;
  [[nodiscard]] bool InQuote() const noexcept;
  [[nodiscard]] bool MatchPatterns() const noexcept;
  // Our addition: the tokens of the lines that the last scan has scanned (the sum of TokenCount as each
  // OnScan would see it), and how many of them matched Pattern (one for each OnPatternMatched, whether it
  // is assigned or not). A scan starts both at 0; they stay after it.
  [[nodiscard]] std::uint64_t TokensScanned() const noexcept;
  [[nodiscard]] std::uint64_t TokensMatched() const noexcept;

 private:
  // The steps of a run live in detail::TQuirnPrivate (component/quirn_p.h), beside the state they
  // keep, so that adding one changes no installed header.
  friend struct detail::TQuirnPrivate;

  const std::unique_ptr<detail::TQuirnPrivate> d_;  // made by the constructor, never null
  // Kept here, not in d_, because they are read for every line and token: TokenCount() by callers, and
  // the Visuals switch by every step that may show something.
  std::int16_t tokenCount_ = 0;
  bool visuals_ = false;
};

}  // namespace quirn
