// SPDX-License-Identifier: MIT
// Test helper: lets a test running as root see permissions as an ordinary user does, by lowering the
// calling thread's powers to read and search past them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH).
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quirn::testing_support {

// Lowers the two powers for the object's lifetime, on this thread only, and raises them again after.
class TPermissionsApply {
 public:
  TPermissionsApply() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~TPermissionsApply() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  TPermissionsApply(const TPermissionsApply&) = delete;
  TPermissionsApply& operator=(const TPermissionsApply&) = delete;

  // Whether file permissions now hold for this thread: always for an ordinary user.
  [[nodiscard]] bool Holds() const { return ::geteuid() != 0 || lowered_; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace quirn::testing_support
