// Reads the text of a --form description file, with the system's reason when it cannot.
#pragma once

#include <string>

namespace quirn::cli {

// The whole file. Throws EInOutError "cannot open form file PATH" or "cannot read form file PATH" (a
// directory fails here, with EISDIR).
std::string ReadFormText(const std::string& path);

}  // namespace quirn::cli
