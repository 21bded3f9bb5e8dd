// SPDX-License-Identifier: MIT
// JSON text for the scan results: 8-bit strings decoded as UTF-8 where they are valid UTF-8, else as
// Windows-1252, and escaped as JSON requires. Written straight from the token list into the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quirn {
class TQuirn;
class TStringList;
}  // namespace quirn

namespace quirn::cli {

class TOutputBuffer;

// Appends the bytes as one JSON string, quotes included: their characters as UTF-8 when the bytes are
// valid UTF-8, else those of Windows-1252. Control characters, DEL and the C1 controls are written as
// \u escapes. The result is always valid UTF-8.
void AppendJsonString(std::string& out, std::string_view bytes);
// Appends the characters of the bytes, decoded as AppendJsonString decodes them, as UTF-8 without escapes:
// the text that a JSON reader gets back from that string.
void AppendDecodedText(std::string& out, std::string_view bytes);
// Appends the current tokens as a JSON array of strings.
void AppendJsonTokens(std::string& out, const TQuirn& quirn);
// The most characters that PutJsonTokens writes for `count` tokens of the list, room past its text
// included.
std::size_t JsonTokensRoom(const TStringList& tokens, std::size_t count);
// Writes `count` tokens of the list as a JSON array of strings into room of JsonTokensRoom characters; a
// token past the list's end is "", as TQuirn::GetToken gives it. Returns the end of the text.
char* PutJsonTokens(char* out, const TStringList& tokens, std::size_t count);
// Appends the JSON object of the line just scanned, ended by LF: {"line":N,"tokens":[...],
// "matches":N,"percent":N}, "matches" only when given. A first member, such as "file":"NAME", is
// written before "line" when given, as its JSON text without a comma.
void AppendJsonLine(TOutputBuffer& out, const TQuirn& quirn, std::optional<std::uint64_t> matches,
                    std::string_view firstMember = {});

}  // namespace quirn::cli
