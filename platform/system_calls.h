// SPDX-License-Identifier: MIT
// The system calls of the text files, their worker threads and the command's standard streams, in one
// place, so that tests can make any of them fail, come back short or be interrupted (TSystemHook).
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>

namespace quirn::system {

enum class Call { Open, Read, Write, Close, Fstat, StartThread, Poll, EventFd, Fcntl };

// What a test puts under the calls. Each member is asked instead of the system; it may pass the call on
// with the Real* functions below. ThreadStarting throws std::system_error to refuse a thread.
class TSystemHook {
 public:
  virtual ~TSystemHook() = default;
  virtual int Open(const char* path, int flags, mode_t mode) noexcept = 0;
  virtual ssize_t Read(int fd, void* buffer, std::size_t count) noexcept = 0;
  // pread(2); a read as Call::Read counts it.
  virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) noexcept = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t count) noexcept = 0;
  virtual int Close(int fd) noexcept = 0;
  virtual int Fstat(int fd, struct stat* status) noexcept = 0;
  virtual void ThreadStarting() = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeout) noexcept = 0;
  virtual int EventFd(unsigned initial, int flags) noexcept = 0;
  virtual int Fcntl(int fd, int command, int argument) noexcept = 0;
};

namespace detail {
extern std::atomic<TSystemHook*> hook;
}  // namespace detail

// Puts the hook under every call (nullptr: none) and returns the one it replaces. Only tests install
// one; the hook must outlive every call made while it is installed.
TSystemHook* InstallHook(TSystemHook* hook) noexcept;

int RealOpen(const char* path, int flags, mode_t mode) noexcept;
ssize_t RealRead(int fd, void* buffer, std::size_t count) noexcept;
ssize_t RealPread(int fd, void* buffer, std::size_t count, off_t offset) noexcept;
ssize_t RealWrite(int fd, const void* data, std::size_t count) noexcept;
int RealClose(int fd) noexcept;
int RealFstat(int fd, struct stat* status) noexcept;
int RealPoll(pollfd* fds, nfds_t count, int timeout) noexcept;
int RealEventFd(unsigned initial, int flags) noexcept;
int RealFcntl(int fd, int command, int argument) noexcept;

// The calls themselves: without a hook, one test of a pointer before the system call.
inline TSystemHook* Hook() noexcept {
  return detail::hook.load(std::memory_order_acquire);
}
inline int Open(const char* path, int flags, mode_t mode = 0666) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->Open(path, flags, mode);
  return RealOpen(path, flags, mode);
}
inline ssize_t Read(int fd, void* buffer, std::size_t count) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->Read(fd, buffer, count);
  return RealRead(fd, buffer, count);
}
inline ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->Pread(fd, buffer, count, offset);
  return RealPread(fd, buffer, count, offset);
}
inline ssize_t Write(int fd, const void* data, std::size_t count) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->Write(fd, data, count);
  return RealWrite(fd, data, count);
}
inline int Close(int fd) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->Close(fd);
  return RealClose(fd);
}
inline int Fstat(int fd, struct stat* status) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->Fstat(fd, status);
  return RealFstat(fd, status);
}
inline int Poll(pollfd* fds, nfds_t count, int timeout) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->Poll(fds, count, timeout);
  return RealPoll(fds, count, timeout);
}
inline int EventFd(unsigned initial, int flags) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->EventFd(initial, flags);
  return RealEventFd(initial, flags);
}
// fcntl(2) with an int argument.
inline int Fcntl(int fd, int command, int argument) noexcept {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    return hook->Fcntl(fd, command, argument);
  return RealFcntl(fd, command, argument);
}
// Starts a thread as std::thread does, throwing std::system_error when none can be started.
template <typename Function, typename... Args>
std::thread StartThread(Function&& function, Args&&... args) {
  if (TSystemHook* hook = Hook()) [[unlikely]]
    hook->ThreadStarting();
  return std::thread(std::forward<Function>(function), std::forward<Args>(args)...);
}

}  // namespace quirn::system
