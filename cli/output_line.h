// The text of one output line, built from the current tokens the way the component builds its output file.
#pragma once

#include <string>

namespace quirn {
class TQuirn;
}

namespace quirn::cli {

// Appends the tokens joined by OutputSeparator, each embraced by the first two OutputEmbraceChars when
// there are at least two; every element (embrace, token, embrace, separator) is cut to 255 characters.
void AppendOutputLine(std::string& out, const TQuirn& quirn);

}  // namespace quirn::cli
