// SPDX-License-Identifier: MIT
// The command's plain output lines: the component's OutputLine of each line, ended by LF.
#pragma once

#include <cstddef>

#include "component/quirn.h"

namespace quirn::cli {

class TOutputBuffer;

// Appends the current tokens joined by BuildOutputLine, and LF; nothing when there are none.
void AppendTokenLine(TOutputBuffer& out, TQuirn& quirn);

// The output as the component's OutputSink: a scan joins its lines straight into it, with no handler
// per line, so that a scan that nothing else watches takes its lines from the blocks. A failed write ends
// the scan, since nobody reads on.
class TLineSink final : public TOutputSink {
 public:
  TLineSink(TOutputBuffer& out, TQuirn& quirn) noexcept : out_(out), quirn_(quirn) {}

  char* Reserve(std::size_t length) override;
  void Commit(const char* end) override;

 private:
  TOutputBuffer& out_;
  TQuirn& quirn_;
};

}  // namespace quirn::cli
