// JSON text for the scan results: 8-bit strings decoded as Windows-1252 and escaped as JSON requires.
#pragma once

#include <string>
#include <string_view>

namespace quirn {
class TQuirn;
}

namespace quirn::cli {

// Appends the bytes as one JSON string, quotes included. Control characters, DEL and the C1 codes are
// written as \u escapes, everything else as UTF-8.
void AppendJsonString(std::string& out, std::string_view bytes);
// Appends the current tokens as a JSON array of strings.
void AppendJsonTokens(std::string& out, const TQuirn& quirn);

}  // namespace quirn::cli
