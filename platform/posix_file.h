// Small helpers for the POSIX file calls of the text files: failures become EInOutError.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "platform/in_out_error.h"

namespace quirn {

// Captures errno first, so that building the message cannot disturb it.
[[noreturn]] inline void ThrowLastError(const char* operation, const std::string& path) {
  int errorCode = errno;
  throw EInOutError(errorCode, std::string(operation) + path);
}

inline int OpenOrThrow(const std::string& path, int flags, const char* operation) {
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) ThrowLastError(operation, path);
  return fd;
}

}  // namespace quirn
