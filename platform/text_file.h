// Text files as the scanner sees them: a line reader, a block-buffered writer that ends every line with
// CR LF, and file queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/line_reader.h"
#include "platform/write_behind.h"

namespace quirn {

// Size in bytes as the file system reports it (0 for files under /proc); throws EInOutError on failure.
std::int64_t FileSizeOf(const std::string& path);
// The same of an open descriptor, `path` naming it in the message.
std::int64_t FileSizeOf(int fd, const std::string& path);
// True when something of that name exists and is not a directory.
bool FileExists(const std::string& path) noexcept;
// The same of an open descriptor.
bool DescriptorExists(int fd) noexcept;
// Whether both names exist and lead to the same file (through links too).
bool IsSameFile(const std::string& first, const std::string& second) noexcept;

// Reads a text file line by line (CR LF, CR or LF ends a line, Ctrl-Z ends the text) with TLineReader, whose
// rules and failures it has. A large regular file or a longer stream (a pipe, FIFO or terminal) is read
// ahead on a worker thread (TLineReader::StartReadingAhead), which the caller does not notice but in
// speed.
class TTextReader {
 public:
  enum class ReadAheadMode { Auto, Never, Always };
  // The smallest regular file that Auto reads ahead: below it a thread costs more than it saves.
  static constexpr std::int64_t ReadAheadMinimum = 1 << 20;

  // Opens the file for reading, the whole of it or the part `range`; throws EInOutError "cannot open PATH".
  // Auto reads ahead, when the machine has more than one core, on a regular file of at least
  // ReadAheadMinimum bytes, and on a stream whose first block does not end its text; never on a part
  // with an end, which is one of several read at once.
  // With `descriptor`, that open descriptor of the file is read, as TLineReader reads it.
  explicit TTextReader(std::string path, ReadAheadMode mode = ReadAheadMode::Auto,
                       const std::optional<TReadRange>& range = std::nullopt, int descriptor = -1);
  TTextReader(const TTextReader&) = delete;
  TTextReader& operator=(const TTextReader&) = delete;

  // As TLineReader::ReadLine: copies the next line and a NUL into buffer (TextLineSize + 1 characters);
  // the characters after the NUL are unspecified.
  std::size_t ReadLine(TLineBuffer buffer) { return lines_.ReadLine(buffer); }
  [[nodiscard]] std::size_t TextLength() const noexcept { return lines_.TextLength(); }
  [[nodiscard]] bool AtEnd() { return lines_.AtEnd(); }
  [[nodiscard]] bool ReadsAhead() const noexcept { return lines_.ReadsAhead(); }
  [[nodiscard]] bool ReachedRangeEnd() const noexcept { return lines_.ReachedRangeEnd(); }
  // As TLineReader::UnreadBlock and SkipTo: whole lines taken straight from the block in use.
  [[nodiscard]] TBlockText UnreadBlock() const noexcept { return lines_.UnreadBlock(); }
  void SkipTo(std::size_t position) noexcept { lines_.SkipTo(position); }
  // Stops reading ahead and releases the file; a second call does nothing. Throws EInOutError
  // "cannot close PATH".
  void Close();

 private:
  TLineReader lines_;
};

class TTextWriter {
 public:
  // Bytes collected before a write(2); longer lines are written whole. Once a regular file has taken a
  // full block, the blocks are written on a worker thread (TWriteBehind) while the next one fills. A
  // megabyte, as for standard output: smaller blocks keep the scan waiting on the worker more often.
  static constexpr std::size_t BlockSize = 1024 * 1024;

  // Creates or empties the file; throws EInOutError "cannot create PATH".
  explicit TTextWriter(std::string path);
  // Closes without throwing; a failure here goes unreported, so callers that care call Close.
  ~TTextWriter();
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;

  // Appends the text and CR LF. Throws EInOutError "cannot write PATH" when a full block fails to go out;
  // written behind, the failure of a block is reported at the hand-over of a later one, or by Flush.
  void WriteLine(std::string_view text);
  // The unused room of the block being filled, for a caller that writes whole lines (CR LF included)
  // straight into it, and then keeps `count` of its bytes with Take. A line that does not fit there goes
  // through WriteLine, which passes the block on as it does for any line.
  [[nodiscard]] std::span<char> FreeRoom() noexcept { return {block_.get() + used_, BlockSize - used_}; }
  void Take(std::size_t count) noexcept { used_ += count; }
  // Hands everything buffered to the system and waits until it has taken it; throws EInOutError
  // "cannot write PATH".
  void Flush();
  [[nodiscard]] bool WritesBehind() const noexcept { return behind_ != nullptr; }
  // Flushes and releases the file; a second call does nothing. Throws EInOutError "cannot write PATH" or
  // "cannot close PATH"; the file is released either way.
  void Close();

 private:
  void Append(const char* data, std::size_t count);
  void PassFullBlock();
  void WriteAll(const char* data, std::size_t count);
  // Throws EInOutError "cannot write PATH" for a write that failed with errorCode; 0 is no failure.
  void ThrowIfFailed(int errorCode) const;

  std::string path_;
  std::unique_ptr<char[]> block_;
  int fd_ = -1;
  std::size_t used_ = 0;
  bool behindTried_ = false;              // whether writing behind has been considered
  std::unique_ptr<TWriteBehind> behind_;  // stopped before the file is closed
};

}  // namespace quirn
