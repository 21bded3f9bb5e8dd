// The stored form description: the text form of a TQuirn's published properties, read and written.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "component/quirn.h"

namespace quirn {

// A description that cannot be read or written. Reading errors start with "line N: ".
class EFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The handlers an owner offers to a description, by name; names are matched case-insensitively.
struct TFormHandlers {
  std::map<std::string, TBrellEventtype, std::less<>> Events;
  std::map<std::string, TBrellErrortype, std::less<>> ErrorEvents;
};

// What a description says besides property values: the object's name and the handler of each event.
struct TFormBindings {
  std::string ObjectName;
  // Event property name as published (e.g. "OnBegin") to the handler's name as the owner spells it.
  std::map<std::string, std::string, std::less<>> HandlerNames;
  // Our addition: the string properties, in the order read, whose value was longer than 255 characters
  // (the property keeps its first 255), for an owner that would rather refuse such a description.
  std::vector<std::string> CutStrings{};
};

// Assigns the described properties in the order written, the switches through their setters.
// Throws EFormError at the first bad line; properties on earlier lines stay assigned.
TFormBindings ReadForm(std::string_view text, TQuirn& quirn, const TFormHandlers& handlers);
// ReadForm on a file's contents; throws EFormError when the file cannot be opened.
TFormBindings ReadFormFile(const std::filesystem::path& path, TQuirn& quirn, const TFormHandlers& handlers);

// Describes every published property in published order, leaving out empty strings and unassigned
// events. Throws EFormError for an assigned event without a handler name, or a bad object name.
std::string WriteForm(const TQuirn& quirn, const TFormBindings& bindings);

}  // namespace quirn
