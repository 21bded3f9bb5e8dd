// TLineReader: the line reader of text files, reading a file in blocks on the calling thread or, once
// asked to, on a worker thread a few blocks ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/block_read_ahead.h"
#include "platform/processor.h"
#include "platform/slack.h"

namespace quirn {

// The unread text of the block in use, for a caller that takes whole lines from it without copying them.
// Bit i of stops[w] is set when text[64 * w + i] is a CR, LF or NUL; the text is cut before any Ctrl-Z.
// Whole 64-character words of it, from the start of the block to the word holding filled - 1, may be read.
struct TBlockText {
  const char* text = nullptr;
  const std::uint64_t* stops = nullptr;
  std::size_t position = 0;  // the next unread character
  std::size_t filled = 0;    // the characters of the text
};

// A part of a regular file to read as a text of its own: the bytes from `begin` up to `end`. Its blocks are
// read where a reading of the whole text from `origin` reads them, so that each read takes the same bytes
// as there and a failing one fails the same lines. Its text ends at `end` as at the end of a file; a Ctrl-Z
// or the end of the file before `end` ends it there, as they end the whole text.
struct TReadRange {
  std::int64_t origin = 0;
  std::int64_t begin = 0;  // at least origin
  std::int64_t end = -1;   // -1: the end of the file
};

// Characters kept of one line; a line buffer holds one more for the terminating NUL.
inline constexpr std::size_t TextLineSize = slack::kLineChars;
// A buffer for one line and its NUL.
using TLineBuffer = std::span<char, TextLineSize + 1>;

class TLineReader {
 public:
  // Bytes fetched per read(2); memory use stays at one block, or DefaultBlockCount blocks when reading
  // ahead, whatever the length of a line or file. Small enough for the kernel's copy and the scan of it
  // to stay in the L2 cache.
  static constexpr std::size_t BlockSize = 64 * 1024;

  // Opens the file for reading, the whole of it or the part `range`; throws EInOutError "cannot open PATH".
  // With `descriptor` (an open descriptor of the file that PATH names in messages) that one is read
  // instead, and left open for its owner.
  explicit TLineReader(std::string path, const std::optional<TReadRange>& range = std::nullopt,
                       int descriptor = -1);
  // The open file, for queries about it; -1 once closed.
  [[nodiscard]] int Descriptor() const noexcept { return fd_; }
  // Whether the file is a pipe, a FIFO or a character device such as a terminal: read as it arrives.
  [[nodiscard]] bool IsStream() const noexcept { return stream_; }
  ~TLineReader();
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

  // Copies the next line (it ends at CR LF, CR or LF, which is consumed; at most TextLineSize characters
  // are kept, the rest of a longer line is skipped) and a NUL into buffer, which holds TextLineSize + 1
  // characters; returns the number stored. At the end of the text it stores an empty line. The characters
  // of buffer after the NUL are unspecified. Throws EInOutError "cannot read PATH".
  std::size_t ReadLine(TLineBuffer buffer);
  // The length of the last line's text up to its first NUL (the stored length when it holds none).
  [[nodiscard]] std::size_t TextLength() const noexcept { return textLength_; }
  // True when no character is left or the next one is Ctrl-Z. May read, so it can throw like ReadLine.
  [[nodiscard]] bool AtEnd() { return !EnsureData(); }
  // Whether the text ended at the end of the range, rather than at a Ctrl-Z, the end of the file or a
  // failure before it.
  [[nodiscard]] bool ReachedRangeEnd() const noexcept { return rangeEnded_; }
  // The unread rest of the block in use (empty before the first read and between blocks); it stays valid
  // until the next call of another member.
  [[nodiscard]] TBlockText UnreadBlock() const noexcept { return {block_, stops_, position_, filled_}; }
  // Moves past characters of UnreadBlock() that the caller has taken as lines: `position` is the start of
  // a line, after the line end of the last line taken and before filled.
  void SkipTo(std::size_t position) noexcept { position_ = position; }
  // Releases the file; a second call does nothing. Throws EInOutError "cannot close PATH".
  void Close();
  // From now on the blocks are read on a worker thread, ahead of the lines; what the reader gives and
  // throws stays the same. Call it at most once. Throws std::system_error when no thread (or, for a
  // stream, no event descriptor) can be had, and the reader then goes on reading on the calling thread.
  void StartReadingAhead(std::size_t blockCount = TBlockReadAhead::DefaultBlockCount);
  // As StartReadingAhead, from the second block on and only when the first has not ended the text, so
  // that a short stream costs no thread; a thread refused leaves the reader reading on the calling one.
  // Call it before the first read, instead of StartReadingAhead.
  void ReadAheadAfterFirstBlock() noexcept { readAheadLater_ = true; }
  [[nodiscard]] bool ReadsAhead() const noexcept { return ahead_ != nullptr; }

 private:
  std::size_t ReadLineAcrossBlocks(TLineBuffer buffer);
  void Use(const TTextBlock& block) noexcept;
  // The first CR, LF or NUL at or after `from`, or filled_ when the rest of the block has none. The next
  // 128 characters are looked at without a loop, since a line is mostly shorter.
  [[nodiscard]] std::size_t NextStop(std::size_t from) const noexcept {
    constexpr std::size_t kWord = 64;
    const std::size_t word = from / kWord;
    const unsigned shift = from % kWord;
    // The stops of the 64 characters from `from` on, and of the 64 after them; stops_ ends in two
    // words of zeros, so these reads stay inside it.
    std::uint64_t near = stops_[word] >> shift | (stops_[word + 1] << 1) << (kWord - 1 - shift);
    std::uint64_t far = stops_[word + 1] >> shift | (stops_[word + 2] << 1) << (kWord - 1 - shift);
    if (near != 0) return from + static_cast<std::size_t>(__builtin_ctzll(near));
    if (far != 0) return from + kWord + static_cast<std::size_t>(__builtin_ctzll(far));
    return NextStopAfter(word + 2);
  }
  [[nodiscard]] std::size_t NextStopAfter(std::size_t word) const noexcept;
  bool EnsureData() { return position_ < filled_ || Refill(); }
  bool Refill();
  void SkipLinefeedAfterCr();

  std::string path_;
  TTextBlock own_;  // allocated before the file is opened, so a failed allocation leaks no fd
  int fd_ = -1;
  bool ownsFd_ = true;  // false for a descriptor that the caller opened and closes
  bool stream_ = false;
  TBlockSource source_;  // where the next block the reader fills itself comes from
  std::unique_ptr<TBlockReadAhead> ahead_;
  // The block in use, own_ or one of the worker's: its text, and where a line or its text may end.
  const char* block_ = nullptr;
  const std::uint64_t* stops_ = nullptr;
  std::size_t position_ = 0;   // next unread character in block_
  std::size_t filled_ = 0;     // characters of the text in block_, cut before any Ctrl-Z
  std::size_t stopWords_ = 0;  // words of stops_ that cover them
  bool textEnded_ = false;     // end of file or Ctrl-Z reached: nothing more is read
  bool rangeEnded_ = false;
  int readError_ = 0;            // a read failed: every later read throws its error
  bool readAheadLater_ = false;  // start reading ahead once the first block is in
  std::size_t textLength_ = 0;
};

namespace detail {
// Marks the CRs, LFs and NULs of `words` runs of 64 characters as bits, a word for each run.
using StopMarker = void (*)(const char* chars, std::size_t words, std::uint64_t* stops) noexcept;
// The marker that runs on a processor with `isa`.
StopMarker SelectStopMarker(Isa isa) noexcept;
}  // namespace detail

}  // namespace quirn
