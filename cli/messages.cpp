// ShownName, QuotedName, ShownMessage and WarnOutputKept: file names in the command's messages.
#include "cli/messages.h"

#include <unistd.h>

#include <cstdio>

#include "platform/utf8.h"

namespace quirn::cli {
namespace {

// A character a terminal may act on: C0 controls, DEL and the C1 controls.
bool IsControl(char32_t code) noexcept {
  return code < 0x20 || (code >= 0x7f && code < 0xa0);
}

// The length of the plain character at `at` (valid UTF-8, not a control), or 0 for a byte to escape.
std::size_t PlainLength(std::string_view text, std::size_t at) noexcept {
  char32_t code = 0;
  const std::size_t length = DecodeUtf8(text.data() + at, text.size() - at, code);
  return length == 0 || IsControl(code) ? 0 : length;
}

// One escaped byte inside $'...': the usual letters, else three octal digits.
void AppendEscapedByte(std::string& out, unsigned char byte) {
  static constexpr char kLetters[] = "abtnvfr";  // codes 7 to 13
  if (byte >= 7 && byte <= 13) {
    out += '\\';
    out += kLetters[byte - 7];
    return;
  }
  const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                        static_cast<char>('0' + ((byte >> 3) & 7)), static_cast<char>('0' + (byte & 7))};
  out.append(octal, sizeof octal);
}

bool NeedsQuoting(std::string_view name) noexcept {
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = PlainLength(name, at);
    if (length == 0) return true;
    at += length;
  }
  return false;
}

}  // namespace

std::string QuotedName(std::string_view name) {
  if (!NeedsQuoting(name)) return std::string(name);
  std::string out;
  bool inPlain = false, inEscapes = false;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = PlainLength(name, at);
    if (length == 0) {
      if (inPlain) out += '\'';
      if (!inEscapes) out += "$'";
      inPlain = false;
      inEscapes = true;
      AppendEscapedByte(out, static_cast<unsigned char>(name[at++]));
      continue;
    }
    if (inEscapes) out += '\'';
    inEscapes = false;
    if (!inPlain) out += '\'';
    inPlain = true;
    if (name[at] == '\'')
      out += "'\\''";  // a quote closes the quoted run, stands escaped, and opens the next
    else
      out.append(name.substr(at, length));
    at += length;
  }
  if (inPlain || inEscapes) out += '\'';
  return out;
}

std::string ShownName(std::string_view file) {
  return file == "-" ? "standard input" : QuotedName(file);
}

std::string DataName(std::string_view name) {
  static const bool toTerminal = ::isatty(STDOUT_FILENO) != 0;
  return toTerminal ? QuotedName(name) : std::string(name);
}

std::string ShownMessage(std::string message, std::string_view readName, std::string_view file) {
  if (readName.empty()) return message;
  if (std::size_t at = message.find(readName); at != std::string::npos)
    message.replace(at, readName.size(), ShownName(file));
  return message;
}

void WarnOutputKept(const std::string& outputName) {
  std::fprintf(stderr, "quirn: %s: exists, not replaced (use --overwrite)\n", QuotedName(outputName).c_str());
}

}  // namespace quirn::cli
