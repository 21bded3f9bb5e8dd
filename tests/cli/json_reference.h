// SPDX-License-Identifier: MIT
// The plain JSON writer for tokens, one table string appended per byte: the reference that the command's
// writer must equal byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quirn {
class TQuirn;
class TStringList;
}  // namespace quirn

namespace quirn::cli::reference {

// The bytes as one JSON string, quotes included: UTF-8 when they are valid UTF-8, else Windows-1252.
void AppendJsonString(std::string& out, std::string_view bytes);
// The current tokens as a JSON array of strings.
void AppendJsonTokens(std::string& out, const TQuirn& quirn);
// `count` tokens of the list as a JSON array of strings, "" for those past its end.
void AppendJsonTokens(std::string& out, const TStringList& tokens, std::size_t count);

}  // namespace quirn::cli::reference
