// BlockOutput: the output lines of a window of whole lines, joined straight from the line reader's block
// as BuildOutputLine joins a line's tokens, into the room of the output file's block or of an output sink.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "component/scan/line_window.h"
#include "component/tokenizer/output_elements.h"
#include "component/tokenizer/tokenizer.h"
#include "platform/line_reader.h"
#include "platform/string_list.h"
#include "platform/text_case.h"
#include "platform/text_file.h"

namespace quirn {
class TOutputSink;
}

namespace quirn::detail {

// Where the last output line goes, for OutputLine, and the list a line that the joiner cannot take is
// split into.
struct OutputState {
  std::string& line;
  std::size_t& length;
  TStringList& tokens;
};

class BlockOutput {
 public:
  // Lines ended by CR LF into the free room of the file's block, as far as it lasts: a line that may not
  // fit is left to the line scan, whose write passes the block on, so that a failed write is met where
  // the line scan meets it.
  BlockOutput(const CharClasses& classes, std::string_view embraceChars, std::string_view separator,
              OutputState state, TTextWriter& file);
  // Lines ended by LF, or CR LF where the sink asks for it, into the sink, which always has room.
  BlockOutput(const CharClasses& classes, std::string_view embraceChars, std::string_view separator,
              OutputState state, TOutputSink& sink);

  // Writes the output of the window's lines, from the first on, whose quote state at its start is
  // `inQuote`; returns the window of the lines written, all of them but where the file's room ran out.
  // The last line written is copied to OutputLine's state, and the lines are committed to the sink or
  // kept in the file's block.
  LineWindow Write(const TBlockText& block, const LineWindow& window, bool inQuote);
  // Whether the file's room ran out before a line of the last window.
  [[nodiscard]] bool Full() const noexcept { return full_; }
  // Converts the letters of every output line, for windows of ASCII text whose lines the scan converts
  // and whose output separator and embrace characters hold no letter.
  void ConvertLetters(TCaseDirection direction) noexcept {
    converts_ = true;
    direction_ = direction;
  }

 private:
  // Either destination, the other null.
  BlockOutput(const CharClasses& classes, std::string_view embraceChars, std::string_view separator,
              OutputState state, TTextWriter* file, TOutputSink* sink);

  [[nodiscard]] bool JoinWindow(const TBlockText& block, const LineWindow& window, bool inQuote);
  [[nodiscard]] bool WriteLine(const char* line, std::size_t length, std::size_t readable, bool& inQuote);
  [[nodiscard]] bool Ensure(std::size_t length);
  void Open(std::size_t length);
  void EndLine(char* end) noexcept;
  void KeepLastLine();
  void Close();

  const CharClasses& classes_;
  bool embrace_ = false;  // before frame_, which sets it
  ElementFrame frame_;
  bool joins_ = false;         // whether the joiner takes lines without quote characters or long tokens
  bool joinsWindows_ = false;  // and the window joiner whole windows of them
  char separator_ = 0;
  bool separated_ = false;
  OutputState state_;
  TTextWriter* file_ = nullptr;
  TOutputSink* sink_ = nullptr;
  std::size_t lineEnd_ = 0;  // "\r\n" or "\n"
  char* start_ = nullptr;    // the room: from start_, written up to at_, ending at limit_
  char* at_ = nullptr;
  char* limit_ = nullptr;
  const char* last_ = nullptr;  // the last line written into the room, without its line end
  std::size_t lastLength_ = 0;
  bool full_ = false;
  bool converts_ = false;
  TCaseDirection direction_ = TCaseDirection::Upper;
};

}  // namespace quirn::detail
