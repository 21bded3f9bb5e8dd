// SPDX-License-Identifier: MIT
// ReserveStandardDescriptors: fills closed standard descriptors with /dev/null at start-up.
#include "cli/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/system_calls.h"

namespace quirn::cli {

void ReserveStandardDescriptors() noexcept {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself, since the ones below it are open by now.
    int flags = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    int opened = system::Open("/dev/null", flags);
    if (opened != fd) {
      if (opened >= 0) system::Close(opened);
      return;
    }
  }
}

}  // namespace quirn::cli
