// The text files of a scan: the reader facade that reads ahead on large files, the block-buffered
// writer that ends every line with CR LF, and the file queries.
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix_file.h"
#include "platform/system_calls.h"

namespace quirn {
namespace {

constexpr char kLineEnd[] = {'\r', '\n'};

// Whether a worker thread may take the file's reading or writing: a regular file of at least
// `minimumSize` bytes, on a machine with a second core. Other files may block or be too small to gain.
bool WorthAWorker(int fd, std::int64_t minimumSize) noexcept {
  struct stat status {};
  return system::Fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= minimumSize &&
         std::thread::hardware_concurrency() > 1;
}

}  // namespace

std::int64_t FileSizeOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) ThrowLastError("cannot measure ", path);
  return static_cast<std::int64_t>(status.st_size);
}

bool FileExists(const std::string& path) noexcept {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// As their names' stat, these are no calls of the seam.
std::int64_t FileSizeOf(int fd, const std::string& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) ThrowLastError("cannot measure ", path);
  return static_cast<std::int64_t>(status.st_size);
}

bool DescriptorExists(int fd) noexcept {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
}

bool IsSameFile(const std::string& first, const std::string& second) noexcept {
  struct stat a {};
  struct stat b {};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// --- TTextReader ---

TTextReader::TTextReader(std::string path, ReadAheadMode mode, const std::optional<TReadRange>& range,
                         int descriptor)
    : lines_(std::move(path), range, descriptor) {
  if (mode == ReadAheadMode::Never || (mode == ReadAheadMode::Auto && range && range->end >= 0)) return;
  if (mode == ReadAheadMode::Auto && lines_.IsStream()) {
    // A stream has no size to judge by: what its first block brings decides.
    if (std::thread::hardware_concurrency() > 1) lines_.ReadAheadAfterFirstBlock();
    return;
  }
  if (mode == ReadAheadMode::Auto && !WorthAWorker(lines_.Descriptor(), ReadAheadMinimum)) return;
  try {
    lines_.StartReadingAhead();
  } catch (const std::system_error&) {
    // No thread to be had: read on this one.
  }
}

void TTextReader::Close() {
  lines_.Close();
}

// --- TTextWriter ---

TTextWriter::TTextWriter(std::string path)
    : path_(std::move(path)),
      block_(std::make_unique_for_overwrite<char[]>(BlockSize)),
      fd_(OpenOrThrow(path_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, "cannot create ")) {}

TTextWriter::~TTextWriter() {
  try {
    Close();
  } catch (const EInOutError&) {
    // Nothing to report to from a destructor; Close has released the file.
  }
}

void TTextWriter::WriteLine(std::string_view text) {
  if (text.size() + sizeof kLineEnd <= BlockSize - used_) {  // the usual case: one move into the block
    char* place = block_.get() + used_;
    std::memcpy(place, text.data(), text.size());
    std::memcpy(place + text.size(), kLineEnd, sizeof kLineEnd);
    used_ += text.size() + sizeof kLineEnd;
    return;
  }
  Append(text.data(), text.size());
  Append(kLineEnd, sizeof kLineEnd);
}

void TTextWriter::Flush() {
  // The block counts as handed over even if writing fails, so a failure is reported once, not on every call.
  std::size_t used = std::exchange(used_, 0);
  if (behind_ == nullptr) {
    WriteAll(block_.get(), used);
    return;
  }
  block_ = behind_->Hand(std::move(block_), used);
  ThrowIfFailed(behind_->Drain());
}

void TTextWriter::Close() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (const EInOutError&) {
    behind_.reset();
    system::Close(std::exchange(fd_, -1));
    throw;
  }
  behind_.reset();
  if (system::Close(std::exchange(fd_, -1)) != 0) ThrowLastError("cannot close ", path_);
}

void TTextWriter::Append(const char* data, std::size_t count) {
  if (count > BlockSize - used_) PassFullBlock();
  if (count >= BlockSize) {
    if (behind_ != nullptr) ThrowIfFailed(behind_->Drain());  // what is queued goes first
    WriteAll(data, count);
    return;
  }
  std::memcpy(block_.get() + used_, data, count);
  used_ += count;
}

// A block is full: from the first one on, a regular file is written behind when a second core can do it.
void TTextWriter::PassFullBlock() {
  if (!behindTried_) {
    behindTried_ = true;
    if (WorthAWorker(fd_, 0)) {
      try {
        behind_ = std::make_unique<TWriteBehind>(fd_, BlockSize);
      } catch (const std::system_error&) {
        // No thread to be had: write on this one.
      }
    }
  }
  if (behind_ == nullptr) {
    Flush();
    return;
  }
  block_ = behind_->Hand(std::move(block_), std::exchange(used_, 0));
  ThrowIfFailed(behind_->TakeFailure());
}

void TTextWriter::WriteAll(const char* data, std::size_t count) {
  ThrowIfFailed(WriteFully(fd_, data, count));
}

void TTextWriter::ThrowIfFailed(int errorCode) const {
  if (errorCode != 0) throw EInOutError(errorCode, "cannot write " + path_);
}

}  // namespace quirn
