// SPDX-License-Identifier: MIT
// Application: forwards to the installed pump; the program's name comes from /proc/self/exe.
#include "platform/application.h"

#include <filesystem>
#include <system_error>

namespace quirn {

TApplication Application;

std::string TApplication::ExeName() const {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

}  // namespace quirn
