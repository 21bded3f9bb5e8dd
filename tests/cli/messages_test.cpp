// How the command shows a file's name: plain names as they are, names with bytes that could drive a
// terminal quoted as ls quotes them.
#include "cli/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TNameCase {
  const char* name;
  std::string file;
  // The expected text as a C++ literal, so each doubled backslash stands for one that is shown.
  std::string shown;
};

TEST(ShownNameTest, QuotesNamesThatHoldWhatATerminalActsOn) {
  // Each control run gets its own $'...' beside the plain quoted text: a, newline, b becomes 'a',
  // $'\n', 'b' joined. Bytes without a letter escape take three octal digits, as 0x7f gives \177.
  // The C1 literal is split because \x9b would otherwise absorb the digit 1.
  const TNameCase cases[] = {
      {"Plain", "notes/a b.txt", "notes/a b.txt"},
      {"StandardInput", "-", "standard input"},
      {"Utf8StaysAsItIs", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"Newline", "a\nb", "'a'$'\\n''b'"},
      {"EscapeSequence", "\x1b[31mred", "$'\\033''[31mred'"},
      {"ControlAtTheEnd", "x\t", "'x'$'\\t'"},
      {"RunOfControls", "\r\x01\x7f", "$'\\r\\001\\177'"},
      {"QuoteBesideAControl", "it's\n", "'it'\\''s'$'\\n'"},
      {"ByteThatIsNotUtf8", "a\xff", "'a'$'\\377'"},
      {"C1ControlAsUtf8",
       "a\xc2\x9b"
       "1m",
       "'a'$'\\302\\233''1m'"},
  };
  for (const TNameCase& row : cases)
    EXPECT_EQ(quirn::cli::ShownName(row.file), row.shown) << row.name;
}

TEST(ShownNameTest, MessageShowsTheNameTheScanReadAsTheFileIsShown) {
  using quirn::cli::ShownMessage;
  // The path scanned differs from the name given, so the path inside the message must give way to
  // what "-" is shown as.
  EXPECT_EQ(ShownMessage("cannot read /proc/self/fd/0: Input/output error", "/proc/self/fd/0", "-"),
            "cannot read standard input: Input/output error");
  EXPECT_EQ(ShownMessage("cannot open a\nb: Permission denied", "a\nb", "a\nb"),
            "cannot open 'a'$'\\n''b': Permission denied");
  // The message must come back unchanged.
  EXPECT_EQ(ShownMessage("cannot open x: No such file", "", "x"), "cannot open x: No such file");
}

}  // namespace
