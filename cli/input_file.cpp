// LookAtInput: the open without waiting, the question what the file is, and the answer for its scan.
#include "cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli/messages.h"
#include "platform/system_calls.h"

namespace quirn::cli {
namespace {

TInput Failure(const char* operation, const std::string& path, int error) {
  return {.kind = TInputKind::Failed, .message = operation + QuotedName(path) + ": " + std::strerror(error)};
}

}  // namespace

TInput LookAtInput(const std::string& path, bool walked) {
  const int fd = system::Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {.kind = TInputKind::Missing};
    return Failure("cannot open ", path, errno);
  }
  struct stat status {};
  // A descriptor that cannot be asked is taken as the regular file it most likely is.
  if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode))
    return {.kind = TInputKind::ByDescriptor, .fd = fd};
  const bool skipped = walked && !S_ISDIR(status.st_mode);
  if (system::Close(fd) != 0) return Failure("cannot close ", path, errno);
  return {.kind = skipped ? TInputKind::Skipped : TInputKind::ByName};
}

}  // namespace quirn::cli
