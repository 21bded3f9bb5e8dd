// The state of one file scan that its steps share: the progress through the input and the open files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text_file.h"

namespace quirn::detail {

struct ScanProgress {
  std::int64_t InputSize = 0;
  std::int64_t BytesRead = 0;  // 64-bit, so PercentDone is the true percentage for any size
  // The count of bytes read at which PercentDone next changes; dividing only then spares a division
  // per line.
  std::int64_t NextPercentAt = 0;
  // The scan's own count of lines, which LineNumber shows. A run started from one of this scan's handlers
  // on the same component sets LineNumber back to 0 when it ends; the next line shows this count again.
  std::int32_t LineNumber = 0;
};

// The scan's open files. Both are closed on every path: explicitly (and checked) where the scan ends
// normally or reports an error, and by the destructors when a failure leaves the scan.
class ScanFiles {
 public:
  ScanFiles(const std::string& inputName, const std::optional<TReadRange>& range, int descriptor,
            TTextReader::ReadAheadMode readAhead)
      : input(inputName, readAhead, range, descriptor) {}

  void Close() {
    input.Close();
    if (output) output->Close();
  }

  TTextReader input;
  std::optional<TTextWriter> output;  // present exactly while the scan writes an output file
};

}  // namespace quirn::detail
