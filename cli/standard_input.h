// SPDX-License-Identifier: MIT
// Standard input as a named file, since the component reads its input by name.
#pragma once

#include <cstdint>
#include <string>

namespace quirn::cli {

class TStandardInput {
 public:
  // A pipe, a terminal, or a regular file is read by name, so the scan streams it in constant memory; a
  // regular file from where the caller left it (Origin). Anything else that can be read (a socket, a file
  // that cannot be opened again by name) is first copied from where the caller left it to an unnamed
  // temporary file, which goes away with this object. Throws EInOutError, "standard input" with EBADF for
  // a standard input that is closed or not open for reading.
  TStandardInput();
  ~TStandardInput();
  TStandardInput(const TStandardInput&) = delete;
  TStandardInput& operator=(const TStandardInput&) = delete;

  // The name to give the component.
  [[nodiscard]] const std::string& Name() const noexcept { return name_; }
  // Where the text begins in the file of that name: the caller's offset in a regular file, else 0.
  [[nodiscard]] std::int64_t Origin() const noexcept { return origin_; }

 private:
  void CopyToTemporaryFile();
  void Release() noexcept;  // closes and removes the temporary file, if there is one

  std::string name_ = "/proc/self/fd/0";
  std::int64_t origin_ = 0;
  int fd_ = -1;
  std::string tempPath_;  // set only when the temporary file has a name that must be removed
};

}  // namespace quirn::cli
