// Text files as the scanner sees them: a block-buffered line reader (CR or CR LF ends a line, Ctrl-Z ends
// the text), a block-buffered writer that ends every line with CR LF, and two file queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quirn {

// Characters kept of one line; a line buffer holds one more for the terminating NUL.
inline constexpr std::size_t TextLineSize = 8192;

// Size in bytes as the file system reports it (0 for files under /proc); throws EInOutError on failure.
std::int64_t FileSizeOf(const std::string& path);
// True when something of that name exists and is not a directory.
bool FileExists(const std::string& path) noexcept;
// Whether both names exist and lead to the same file (through links too).
bool IsSameFile(const std::string& first, const std::string& second) noexcept;

class TTextReader {
 public:
  // Bytes fetched per read(2); memory use stays at this whatever the length of a line or file. Small
  // enough for the kernel's copy and the scan of it to stay in the L2 cache: larger blocks scan slower.
  static constexpr std::size_t BlockSize = 64 * 1024;

  // Opens the file for reading; throws EInOutError "cannot open PATH".
  explicit TTextReader(std::string path);
  ~TTextReader();
  TTextReader(const TTextReader&) = delete;
  TTextReader& operator=(const TTextReader&) = delete;

  // Copies the next line (at most TextLineSize characters, the rest of a longer line is skipped) and a NUL
  // into buffer, which holds TextLineSize + 1 characters; returns the number stored. At the end of the text
  // it stores an empty line. The characters of buffer after the NUL are unspecified. Throws EInOutError
  // "cannot read PATH".
  std::size_t ReadLine(char* buffer);
  // The length of the last line's text up to its first NUL (the stored length when it holds none).
  [[nodiscard]] std::size_t TextLength() const noexcept { return textLength_; }
  // True when no character is left or the next one is Ctrl-Z. May read, so it can throw like ReadLine.
  [[nodiscard]] bool AtEnd() { return !EnsureData(); }
  // Releases the file; a second call does nothing. Throws EInOutError "cannot close PATH".
  void Close();

 private:
  std::size_t ReadLineAcrossBlocks(char* buffer);
  bool EnsureData() { return position_ < filled_ || Refill(); }
  bool Refill();
  void SkipLinefeedAfterCr();

  std::string path_;
  std::unique_ptr<char[]> block_;  // allocated before the file is opened, so a failed allocation leaks no fd
  int fd_ = -1;
  std::size_t position_ = 0;  // next unread character in block_
  std::size_t filled_ = 0;    // characters of the text in block_, cut before any Ctrl-Z
  bool textEnded_ = false;    // end of file or Ctrl-Z reached: nothing more is read
  std::size_t textLength_ = 0;
};

class TTextWriter {
 public:
  // Bytes collected before a write(2); longer lines are written whole.
  static constexpr std::size_t BlockSize = 256 * 1024;

  // Creates or empties the file; throws EInOutError "cannot create PATH".
  explicit TTextWriter(std::string path);
  // Closes without throwing; a failure here goes unreported, so callers that care call Close.
  ~TTextWriter();
  TTextWriter(const TTextWriter&) = delete;
  TTextWriter& operator=(const TTextWriter&) = delete;

  // Appends the text and CR LF. Throws EInOutError "cannot write PATH" when a full block fails to go out.
  void WriteLine(std::string_view text);
  // Hands everything buffered to the system; throws EInOutError "cannot write PATH".
  void Flush();
  // Flushes and releases the file; a second call does nothing. Throws EInOutError "cannot write PATH" or
  // "cannot close PATH"; the file is released either way.
  void Close();

 private:
  void Append(const char* data, std::size_t count);
  void WriteAll(const char* data, std::size_t count);

  std::string path_;
  std::unique_ptr<char[]> block_;
  int fd_ = -1;
  std::size_t used_ = 0;
};

}  // namespace quirn
