// SPDX-License-Identifier: MIT
// The plain JSON writer, one table string per byte, kept as the reference that the fast one in cli/ must
// equal.
#include "tests/cli/json_reference.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "component/quirn.h"
#include "platform/string_list.h"
#include "platform/utf8.h"

namespace quirn::cli::reference {
namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252; the five unassigned ones map to themselves.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80u];
  return byte;
}

std::string Encode(char32_t code) {
  constexpr char kHex[] = "0123456789abcdef";
  switch (code) {
    case U'"':
      return "\\\"";
    case U'\\':
      return "\\\\";
    case U'\b':
      return "\\b";
    case U'\f':
      return "\\f";
    case U'\n':
      return "\\n";
    case U'\r':
      return "\\r";
    case U'\t':
      return "\\t";
    default:
      break;
  }
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
    return {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
  if (code < 0x80) return {static_cast<char>(code)};
  if (code < 0x800) return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

// The JSON text of every byte, computed once.
const std::array<std::string, 256>& EncodingTable() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> result;
    for (std::size_t byte = 0; byte < result.size(); ++byte)
      result[byte] = Encode(CodePoint(static_cast<unsigned char>(byte)));
    return result;
  }();
  return table;
}

// Valid UTF-8 is copied as it is, but for the escapes: ASCII by the table, the C1 controls as \u escapes.
void AppendUtf8(std::string& out, std::string_view text, const std::array<std::string, 256>& table) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    std::size_t length = DecodeUtf8(text.data() + i, text.size() - i, code);
    if (code < 0x80 || code > 0x9F)
      out.append(length == 1 ? std::string_view(table[code]) : text.substr(i, length));
    else
      out += Encode(code);
    i += length;
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
  const std::array<std::string, 256>& table = EncodingTable();
  out.push_back('"');
  if (IsValidUtf8(bytes)) {
    AppendUtf8(out, bytes, table);
  } else {
    for (char c : bytes)
      out += table[static_cast<unsigned char>(c)];
  }
  out.push_back('"');
}

void AppendJsonTokens(std::string& out, const TQuirn& quirn) {
  out.push_back('[');
  for (std::int16_t i = 0; i < quirn.TokenCount(); ++i) {
    if (i != 0) out.push_back(',');
    AppendJsonString(out, quirn.GetToken(i));
  }
  out.push_back(']');
}

void AppendJsonTokens(std::string& out, const TStringList& tokens, std::size_t count) {
  out.push_back('[');
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out.push_back(',');
    AppendJsonString(out, i < tokens.Count() ? tokens.Get(i) : std::string_view());
  }
  out.push_back(']');
}

}  // namespace quirn::cli::reference
