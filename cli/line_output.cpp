// AppendTokenLine: the output line that the component builds for a line, copied into the output.
#include "cli/line_output.h"

#include <cstring>
#include <string_view>

#include "cli/output_buffer.h"
#include "component/quirn.h"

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

}  // namespace quirn::cli
