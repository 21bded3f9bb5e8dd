// SPDX-License-Identifier: MIT
// EInOutError: a failed file operation that leaves Execute, carrying the system's error code.
#pragma once

#include <string>
#include <system_error>

namespace quirn {

class EInOutError : public std::system_error {
 public:
  // `what` names the operation and the file, e.g. "cannot create /tmp/out.txt".
  EInOutError(int errorCode, const std::string& what)
      : std::system_error(errorCode, std::generic_category(), what) {}
  [[nodiscard]] int ErrorCode() const noexcept { return code().value(); }
};

}  // namespace quirn
