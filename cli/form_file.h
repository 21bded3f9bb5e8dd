// Reads the text of a --form description file, with the system's reason when it cannot.
#pragma once

#include <cstddef>
#include <string>

namespace quirn::cli {

// The most a form description file may hold.
inline constexpr std::size_t kMostFormBytes = std::size_t{1} << 20;

// The whole file. Throws EInOutError "cannot open form file PATH" or "cannot read form file PATH" (a
// directory fails here, with EISDIR), and EFormError for a file that is not a regular file (a FIFO, a
// device) or holds more than kMostFormBytes.
std::string ReadFormText(const std::string& path);

}  // namespace quirn::cli
