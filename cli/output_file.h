// TOutputFile: the command's one output file (--output), which every scan path writes through. A new
// regular file is written beside the old one under a temporary name, with the old file's mode, and
// renamed into place once the scan has ended; a failed write or SIGINT, SIGTERM or SIGHUP leaves the old
// file as it was and no temporary file behind. A device or FIFO is written in place, as opened.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_buffer.h"
#include "component/quirn.h"

namespace quirn::cli {

class TOutputFile {
 public:
  // Nothing to write: no output file is named.
  TOutputFile();
  ~TOutputFile();  // a file not committed is removed, and the old one stays
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Opens the output file that `settings` name (its OutputFile placed as the command places it) for
  // scans that read `inputs` (the names they read, standard input as "/proc/self/fd/0"). An existing file
  // without OutputOverwrite is kept, with a warning, and nothing is written. Returns false, the failure
  // reported on standard error, when the file cannot be created or an input is that file, existing or
  // not yet (a scan would read what it writes).
  [[nodiscard]] bool Open(const TQuirn& settings, const std::vector<std::string>& inputs);

  // Whether the scan writes the file; Buffer() and Sink() are there exactly then.
  [[nodiscard]] bool Writes() const noexcept { return buffer_ != nullptr; }
  [[nodiscard]] TOutputBuffer* Buffer() noexcept { return buffer_.get(); }
  // The buffer as the component's OutputSink, with CR LF line ends; a failed write ends the scan of
  // `quirn` (Action 2), since the run ends with that failure.
  [[nodiscard]] TOutputSink* Sink(TQuirn& quirn);
  // The file that is being written, which a walk must not read.
  [[nodiscard]] dev_t Device() const noexcept { return device_; }
  [[nodiscard]] ino_t Inode() const noexcept { return inode_; }
  [[nodiscard]] const std::string& Name() const noexcept { return name_; }

  // Writes what is left, closes the file and puts it in place of the old one. Throws EInOutError
  // "cannot write NAME", "cannot close NAME" or "cannot create NAME" (the rename); the old file then stays.
  void Commit();
  // Removes what was written; the old file stays. Nothing is reported.
  void Discard() noexcept;

 private:
  class TSink;

  void Create(const std::string& target, int oldMode);
  void CreateInPlace();

  std::string name_;       // as messages show it: OutputName()
  std::string target_;     // the file that the rename replaces (a link's target)
  std::string temporary_;  // empty when written in place
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::unique_ptr<TOutputBuffer> buffer_;
  std::unique_ptr<TSink> sink_;
};

}  // namespace quirn::cli
