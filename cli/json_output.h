// JSON text for the scan results: 8-bit strings decoded as UTF-8 where they are valid UTF-8, else as
// Windows-1252, and escaped as JSON requires.
#pragma once

#include <string>
#include <string_view>

namespace quirn {
class TQuirn;
}

namespace quirn::cli {

// Appends the bytes as one JSON string, quotes included: their characters as UTF-8 when the bytes are
// valid UTF-8, else those of Windows-1252. Control characters, DEL and the C1 controls are written as
// \u escapes. The result is always valid UTF-8.
void AppendJsonString(std::string& out, std::string_view bytes);
// Appends the current tokens as a JSON array of strings.
void AppendJsonTokens(std::string& out, const TQuirn& quirn);

}  // namespace quirn::cli
