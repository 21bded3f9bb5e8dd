// SPDX-License-Identifier: MIT
// Test helpers for file work: a fresh temporary directory per test, reading a file back, and checking
// that an action fails with a given EInOutError.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/in_out_error.h"

namespace quirn::testing_support {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quirn-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), pattern);
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  [[nodiscard]] std::string File(const std::string& name) const { return (path_ / name).string(); }
  [[nodiscard]] std::string Path() const { return path_.string(); }
  // Writes the bytes to a file of that name in the directory and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path = File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Runs the action and checks that it fails with exactly this error code and message.
template <typename Action>
void ExpectInOutError(Action&& action, int errorCode, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no EInOutError for " << message;
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), errorCode);
    EXPECT_EQ(error.code().category(), std::generic_category());
    EXPECT_STREQ(error.what(), std::system_error(errorCode, std::generic_category(), message).what());
  }
}

}  // namespace quirn::testing_support
