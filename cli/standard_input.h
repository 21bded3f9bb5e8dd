// Standard input as a named file, since the component reads its input by name.
#pragma once

#include <string>

namespace quirn::cli {

class TStandardInput {
 public:
  // A file, pipe or terminal on standard input is read by name, so the scan streams it in constant
  // memory; anything that cannot be opened by name (a socket) is first copied to an unnamed temporary
  // file, which goes away with this object. Throws EInOutError.
  TStandardInput();
  ~TStandardInput();
  TStandardInput(const TStandardInput&) = delete;
  TStandardInput& operator=(const TStandardInput&) = delete;

  // The name to give the component.
  [[nodiscard]] const std::string& Name() const noexcept { return name_; }

 private:
  void CopyToTemporaryFile();

  std::string name_ = "/proc/self/fd/0";
  int fd_ = -1;
  std::string tempPath_;  // set only when the temporary file has a name that must be removed
};

}  // namespace quirn::cli
