// LookAtInput: how the command hands a FILE or a walked file to its scan, decided on a descriptor
// opened without waiting (O_NONBLOCK, O_NOCTTY), so that a FIFO nobody writes is not waited on and a
// terminal is not taken, and asked with fstat what it is before anything is read.
#pragma once

#include <string>

namespace quirn::cli {

enum class TInputKind {
  ByDescriptor,  // a regular file: the scan reads `fd` (TQuirn::InputDescriptor), not whatever takes its name
  ByName,        // a directory (the scan reports it), or a FIFO or device named as FILE: opened by name
  Missing,       // nothing of that name: the scan reads no name at all, and reports it missing
  Skipped,       // a FIFO, socket or device found by the walk, which the walk passes over
  Failed,        // it cannot be opened or closed (a directory on the way that cannot be searched)
};

struct TInput {
  TInputKind kind = TInputKind::ByName;
  int fd = -1;            // ByDescriptor: open; the caller closes it
  std::string message{};  // Failed: "cannot open NAME: reason", the name as messages show it
};

// `walked`: found by -r in a directory, rather than named as FILE.
[[nodiscard]] TInput LookAtInput(const std::string& path, bool walked);

}  // namespace quirn::cli
