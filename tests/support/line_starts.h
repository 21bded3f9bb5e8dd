// SPDX-License-Identifier: MIT
// LineStarts: where the lines of a text begin, by the line reader's rules, for tests that cut a text into
// parts at line starts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace quirn::testing_support {

// Where each line of the text begins, by the reader's rules (a line ends at CR LF, CR or LF), and then
// the text's end.
inline std::vector<std::size_t> LineStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t position = 0; position < text.size();) {
    starts.push_back(position);
    std::size_t end = std::min(text.find_first_of("\r\n", position), text.size());
    position = end + 1;
    if (end < text.size() && text[end] == '\r' && position < text.size() && text[position] == '\n')
      ++position;
  }
  starts.push_back(text.size());
  return starts;
}

}  // namespace quirn::testing_support
