// BlockOutput: the lines of a window joined from the block, by the joiner where it takes the line, else
// split and written element by element, as BuildOutputLine does.
#include "component/scan/block_output.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "component/quirn.h"
#include "component/tokenizer/token_join.h"
#include "platform/short_string.h"

namespace quirn::detail {
namespace {

constexpr char kLineEnd[] = {'\r', '\n'};
constexpr std::size_t kLineEndRoom = sizeof kLineEnd;

// The room that the output of a line of `length` characters may take, and the joiner's writes past it.
constexpr std::size_t JoinedRoom(std::size_t length) noexcept {
  return length + kJoinPast + kLineEndRoom;
}
// The room that the window joiner may take.
constexpr std::size_t WindowRoom(const LineWindow& window) noexcept {
  return window.end - window.begin + kJoinPast;
}
// The room that the elements of `count` tokens may take, as BuildOutputLine keeps it.
constexpr std::size_t ElementsRoom(std::size_t count) noexcept {
  return std::max(count * ShortString::MaxLength + 1, kLongestJoinedLine + kJoinPast) + kLineEndRoom;
}

}  // namespace

BlockOutput::BlockOutput(const CharClasses& classes, std::string_view embraceChars,
                         std::string_view separator, OutputState state, TTextWriter& file)
    : BlockOutput(classes, embraceChars, separator, state, &file, nullptr) {}

BlockOutput::BlockOutput(const CharClasses& classes, std::string_view embraceChars,
                         std::string_view separator, OutputState state, TOutputSink& sink)
    : BlockOutput(classes, embraceChars, separator, state, nullptr, &sink) {}

BlockOutput::BlockOutput(const CharClasses& classes, std::string_view embraceChars,
                         std::string_view separator, OutputState state, TTextWriter* file, TOutputSink* sink)
    : classes_(classes),
      frame_(ElementFrameOf(embraceChars, separator, embrace_)),
      joins_(classes.joiner != nullptr && !embrace_ && separator.size() <= 1),
      joinsWindows_(joins_ && classes.windowJoiner != nullptr),
      separator_(separator.empty() ? '\0' : separator[0]),
      separated_(!separator.empty()),
      state_(state),
      file_(file),
      sink_(sink),
      lineEnd_(file != nullptr || sink->EndsLinesWithCrLf() ? 2 : 1) {}

LineWindow BlockOutput::Write(const TBlockText& block, const LineWindow& window, bool inQuote) {
  // A line's output and its line end are at most its characters and its line end: the room of the
  // window's characters, twice over for a CR LF after a lone CR or LF, fits every line the joiner takes.
  Open(2 * (window.end - window.begin) + kJoinPast);
  if (JoinWindow(block, window, inQuote)) {
    Close();
    return window;
  }
  LineWindow written{window.begin, window.begin};
  std::size_t position = window.begin;
  while (written.lines < window.lines) {
    const std::size_t stop = NextStop(block, position);
    const std::size_t length = stop - position;
    if (length != 0 && !WriteLine(block.text + position, length, ReadableFrom(block, position), inQuote)) {
      full_ = true;
      break;
    }
    ++written.lines;
    written.textChars += static_cast<std::int64_t>(length);
    position = AfterLineEnd(block, stop);
  }
  written.end = position;
  Close();
  return written;
}

// Writes the output of all the window's lines at once, or nothing, where the window joiner takes them
// and the room holds them.
bool BlockOutput::JoinWindow(const TBlockText& block, const LineWindow& window, bool inQuote) {
  if (!joinsWindows_ || inQuote || static_cast<std::size_t>(limit_ - at_) < WindowRoom(window)) return false;
  const std::size_t base = window.begin / kBlock * kBlock;
  JoinedWindow last;
  char* end = classes_.windowJoiner(block.text + base, window.begin - base, window.end - base,
                                    block.stops + base / kBlock, classes_, separator_, separated_,
                                    lineEnd_ == 2, at_, last);
  if (end == nullptr) return false;
  if (last.length != 0) {
    last_ = at_ + last.start;
    lastLength_ = last.length;
  }
  at_ = end;
  return true;
}

// Writes the line's output and line end when it has tokens; false, with nothing kept and `inQuote` as it
// was, when the file's room may not hold it.
bool BlockOutput::WriteLine(const char* line, std::size_t length, std::size_t readable, bool& inQuote) {
  if (joins_ && !inQuote && length <= kLongestJoinedLine) {
    if (!Ensure(JoinedRoom(length))) return false;
    if (char* end = classes_.joiner(line, length, readable, classes_, separator_, separated_, at_)) {
      if (end != at_) EndLine(end);
      return true;
    }
  }
  TStringList& tokens = state_.tokens;
  tokens.Clear();
  bool quote = inQuote;
  Tokenize(std::span(line, readable), length, {classes_, false}, quote, tokens);
  if (const std::size_t count = tokens.Count(); count != 0) {
    if (!Ensure(ElementsRoom(count))) return false;
    EndLine(embrace_ ? PutElements<true>(at_, tokens, count, frame_)
                     : PutElements<false>(at_, tokens, count, frame_));
  }
  inQuote = quote;
  return true;
}

// Whether the room holds `length` more bytes; the sink's is renewed when it does not.
bool BlockOutput::Ensure(std::size_t length) {
  if (static_cast<std::size_t>(limit_ - at_) >= length) return true;
  if (sink_ == nullptr) return false;
  Close();
  Open(length);
  return true;
}

void BlockOutput::Open(std::size_t length) {
  if (sink_ != nullptr) {
    start_ = sink_->Reserve(length);
    limit_ = start_ + length;
  } else {
    std::span<char> room = file_->FreeRoom();
    start_ = room.data();
    limit_ = start_ + room.size();
  }
  at_ = start_;
}

// Ends the output line that was written from at_ up to `end`.
void BlockOutput::EndLine(char* end) noexcept {
  last_ = at_;
  lastLength_ = static_cast<std::size_t>(end - at_);
  if (lineEnd_ == 1) {
    *end = '\n';
  } else {
    std::memcpy(end, kLineEnd, sizeof kLineEnd);
  }
  at_ = end + lineEnd_;
}

// The last line written becomes OutputLine, before the room it is in is handed over.
void BlockOutput::KeepLastLine() {
  if (last_ == nullptr) return;
  if (state_.line.size() < lastLength_ + 1) state_.line.resize(lastLength_ + 1);
  std::memcpy(state_.line.data(), last_, lastLength_);
  state_.line[lastLength_] = '\0';
  state_.length = lastLength_;
  last_ = nullptr;
}

void BlockOutput::Close() {
  // All lines at once, long after they were written: a load right after the joiner's stores would wait.
  if (converts_) ConvertAsciiLetters(start_, static_cast<std::size_t>(at_ - start_), direction_);
  KeepLastLine();
  if (sink_ != nullptr) {
    sink_->Commit(at_);
  } else {
    file_->Take(static_cast<std::size_t>(at_ - start_));
  }
  start_ = at_ = limit_ = nullptr;
}

}  // namespace quirn::detail
