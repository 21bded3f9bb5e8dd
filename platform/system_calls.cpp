// SPDX-License-Identifier: MIT
// The system calls behind the seam of system_calls.h, and the hook that tests may put under them.
#include "platform/system_calls.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quirn::system {

namespace detail {
// Constant-initialized to null, so even a call made from another file's static constructor finds
// no hook and goes to the system.
std::atomic<TSystemHook*> hook{nullptr};
}  // namespace detail

TSystemHook* InstallHook(TSystemHook* hook) noexcept {
  // The release half publishes the hook's construction to the acquire load in Hook(), and the
  // acquire half shows the caller what was written before the old hook was installed. The exchange
  // does not wait for calls still running in the old hook.
  return detail::hook.exchange(hook, std::memory_order_acq_rel);
}

// None of the Real* functions looks at the hook, so a hook can forward to them without being
// entered again.
int RealOpen(const char* path, int flags, mode_t mode) noexcept {
  return ::open(path, flags, mode);
}
// A short count or -1 with errno, EINTR included, goes back as it is; nothing is retried here.
ssize_t RealRead(int fd, void* buffer, std::size_t count) noexcept {
  return ::read(fd, buffer, count);
}
ssize_t RealPread(int fd, void* buffer, std::size_t count, off_t offset) noexcept {
  return ::pread(fd, buffer, count, offset);
}
ssize_t RealWrite(int fd, const void* data, std::size_t count) noexcept {
  return ::write(fd, data, count);
}
int RealClose(int fd) noexcept {
  return ::close(fd);
}
int RealFstat(int fd, struct stat* status) noexcept {
  return ::fstat(fd, status);
}
int RealPoll(pollfd* fds, nfds_t count, int timeout) noexcept {
  return ::poll(fds, count, timeout);
}
int RealEventFd(unsigned initial, int flags) noexcept {
  return ::eventfd(initial, flags);
}
int RealFcntl(int fd, int command, int argument) noexcept {
  return ::fcntl(fd, command, argument);
}

}  // namespace quirn::system
