// The command's exit statuses and the pieces of its messages that every scan path shares: how a file's
// name is shown, and what is said about an output file that is kept.
#pragma once

#include <string>
#include <string_view>

namespace quirn::cli {

// Exit statuses beyond the component's error numbers 1 to 3, which a scan's failure exits with.
inline constexpr int kIoFailure = 4;    // any other failure of input or output
inline constexpr int kUsageError = 64;  // a bad command line, option value or form description

// The name as a message shows it: "standard input" for "-", and a name holding control characters,
// bytes that are not UTF-8 or C1 controls quoted as ls quotes it for a terminal ('a'$'\n''b'), so that
// no name can drive the terminal that reads the message.
[[nodiscard]] std::string ShownName(std::string_view file);
// The name quoted as ShownName quotes it, without naming standard input; unchanged when it is plain.
[[nodiscard]] std::string QuotedName(std::string_view name);
// The name as data output shows it (the "FILE:" of a line, a --count line): as it is, or quoted as
// QuotedName quotes it when standard output is a terminal. JSON holds every name as it is.
[[nodiscard]] std::string DataName(std::string_view name);
// A failure's message about FILE, which a scan read under `readName` (standard input's own name for "-"):
// that name in it is shown as ShownName shows FILE.
[[nodiscard]] std::string ShownMessage(std::string message, std::string_view readName, std::string_view file);

// Says on standard error that the output file exists and is kept, as the component keeps it without
// OutputOverwrite.
void WarnOutputKept(const std::string& outputName);

}  // namespace quirn::cli
