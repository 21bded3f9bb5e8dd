// TPartPlan: the rules that join the parts of one file scanned in parts (TQuirn::ScanPart): where the file
// is cut, where each part begins, where the text ends, and which failure is the scan's. A program that
// scans the parts on its own threads, processes or machines asks it where to scan each part from, gives it
// each scan's end, and writes the output of the parts it accepts, in order; it holds no rule of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component/quirn.h"

namespace quirn {

class TPartPlan {
 public:
  // One part of the text: from Begin, the start of a line, up to End, right after an LF (-1: the end of
  // the file, whatever its size by then).
  struct TPart {
    std::int64_t Begin = 0;
    std::int64_t End = -1;
    friend bool operator==(const TPart&, const TPart&) = default;
  };

  // Where a part's scan begins: the state that the text before it leaves, as TQuirn::TScanPart has it.
  struct TPartStart {
    std::int32_t LinesBefore = 0;
    std::int64_t BytesReadBefore = 0;
    bool InQuote = false;
    friend bool operator==(const TPartStart&, const TPartStart&) = default;
  };

  // How a part's scan failed: an error that it reported through OnError, or an I/O failure that left
  // Execute (EInOutError), kept as its code and the operation it names, so that it can be thrown again.
  struct TPartFailure {
    std::int16_t Errnum = 0;  // 2 or 3 as OnError gives them; 0: none reported
    std::string Errtext;
    int ErrorCode = 0;      // the system's error code of the failure that left Execute
    std::string Operation;  // what it names, e.g. "cannot read /tmp/in.txt"; empty: nothing left Execute
    [[nodiscard]] bool Happened() const noexcept { return Errnum != 0 || !Operation.empty(); }
    [[nodiscard]] bool Threw() const noexcept { return !Operation.empty(); }
    // Throws the failure that left Execute again, as an EInOutError with the same code and text.
    [[noreturn]] void Throw() const;
  };

  // How a part's scan ended: its ScanPartEnd(), its failure, and its counts.
  struct TPartEnd {
    std::int32_t LineNumber = 0;
    std::int64_t BytesRead = 0;
    bool InQuote = false;
    bool ReachedEnd = false;
    TPartFailure Failure;
    std::uint64_t TokensScanned = 0;
    std::uint64_t TokensMatched = 0;
  };

  // The settings that decide how parts join. A scan whose output shows LineNumber or PercentDone (JSON
  // lines, a progress display), or that has a line range, needs each part's true line number and byte
  // count: for it, every part is first surveyed (scanned from a fresh start, only counting).
  struct TSettings {
    std::int32_t StartLine = 0;  // as TQuirn's
    std::int32_t EndLine = 0;
    bool NumbersShown = false;
    // The settings of a scan with the published properties of `q`.
    static TSettings Of(const TQuirn& q, bool numbersShown) noexcept;
  };

  // What a part's scan may do next (VerdictOf).
  enum class TVerdict : std::uint8_t {
    Scan,      // scan it (again) from StartOf: never scanned, or scanned from a state now known to be wrong
    Waiting,   // scanned from the state predicted (or, unscanned, past where the survey says the text
               // ends); the parts before it have yet to confirm it
    Accepted,  // scanned from the state that the text before it leaves: its output is the whole scan's
    Ended,     // the text ended before it: its output, and every later part's, is not the scan's
  };

  // The parts of the text that begins at `origin` and is `size` bytes long, in the open file
  // `descriptor`: each but the last ends right after the first LF at or after a multiple of `partSize`
  // from the origin, and a part begins where the one before it ends. Null when a read fails, so that the
  // caller scans the file whole and meets the failure there. The reads use pread and leave the offset.
  static std::optional<std::vector<TPart>> CutAtLineEnds(int descriptor, std::int64_t origin,
                                                         std::int64_t size, std::int64_t partSize);

  // A plan of the parts of the text from `origin`, `inputSize` bytes long when the scan begins (what
  // PercentDone is a percentage of). The parts must follow each other from the origin, the last ending at
  // -1. Every value is plain, so the same plan can be made again anywhere from them.
  TPartPlan(TSettings settings, std::int64_t origin, std::int64_t inputSize, std::vector<TPart> parts);

  [[nodiscard]] const TSettings& Settings() const noexcept { return settings_; }
  [[nodiscard]] std::int64_t Origin() const noexcept { return origin_; }
  [[nodiscard]] std::int64_t InputSize() const noexcept { return inputSize_; }
  [[nodiscard]] const std::vector<TPart>& Parts() const noexcept { return parts_; }
  [[nodiscard]] std::size_t PartCount() const noexcept { return parts_.size(); }

  // --- Running a part's scan, on any component anywhere ---

  // The TScanPart that scans part `index` from `start`. Parts scanned at once share one open file when
  // each component's InputDescriptor is its descriptor.
  [[nodiscard]] TQuirn::TScanPart ScanPartOf(std::size_t index, const TPartStart& start) const;
  // Sets up `q`, which holds the scan's published settings and Filename, to survey part `index`: from a
  // fresh start, with no line range, Action 1, reading `descriptor` (InputDescriptor) when it is one.
  // Give it no output and no handler.
  void PrepareSurvey(TQuirn& q, std::size_t index, int descriptor = -1) const;
  // Runs q's scan (Execute) and says how it ended. It sets OnError to note the error (and clears it after);
  // an EInOutError, or any std::system_error, that leaves Execute is noted too; anything else passes on.
  static TPartEnd Run(TQuirn& q);

  // --- The survey, when NeedsSurvey(): every part's, before the first StartOf ---

  [[nodiscard]] bool NeedsSurvey() const noexcept { return needsSurvey_; }
  void TakeSurvey(std::size_t index, const TPartEnd& end);

  // --- The scan: ask, scan, give the end, ask again ---

  // Where to scan part `index` from now: the state that the text before it leaves, as far as the scans so
  // far tell (a guess for parts whose parts before are not all scanned). Without a survey the line number
  // and byte count are 0, and the output must not show them.
  [[nodiscard]] TPartStart StartOf(std::size_t index) const;
  // Takes the end of a scan of part `index` from `start`; it replaces any earlier scan of the part.
  void Take(std::size_t index, const TPartStart& start, const TPartEnd& end);
  [[nodiscard]] TVerdict VerdictOf(std::size_t index) const;

  // Whether every part is accepted or the text has ended: nothing is left to scan.
  [[nodiscard]] bool Finished() const noexcept { return ended_ || accepted_ == parts_.size(); }
  // The parts accepted so far, which are always the first ones.
  [[nodiscard]] std::size_t AcceptedCount() const noexcept { return accepted_; }
  // The end of the accepted scan of a part.
  [[nodiscard]] const TPartEnd& EndOf(std::size_t index) const { return states_.at(index).end; }
  // The scan's failure once Finished: that of the part whose failure ended the text; null when none did.
  [[nodiscard]] const TPartFailure* Failure() const noexcept { return failure_ ? &*failure_ : nullptr; }
  // The counts of the accepted parts, as TokensScanned and TokensMatched of the whole scan.
  [[nodiscard]] std::uint64_t TokensScanned() const noexcept { return tokensScanned_; }
  [[nodiscard]] std::uint64_t TokensMatched() const noexcept { return tokensMatched_; }

 private:
  struct TPartState {
    std::optional<TPartEnd> survey;
    bool scanned = false;
    TPartStart scannedFrom;
    TPartEnd end;
  };

  void SurveyReach();
  void Predict(std::size_t upTo) const;
  [[nodiscard]] TPartStart After(std::size_t index, const TPartStart& start) const;
  void Accept();

  TSettings settings_;
  std::int64_t origin_ = 0;
  std::int64_t inputSize_ = 0;
  std::vector<TPart> parts_;
  bool needsSurvey_ = false;
  std::vector<TPartState> states_;
  std::size_t surveys_ = 0;
  std::size_t reach_ = 0;  // parts the survey says the text reaches; later ones are not scanned ahead
  // predicted_[i]: where part i begins, from the scans (or guesses) of the parts before it; firm_[i]:
  // every part before it is scanned and goes on, so that the prediction only fails if the file changes.
  // Both are valid up to predictedUpTo_.
  mutable std::vector<TPartStart> predicted_;
  mutable std::vector<bool> firm_;
  mutable std::size_t predictedUpTo_ = 0;
  std::size_t accepted_ = 0;
  bool ended_ = false;
  std::optional<TPartFailure> failure_;
  std::uint64_t tokensScanned_ = 0;
  std::uint64_t tokensMatched_ = 0;
};

}  // namespace quirn
