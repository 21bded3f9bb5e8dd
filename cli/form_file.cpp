// ReadFormText: reads a --form file whole, with the operation and the system's reason when it fails.
#include "cli/form_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/in_out_error.h"
#include "platform/system_calls.h"

namespace quirn::cli {
namespace {

// Closes the descriptor on every path.
class TReadOnlyFile {
 public:
  explicit TReadOnlyFile(const std::string& path) : fd_(system::Open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw EInOutError(errno, "cannot open form file " + path);
  }
  ~TReadOnlyFile() { system::Close(fd_); }
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  [[nodiscard]] int Fd() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string ReadFormText(const std::string& path) {
  TReadOnlyFile file(path);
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
  }
}

}  // namespace quirn::cli
