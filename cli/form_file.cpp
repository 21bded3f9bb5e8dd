// ReadFormText: reads a --form file whole, with the operation and the system's reason when it fails; a
// form description is a small regular file, and anything else is refused before it is read.
#include "cli/form_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "component/form_description.h"
#include "platform/in_out_error.h"
#include "platform/system_calls.h"

namespace quirn::cli {
namespace {

// Closes the descriptor on every path. Opened without waiting, so that a FIFO is refused, not waited on.
class TReadOnlyFile {
 public:
  explicit TReadOnlyFile(const std::string& path)
      : fd_(system::Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) throw EInOutError(errno, "cannot open form file " + path);
  }
  ~TReadOnlyFile() { system::Close(fd_); }
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  [[nodiscard]] int Fd() const noexcept { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void RefuseLarge() {
  throw EFormError("larger than 1 MiB, which no form description is");
}

// Refuses what is not a regular file of at most kMostFormBytes; a directory fails as its read would.
void CheckIsSmallRegularFile(const TReadOnlyFile& file, const std::string& path) {
  struct stat status {};
  if (system::Fstat(file.Fd(), &status) != 0) throw EInOutError(errno, "cannot read form file " + path);
  if (S_ISDIR(status.st_mode)) throw EInOutError(EISDIR, "cannot read form file " + path);
  if (!S_ISREG(status.st_mode)) throw EFormError("not a regular file, which a form description is");
  if (status.st_size > static_cast<off_t>(kMostFormBytes)) RefuseLarge();
}

}  // namespace

std::string ReadFormText(const std::string& path) {
  TReadOnlyFile file(path);
  CheckIsSmallRegularFile(file, path);
  std::string text;
  char block[16 * 1024];
  for (;;) {
    ssize_t count = system::Read(file.Fd(), block, sizeof block);
    if (count == 0) return text;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(errno, "cannot read form file " + path);
    }
    text.append(block, static_cast<std::size_t>(count));
    if (text.size() > kMostFormBytes) RefuseLarge();  // it grew after it was measured
  }
}

}  // namespace quirn::cli
