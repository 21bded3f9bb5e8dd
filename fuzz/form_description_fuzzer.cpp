// Fuzz target: the form description reader on any text. It either reads the text or throws EFormError
// naming the line ("line N: ..."), never anything else; what it reads writes back as a description that
// reads back to the same properties, and so writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "component/form_description.h"
#include "fuzz/fuzz_input.h"

namespace quirn::fuzz {
namespace {

TFormHandlers MakeHandlers() {
  TFormHandlers handlers;
  for (const char* name : {"Quirn1Begin", "Quirn1End", "Handler"})
    handlers.Events[name] = [] {};
  for (const char* name : {"Quirn1Error", "Handler"})
    handlers.ErrorEvents[name] = [](std::int16_t, ShortString) {};
  return handlers;
}

// Whether the message is "line N: " and a text, N a line of the description (or the one after its end).
bool NamesLine(std::string_view message, std::string_view text) {
  constexpr std::string_view kPrefix = "line ";
  if (message.substr(0, kPrefix.size()) != kPrefix) return false;
  std::size_t colon = message.find(": ", kPrefix.size());
  if (colon == std::string_view::npos || colon == kPrefix.size() || colon > kPrefix.size() + 9) return false;
  std::size_t number = 0;
  for (char c : message.substr(kPrefix.size(), colon - kPrefix.size())) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  std::size_t lineCount = 1;
  for (char c : text)
    lineCount += c == '\n' ? 1 : 0;
  return number >= 1 && number <= lineCount + 1 && message.size() > colon + 2;
}

std::string ReadAndWrite(std::string_view text, const TFormHandlers& handlers) {
  TQuirn quirn;
  TFormBindings bindings = ReadForm(text, quirn, handlers);
  return WriteForm(quirn, bindings);
}

}  // namespace
}  // namespace quirn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quirn;
  using namespace quirn::fuzz;
  static const TFormHandlers handlers = MakeHandlers();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string written;
  try {
    written = ReadAndWrite(text, handlers);
  } catch (const EFormError& error) {
    Check(NamesLine(error.what(), text), "a reading error names its line");
    return 0;
  }
  std::string again;
  try {
    again = ReadAndWrite(written, handlers);
  } catch (const EFormError& error) {
    std::fprintf(stderr, "%s\n--- written:\n%s\n", error.what(), written.c_str());
    Fail("what was read writes back as a description that reads");
  }
  Check(again == written, "what was read writes back the same");
  return 0;
}
