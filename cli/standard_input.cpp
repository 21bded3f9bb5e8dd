// SPDX-License-Identifier: MIT
// TStandardInput: gives the component a name to read standard input by, reopening it or copying it.
#include "cli/standard_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/in_out_error.h"
#include "platform/posix_file.h"
#include "platform/system_calls.h"

namespace quirn::cli {
namespace {

constexpr std::size_t kCopyBlock = 256 * 1024;
// What a pipe on standard input is widened to, so that its writer hands over big runs of text between
// the reader's turns; the most an unprivileged process may ask for by default.
constexpr int kPipeSize = 1 << 20;

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// Throws EBADF unless standard input is open for reading, as read(2) would fail on it.
void CheckReadable() {
  int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (flags < 0) throw EInOutError(errno, "standard input");
  if ((flags & O_ACCMODE) == O_WRONLY) throw EInOutError(EBADF, "standard input");
}

// Whether opening /proc/self/fd/0 gives the same data. A second open of a regular file starts at its
// beginning, so the scan begins where the caller's offset is (`origin`); and the file's permissions may
// refuse a process what the caller could open for it.
bool ReadableByName(const struct stat& info, std::int64_t& origin) {
  bool streamed = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
  off_t offset = S_ISREG(info.st_mode) ? ::lseek(STDIN_FILENO, 0, SEEK_CUR) : -1;
  if (!streamed && offset < 0) return false;
  int probe = system::Open("/proc/self/fd/0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return false;
  system::Close(probe);
  origin = std::max<std::int64_t>(offset, 0);
  return true;
}

}  // namespace

TStandardInput::TStandardInput() {
  CheckReadable();
  struct stat info {};
  if (system::Fstat(STDIN_FILENO, &info) != 0) throw EInOutError(errno, "standard input");
  // A pipe that cannot be widened (a limit on pipe memory) is read as it is.
  if (S_ISFIFO(info.st_mode)) system::Fcntl(STDIN_FILENO, F_SETPIPE_SZ, kPipeSize);
  if (ReadableByName(info, origin_)) return;
  try {
    CopyToTemporaryFile();
  } catch (...) {
    Release();  // no destructor runs for an object whose constructor throws
    throw;
  }
}

TStandardInput::~TStandardInput() {
  Release();
}

void TStandardInput::Release() noexcept {
  if (fd_ >= 0) system::Close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

void TStandardInput::CopyToTemporaryFile() {
  std::string dir = TemporaryDirectory();
  // An unnamed file needs no cleaning up, even when the process is killed; the named one is the fallback.
  fd_ = system::Open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    name_ = "/proc/self/fd/" + std::to_string(fd_);
  } else {
    std::string pattern = dir + "/quirn-stdin-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw EInOutError(errno, "cannot create a temporary file in " + dir);
    tempPath_ = pattern;
    name_ = pattern;
  }
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  for (;;) {
    ssize_t count = system::Read(STDIN_FILENO, block.get(), kCopyBlock);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(errno, "cannot read standard input");
    }
    if (int error = WriteFully(fd_, block.get(), static_cast<std::size_t>(count)); error != 0)
      throw EInOutError(error, "cannot copy standard input");
  }
}

}  // namespace quirn::cli
