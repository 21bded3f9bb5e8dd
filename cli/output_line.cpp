#include "cli/output_line.h"

#include <cstdint>

#include "component/quirn.h"

namespace quirn::cli {

void AppendOutputLine(std::string& out, const TQuirn& quirn) {
  const ShortString& embrace = quirn.OutputEmbraceChars;
  bool embraced = embrace.size() >= 2;
  std::int16_t count = quirn.TokenCount();
  for (std::int16_t i = 0; i < count; ++i) {
    ShortString element;  // a ShortString cuts each part to what still fits in 255 characters
    if (embraced) element.push_back(embrace[0]);
    element += quirn.GetToken(i);
    if (embraced) element.push_back(embrace[1]);
    if (i != count - 1) element += quirn.OutputSeparator;
    out += element.view();
  }
}

}  // namespace quirn::cli
