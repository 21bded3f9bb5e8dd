// TPartPlan: the cuts after LFs, the prediction of each part's start from the parts before it, and the
// acceptance of the parts in order.
#include "component/part_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/in_out_error.h"
#include "platform/system_calls.h"

namespace quirn {
namespace {

// A line is mostly far shorter than the first look; a long one takes looks that double.
constexpr std::size_t kFirstLook = 4096;
constexpr std::size_t kLongestLook = 256 * 1024;

// The place right after the first LF at or after `from` and before `limit`; `limit` when there is none,
// null when a read fails.
std::optional<std::int64_t> AfterNextLineFeed(int fd, std::int64_t from, std::int64_t limit,
                                              std::vector<char>& buffer) {
  std::size_t look = kFirstLook;
  while (from < limit) {
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(look), limit - from));
    buffer.resize(want);
    ssize_t count;
    do {
      count = system::Pread(fd, buffer.data(), want, static_cast<off_t>(from));
    } while (count < 0 && errno == EINTR);
    if (count < 0) return std::nullopt;
    if (count == 0) return limit;  // the file has shrunk: no cut after its end
    if (const void* lineFeed = std::memchr(buffer.data(), '\n', static_cast<std::size_t>(count)))
      return from + (static_cast<const char*>(lineFeed) - buffer.data()) + 1;
    from += count;
    look = std::min(2 * look, kLongestLook);
  }
  return limit;
}

// What a system_error said before the system's own text for its code, which it adds to what().
std::string OperationOf(const std::system_error& error) {
  std::string_view what = error.what();
  const std::string suffix = ": " + error.code().message();
  if (what.ends_with(suffix)) what.remove_suffix(suffix.size());
  return std::string(what);
}

// StartLine and EndLine as the scan sets them before it reads a line.
TPartPlan::TSettings Normalized(TPartPlan::TSettings settings) noexcept {
  if (settings.StartLine == 0) settings.StartLine = 1;
  if (settings.EndLine != 0 && settings.EndLine < settings.StartLine) settings.EndLine = settings.StartLine;
  return settings;
}

}  // namespace

void TPartPlan::TPartFailure::Throw() const {
  throw EInOutError(ErrorCode, Operation);
}

TPartPlan::TSettings TPartPlan::TSettings::Of(const TQuirn& q, bool numbersShown) noexcept {
  return {q.StartLine, q.EndLine, numbersShown};
}

std::optional<std::vector<TPartPlan::TPart>> TPartPlan::CutAtLineEnds(int descriptor, std::int64_t origin,
                                                                      std::int64_t size,
                                                                      std::int64_t partSize) {
  const std::int64_t end = origin + size;
  std::vector<TPart> parts;
  std::vector<char> buffer;
  std::int64_t begin = origin;
  for (std::int64_t aim = origin + partSize; aim < end; aim += partSize) {
    if (aim < begin) continue;  // a long line reached past it
    std::optional<std::int64_t> cut = AfterNextLineFeed(descriptor, aim, end, buffer);
    if (!cut) return std::nullopt;
    if (*cut >= end) break;
    parts.push_back({begin, *cut});
    begin = *cut;
  }
  parts.push_back({begin, -1});
  return parts;
}

TPartPlan::TPartPlan(TSettings settings, std::int64_t origin, std::int64_t inputSize,
                     std::vector<TPart> parts)
    : settings_(Normalized(settings)), origin_(origin), inputSize_(inputSize), parts_(std::move(parts)) {
  if (parts_.empty() || parts_.front().Begin != origin_ || parts_.back().End != -1)
    throw std::invalid_argument("the parts must cover the text from its origin to the end of the file");
  for (std::size_t i = 0; i + 1 < parts_.size(); ++i)
    if (parts_[i].End <= parts_[i].Begin || parts_[i + 1].Begin != parts_[i].End)
      throw std::invalid_argument("each part must begin where the one before it ends");
  needsSurvey_ = settings_.NumbersShown || settings_.StartLine > 1 || settings_.EndLine != 0;
  states_.resize(parts_.size());
  reach_ = parts_.size();
  predicted_.resize(parts_.size());
  firm_.resize(parts_.size());
  predicted_[0] = {};
  firm_[0] = true;
  predictedUpTo_ = 1;
}

TQuirn::TScanPart TPartPlan::ScanPartOf(std::size_t index, const TPartStart& start) const {
  const TPart& part = parts_.at(index);
  return {origin_, part.Begin, part.End, inputSize_, start.LinesBefore, start.BytesReadBefore, start.InQuote};
}

void TPartPlan::PrepareSurvey(TQuirn& q, std::size_t index, int descriptor) const {
  q.StartLine = 0;
  q.EndLine = 0;
  q.Action = 1;
  q.ScanPart = ScanPartOf(index, {});
  q.InputDescriptor = descriptor;
}

TPartPlan::TPartEnd TPartPlan::Run(TQuirn& q) {
  TPartEnd end;
  q.OnError = [&end](std::int16_t number, ShortString text) {
    end.Failure.Errnum = number;
    end.Failure.Errtext = text.str();
  };
  try {
    q.Execute();
  } catch (const std::system_error& error) {
    end.Failure.ErrorCode = error.code().value();
    end.Failure.Operation = OperationOf(error);
  }
  q.OnError = nullptr;  // it refers to this call's result
  const TQuirn::TScanPartEnd& partEnd = q.ScanPartEnd();
  end.LineNumber = partEnd.LineNumber;
  end.BytesRead = partEnd.BytesRead;
  end.InQuote = partEnd.InQuote;
  end.ReachedEnd = partEnd.ReachedEnd;
  end.TokensScanned = q.TokensScanned();
  end.TokensMatched = q.TokensMatched();
  return end;
}

void TPartPlan::TakeSurvey(std::size_t index, const TPartEnd& end) {
  std::optional<TPartEnd>& survey = states_.at(index).survey;
  if (!survey) ++surveys_;
  survey = end;
  predictedUpTo_ = 1;
  if (surveys_ == parts_.size()) SurveyReach();
}

// The text ends in the first part whose survey failed or ended before the part's end (a Ctrl-Z, a file
// that has shrunk), or in the part that holds the line after EndLine, whose reading ends the scan.
void TPartPlan::SurveyReach() {
  reach_ = parts_.size();
  std::int64_t linesBefore = 0;
  const std::int64_t lineAfterRange = std::int64_t{settings_.EndLine} + 1;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const TPartEnd& survey = *states_[i].survey;
    linesBefore += survey.LineNumber;
    const bool endsText = survey.Failure.Happened() || !survey.ReachedEnd;
    if (endsText || (settings_.EndLine != 0 && linesBefore >= lineAfterRange)) {
      reach_ = i + 1;
      return;
    }
  }
}

TPartPlan::TPartStart TPartPlan::StartOf(std::size_t index) const {
  if (needsSurvey_ && surveys_ < parts_.size())
    throw std::logic_error("every part's survey must be taken before the scan");
  Predict(index);
  return predicted_.at(index);
}

// Where the part after part `index` begins when part `index` begins at `start`: from its scan when it has
// one, which tells its lines, bytes and the parity of its quote characters (a part entered in the other
// quote state ends in the other); else from its survey, whose quote characters count only from StartLine
// on; else, with nothing known, in the same state.
TPartPlan::TPartStart TPartPlan::After(std::size_t index, const TPartStart& start) const {
  const TPartState& state = states_[index];
  TPartStart next = start;
  if (state.scanned) {
    next.InQuote = start.InQuote != (state.scannedFrom.InQuote != state.end.InQuote);
    if (!needsSurvey_) return next;
    next.LinesBefore = start.LinesBefore + (state.end.LineNumber - state.scannedFrom.LinesBefore);
    next.BytesReadBefore = start.BytesReadBefore + (state.end.BytesRead - state.scannedFrom.BytesReadBefore);
    return next;
  }
  if (!state.survey) return next;
  const TPartEnd& survey = *state.survey;
  const bool allSkipped = std::int64_t{start.LinesBefore} + survey.LineNumber < settings_.StartLine;
  next.InQuote = start.InQuote != (!allSkipped && survey.InQuote);
  next.LinesBefore = start.LinesBefore + survey.LineNumber;
  next.BytesReadBefore = start.BytesReadBefore + survey.BytesRead;
  return next;
}

void TPartPlan::Predict(std::size_t upTo) const {
  for (; predictedUpTo_ <= upTo && predictedUpTo_ < parts_.size(); ++predictedUpTo_) {
    const std::size_t before = predictedUpTo_ - 1;
    const TPartState& state = states_[before];
    predicted_[predictedUpTo_] = After(before, predicted_[before]);
    firm_[predictedUpTo_] =
        firm_[before] && state.scanned && state.end.ReachedEnd && !state.end.Failure.Happened();
  }
}

void TPartPlan::Take(std::size_t index, const TPartStart& start, const TPartEnd& end) {
  TPartState& state = states_.at(index);
  state.scanned = true;
  state.scannedFrom = start;
  state.end = end;
  predictedUpTo_ = std::min(predictedUpTo_, index + 1);
  Accept();
}

// Accepts the parts in order while each was scanned from where the accepted parts before it leave the
// text. The text ends in a part that failed or ended before its end; a part whose survey failed ends it
// too, with the survey's failure, unless its scan ended the text anyway.
void TPartPlan::Accept() {
  while (!ended_ && accepted_ < parts_.size()) {
    const TPartState& state = states_[accepted_];
    if (!state.scanned) return;
    Predict(accepted_);
    if (state.scannedFrom != predicted_[accepted_]) return;
    ++accepted_;
    tokensScanned_ += state.end.TokensScanned;
    tokensMatched_ += state.end.TokensMatched;
    if (state.end.Failure.Happened()) {
      failure_ = state.end.Failure;
      ended_ = true;
    } else if (!state.end.ReachedEnd) {
      ended_ = true;
    } else if (state.survey && state.survey->Failure.Happened()) {
      failure_ = state.survey->Failure;
      ended_ = true;
    }
  }
}

TPartPlan::TVerdict TPartPlan::VerdictOf(std::size_t index) const {
  if (index >= parts_.size()) throw std::out_of_range("no such part");
  if (index < accepted_) return TVerdict::Accepted;
  if (ended_) return TVerdict::Ended;
  const TPartState& state = states_[index];
  // Past where the survey says the text ends, a part is scanned only once the text is known to go on.
  if (!state.scanned) return index >= reach_ && index > accepted_ ? TVerdict::Waiting : TVerdict::Scan;
  Predict(index);
  if (state.scannedFrom == predicted_[index]) return TVerdict::Waiting;
  return firm_[index] || index == accepted_ ? TVerdict::Scan : TVerdict::Waiting;
}

}  // namespace quirn
