// SPDX-License-Identifier: MIT
// Fuzz target: the form description reader on any text. It either reads the text or throws EFormError
// naming the line ("line N: ..."), never anything else; what it reads writes back as a description that
// reads back to the same properties, and so writes the same text again. Repeat codes in the text
// (fuzz/fuzz_input.h) make values of 255 characters and literals of as many #NN codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "component/form_description.h"
#include "fuzz/dense_mutator.h"
#include "fuzz/fuzz_input.h"

namespace quirn::fuzz {
namespace {

// A description with a few of its longest values.
constexpr std::size_t kExpandedBudget = 16 * 1024;
constexpr std::size_t kLengths[] = {ShortString::MaxLength, 2 * ShortString::MaxLength,
                                    3 * ShortString::MaxLength, 4 * ShortString::MaxLength};
constexpr std::string_view kPatterns[] = {"a",   "''",     "#65",   "#13", "#255",
                                          "#39", "'a'#13", "#1'b'", " ",   "\n"};
constexpr DenseShape kShape{0, -1, -1, ShortString::MaxLength, kLengths, kPatterns};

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
  InputCursor input(data, size);
  input.ExpandRepeats(ShortString::MaxLength, kExpandedBudget);
  std::string_view text = input.Rest();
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

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  return quirn::fuzz::DenseMutator(quirn::fuzz::kShape, seed).Mutate(data, size, maxSize);
}
