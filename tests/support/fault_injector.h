// TFaultInjector: a hook under the system-call seam that fails, interrupts or shortens the Nth call,
// and says which call and which file it hit.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/system_calls.h"

namespace quirn::testing_support {

class TFaultInjector final : public system::TSystemHook {
 public:
  using Call = system::Call;
  // Fail: the call fails with `error` (a close still releases the descriptor, as Linux's does).
  // Interrupt: a read or write fails with EINTR before doing anything. Short: a read or write moves at most
  // half of what was asked, at least one byte. Interrupt and Short leave the other calls alone.
  enum class Fault { Fail, Interrupt, Short };

  struct Plan {
    std::uint64_t at = 0;  // the call to hit, counting from 1; 0 hits none
    Fault fault = Fault::Fail;
    int error = EIO;
    bool repeat = false;   // hit every second call from `at` on, too
    std::string onlyPath;  // when set, only calls on this file are counted; "NAME*": on files named so
    // When set, no call is counted: every read (read or pread) whose bytes would take this byte of the
    // file fails with `error`, as a bad place on a disk fails every read of it.
    std::int64_t atByte = -1;
  };

  static Plan FailAtByte(std::int64_t atByte, std::string onlyPath) {
    Plan plan;
    plan.atByte = atByte;
    plan.onlyPath = std::move(onlyPath);
    return plan;
  }

  static Plan FailAt(std::uint64_t at, int error, std::string onlyPath = {}) {
    Plan plan;
    plan.at = at;
    plan.error = error;
    plan.onlyPath = std::move(onlyPath);
    return plan;
  }
  static Plan DisturbAt(std::uint64_t at, Fault fault, bool repeat) {
    Plan plan;
    plan.at = at;
    plan.fault = fault;
    plan.repeat = repeat;
    return plan;
  }

  // What the fault hit; `path` is "" for a thread start, an event descriptor or a descriptor opened
  // elsewhere.
  struct Hit {
    bool happened = false;
    Call call = Call::Open;
    int fd = -1;  // -1 for an open, an event descriptor's creation or a thread start
    std::string path;
  };

  explicit TFaultInjector(Plan plan) : plan_(std::move(plan)) { previous_ = system::InstallHook(this); }
  ~TFaultInjector() override { system::InstallHook(previous_); }
  TFaultInjector(const TFaultInjector&) = delete;
  TFaultInjector& operator=(const TFaultInjector&) = delete;

  // The calls counted so far.
  [[nodiscard]] std::uint64_t Calls() const noexcept { return calls_.load(); }
  [[nodiscard]] Hit FirstHit() const {
    std::lock_guard lock(mutex_);
    return firstHit_;
  }

  int Open(const char* path, int flags, mode_t mode) noexcept override {
    if (Counts(path) && HitsNow(Call::Open, -1, path) && plan_.fault == Fault::Fail) return Failed();
    int fd = system::RealOpen(path, flags, mode);
    if (fd >= 0) {
      std::lock_guard lock(mutex_);
      paths_[fd] = path;
    }
    return fd;
  }

  ssize_t Read(int fd, void* buffer, std::size_t count) noexcept override {
    if (plan_.atByte >= 0) {
      if (Counts(fd) && Covers(::lseek(fd, 0, SEEK_CUR), count)) return Failed();
      return system::RealRead(fd, buffer, count);
    }
    if (Counts(fd) && HitsNow(Call::Read, fd, PathOf(fd))) {
      if (plan_.fault == Fault::Fail) return Failed();
      if (plan_.fault == Fault::Interrupt) return Interrupted();
      count = Shortened(count);
    }
    return system::RealRead(fd, buffer, count);
  }

  ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) noexcept override {
    if (plan_.atByte >= 0) {
      if (Counts(fd) && Covers(offset, count)) return Failed();
      return system::RealPread(fd, buffer, count, offset);
    }
    if (Counts(fd) && HitsNow(Call::Read, fd, PathOf(fd))) {
      if (plan_.fault == Fault::Fail) return Failed();
      if (plan_.fault == Fault::Interrupt) return Interrupted();
      count = Shortened(count);
    }
    return system::RealPread(fd, buffer, count, offset);
  }

  ssize_t Write(int fd, const void* data, std::size_t count) noexcept override {
    if (Counts(fd) && HitsNow(Call::Write, fd, PathOf(fd))) {
      if (plan_.fault == Fault::Fail) return Failed();
      if (plan_.fault == Fault::Interrupt) return Interrupted();
      count = Shortened(count);
    }
    return system::RealWrite(fd, data, count);
  }

  int Close(int fd) noexcept override {
    bool counted = Counts(fd);
    std::string path = PathOf(fd);
    {
      std::lock_guard lock(mutex_);
      paths_.erase(fd);
    }
    int result = system::RealClose(fd);
    if (counted && HitsNow(Call::Close, fd, path) && plan_.fault == Fault::Fail) return Failed();
    return result;
  }

  int Fstat(int fd, struct stat* status) noexcept override {
    if (Counts(fd) && HitsNow(Call::Fstat, fd, PathOf(fd)) && plan_.fault == Fault::Fail) return Failed();
    return system::RealFstat(fd, status);
  }

  int Poll(pollfd* fds, nfds_t count, int timeout) noexcept override {
    int fd = count > 0 ? fds[0].fd : -1;  // the descriptor waited on; any others only wake the wait
    if (Counts(fd) && HitsNow(Call::Poll, fd, PathOf(fd)) && plan_.fault == Fault::Fail) return Failed();
    return system::RealPoll(fds, count, timeout);
  }

  int EventFd(unsigned initial, int flags) noexcept override {
    if (Counts("") && HitsNow(Call::EventFd, -1, "") && plan_.fault == Fault::Fail) return Failed();
    return system::RealEventFd(initial, flags);
  }

  int Fcntl(int fd, int command, int argument) noexcept override {
    if (Counts(fd) && HitsNow(Call::Fcntl, fd, PathOf(fd)) && plan_.fault == Fault::Fail) return Failed();
    return system::RealFcntl(fd, command, argument);
  }

  void ThreadStarting() override {
    if (Counts("") && HitsNow(Call::StartThread, -1, "") && plan_.fault == Fault::Fail)
      throw std::system_error(EAGAIN, std::generic_category(), "thread start refused by the test");
  }

 private:
  [[nodiscard]] bool Counts(const std::string& path) const {
    if (plan_.onlyPath.empty() || path == plan_.onlyPath) return true;
    const std::string_view prefix(plan_.onlyPath);
    return prefix.ends_with('*') && path.starts_with(prefix.substr(0, prefix.size() - 1));
  }
  [[nodiscard]] bool Counts(int fd) const { return plan_.onlyPath.empty() || Counts(PathOf(fd)); }

  [[nodiscard]] std::string PathOf(int fd) const {
    std::lock_guard lock(mutex_);
    auto found = paths_.find(fd);
    return found == paths_.end() ? std::string() : found->second;
  }

  // Whether a read of `count` bytes from `offset` would take the plan's byte.
  [[nodiscard]] bool Covers(off_t offset, std::size_t count) const noexcept {
    return offset >= 0 && plan_.atByte >= offset && plan_.atByte - offset < static_cast<std::int64_t>(count);
  }

  // Counts the call; true when the plan hits it. Interrupt and Short hit only reads and writes.
  bool HitsNow(Call call, int fd, const std::string& path) {
    std::uint64_t index = ++calls_;
    if (plan_.at == 0 || index < plan_.at) return false;
    if (index != plan_.at && (!plan_.repeat || (index - plan_.at) % 2 != 0)) return false;
    if (plan_.fault != Fault::Fail && call != Call::Read && call != Call::Write) return false;
    std::lock_guard lock(mutex_);
    if (!firstHit_.happened) firstHit_ = Hit{true, call, fd, path};
    return true;
  }

  int Failed() const noexcept {
    errno = plan_.error;
    return -1;
  }
  static int Interrupted() noexcept {
    errno = EINTR;
    return -1;
  }
  static std::size_t Shortened(std::size_t count) noexcept {
    return count == 0 ? 0 : std::max<std::size_t>(1, count / 2);
  }

  const Plan plan_;
  system::TSystemHook* previous_ = nullptr;
  std::atomic<std::uint64_t> calls_{0};
  mutable std::mutex mutex_;
  std::map<int, std::string> paths_;
  Hit firstHit_;
};

}  // namespace quirn::testing_support
