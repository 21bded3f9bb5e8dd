// SPDX-License-Identifier: MIT
// AppendTokenLine and TLineSink: the output lines that the component builds, into the output.
#include "cli/line_output.h"

#include <cstring>
#include <string_view>

#include "cli/output_buffer.h"

namespace quirn::cli {

void AppendTokenLine(TOutputBuffer& out, TQuirn& quirn) {
  if (quirn.TokenCount() <= 0) return;
  quirn.BuildOutputLine();
  const std::string_view line = quirn.OutputLine();
  char* place = out.Reserve(line.size() + 1);
  std::memcpy(place, line.data(), line.size());
  place[line.size()] = '\n';
  out.Commit(place + line.size() + 1);
}

char* TLineSink::Reserve(std::size_t length) {
  return out_.Reserve(length);
}

void TLineSink::Commit(const char* end) {
  out_.Commit(end);
  out_.FlushIfFull();
  if (out_.Failed()) quirn_.Action = 2;  // end the scan at the top of the next pass
}

}  // namespace quirn::cli
