// SPDX-License-Identifier: MIT
// Small helpers for the POSIX file calls of the text files: failures become EInOutError.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/in_out_error.h"
#include "platform/system_calls.h"

namespace quirn {

// Captures errno first, so that building the message cannot disturb it.
[[noreturn]] inline void ThrowLastError(const char* operation, const std::string& path) {
  int errorCode = errno;
  throw EInOutError(errorCode, std::string(operation) + path);
}

inline int OpenOrThrow(const std::string& path, int flags, const char* operation) {
  int fd = system::Open(path.c_str(), flags, 0666);
  if (fd < 0) ThrowLastError(operation, path);
  return fd;
}

// Writes all of the data: write(2) may take only part of it or be interrupted, and both just continue.
// Returns 0, or the errno of the write that failed.
inline int WriteFully(int fd, const char* data, std::size_t count) noexcept {
  while (count > 0) {
    ssize_t written = system::Write(fd, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace quirn
