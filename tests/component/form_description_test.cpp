// The stored form description: reading, writing, and the round trip between them.
#include "component/form_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quirn {
namespace {

// A description of an object named Quirn1 holding the given property lines.
std::string Form(const std::vector<std::string>& lines) {
  std::string text = "object Quirn1: TQuirn\n";
  for (const auto& line : lines)
    text += "  " + line + "\n";
  return text + "end\n";
}

// Both ends are included: Bytes(0, 127) gives 128 characters, the first a zero byte. The counter
// is an int because a char could not step past its own highest value to end the loop.
std::string Bytes(int first, int last) {
  std::string bytes;
  for (int code = first; code <= last; ++code)
    bytes.push_back(static_cast<char>(code));
  return bytes;
}

// What reading the text throws as EFormError; any other exception fails the test.
std::string ReadError(std::string_view text, TQuirn& quirn, const TFormHandlers& handlers) {
  try {
    ReadForm(text, quirn, handlers);
  } catch (const EFormError& error) {
    return error.what();
  }
  // Equals none of the expected messages, so a text that is accepted by mistake fails the caller's
  // comparison and shows up as such.
  return "(no error)";
}

// Handlers that log their own name when called, so a test can tell which one an event was bound to.
class LoggingHandlers {
 public:
  // Each name goes into both tables, because OnError takes a number and a text while the other
  // events take nothing. The handlers copy the name but keep a pointer to this object, so it must
  // outlive each call of an event bound to them.
  explicit LoggingHandlers(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      Handlers.Events[name] = [this, name] { Log.push_back(name); };
      Handlers.ErrorEvents[name] = [this, name](std::int16_t, ShortString) { Log.push_back(name); };
    }
  }
  // A copy's handlers would still point at the first object and write to its Log, so copying is
  // ruled out.
  LoggingHandlers(const LoggingHandlers&) = delete;
  LoggingHandlers& operator=(const LoggingHandlers&) = delete;

  // Calls every event in published order and returns the names of the handlers that ran.
  std::vector<std::string> CallEvents(TQuirn& quirn) {
    // Entries from earlier calls would otherwise be returned along with the new ones.
    Log.clear();
    quirn.OnBegin();
    quirn.OnEnd();
    quirn.OnScan();
    // The handlers ignore both arguments, so the values are arbitrary.
    quirn.OnError(1, "error");
    quirn.OnConvertCase();
    quirn.OnPatternMatched();
    quirn.OnParse();
    return Log;
  }

  TFormHandlers Handlers;
  std::vector<std::string> Log;
};

// The order matches the calls in CallEvents, name by name. If two events were bound to each
// other's handlers, their names would come back swapped and the comparison would fail.
const std::vector<std::string> HandlerNamesInEventOrder = {
    "Quirn1Begin", "Quirn1End", "Quirn1Scan", "Quirn1Error", "Quirn1Convert", "Quirn1Matched", "Quirn1Parse"};

// Maps event names to handler names, using the same seven handlers as HandlerNamesInEventOrder. A
// name changed in one place must be changed in the other, or reading reports an unknown handler.
TFormBindings AllEventBindings() {
  return {"Quirn1",
          {{"OnBegin", "Quirn1Begin"},
           {"OnEnd", "Quirn1End"},
           {"OnScan", "Quirn1Scan"},
           {"OnError", "Quirn1Error"},
           {"OnConvertCase", "Quirn1Convert"},
           {"OnPatternMatched", "Quirn1Matched"},
           {"OnParse", "Quirn1Parse"}}};
}

// Fills the properties with values that are hard to write as text: number limits, quotes, control
// characters and line breaks. A new property belongs both here and in ExpectSameValues, or the
// round trip does not cover it.
void SetUnusualValues(TQuirn& quirn) {
  quirn.QuoteChars = Bytes(0, 127);
  quirn.ConvertCase = ccLower;
  quirn.Filename = Bytes(128, 255);
  // The value itself contains doubled apostrophes. Reading must undo the doubling done by writing
  // exactly once, or they would come back single.
  quirn.FS = "''it's''";
  quirn.Action = -32768;
  // Looks like a character code followed by a quote, but is plain text. Copied unquoted into the
  // description, it would be read as something else.
  quirn.Pattern = "#39'#";
  // The lowest 32-bit value, written as a subtraction because 2147483648 does not fit a 32-bit int
  // and so cannot simply be negated as one.
  quirn.StartLine = -2147483647 - 1;
  quirn.EndLine = 2147483647;
  quirn.MatchQuotes = true;
  quirn.FilterQuotes = true;
  // Empty handlers are enough: WriteForm takes the names from the bindings, and the event only has
  // to count as assigned.
  quirn.OnBegin = quirn.OnEnd = quirn.OnScan = [] {};
  quirn.OnConvertCase = quirn.OnPatternMatched = quirn.OnParse = [] {};
  quirn.OnError = [](std::int16_t, ShortString) {};
  // Must come before SetKeepVisuals and SetStepMode. Those two do not stick while Visuals is off,
  // as the ReverseOrder case of the interlock test expects.
  quirn.SetVisuals(true);
  quirn.Visualcaption = "Parsing: a\tb";
  quirn.Visualleft = -1;
  quirn.Visualtop = 32767;
  quirn.SetKeepVisuals(true);
  quirn.OutputEmbraceChars = "'";
  // One zero byte, built by count, since a plain "\0" literal would be taken as an empty string.
  quirn.OutputFile = std::string(1, '\0');
  quirn.OutputSeparator = "\r\n";
  quirn.OutputOverwrite = true;
  quirn.SetStepMode(true);
}

// Leaves out the events, since handlers cannot be compared for equality; the round trip checks
// them by calling them. EXPECT rather than ASSERT lets one run report each property that differs.
void ExpectSameValues(const TQuirn& expected, const TQuirn& actual) {
  EXPECT_EQ(actual.QuoteChars.str(), expected.QuoteChars.str());
  EXPECT_EQ(actual.ConvertCase, expected.ConvertCase);
  EXPECT_EQ(actual.Filename.str(), expected.Filename.str());
  EXPECT_EQ(actual.FS.str(), expected.FS.str());
  EXPECT_EQ(actual.Action, expected.Action);
  EXPECT_EQ(actual.Pattern.str(), expected.Pattern.str());
  EXPECT_EQ(actual.StartLine, expected.StartLine);
  EXPECT_EQ(actual.EndLine, expected.EndLine);
  EXPECT_EQ(actual.MatchQuotes, expected.MatchQuotes);
  EXPECT_EQ(actual.FilterQuotes, expected.FilterQuotes);
  EXPECT_EQ(actual.Visuals(), expected.Visuals());
  EXPECT_EQ(actual.Visualcaption.str(), expected.Visualcaption.str());
  EXPECT_EQ(actual.Visualleft, expected.Visualleft);
  EXPECT_EQ(actual.Visualtop, expected.Visualtop);
  EXPECT_EQ(actual.KeepVisuals(), expected.KeepVisuals());
  EXPECT_EQ(actual.OutputEmbraceChars.str(), expected.OutputEmbraceChars.str());
  EXPECT_EQ(actual.OutputFile.str(), expected.OutputFile.str());
  EXPECT_EQ(actual.OutputSeparator.str(), expected.OutputSeparator.str());
  EXPECT_EQ(actual.OutputOverwrite, expected.OutputOverwrite);
  EXPECT_EQ(actual.StepMode(), expected.StepMode());
}

TEST(FormRoundTrip, RestoresEveryPropertyAndBinding) {
  TQuirn source;
  SetUnusualValues(source);
  TFormBindings bindings = AllEventBindings();
  LoggingHandlers handlers(HandlerNamesInEventOrder);

  std::string text = WriteForm(source, bindings);
  TQuirn target;
  TFormBindings readBindings = ReadForm(text, target, handlers.Handlers);

  ExpectSameValues(source, target);
  EXPECT_EQ(readBindings.ObjectName, bindings.ObjectName);
  EXPECT_EQ(readBindings.HandlerNames, bindings.HandlerNames);
  EXPECT_EQ(handlers.CallEvents(target), HandlerNamesInEventOrder);
  // Writing the restored object again must give the same text, which also catches differences that
  // the comparison of values does not look at.
  EXPECT_EQ(WriteForm(target, readBindings), text);
}

// Found by fuzzing: an emptied QuoteChars, Visualcaption or OutputSeparator came back with its initial
// value, since the description left the empty string out.
TEST(FormRoundTrip, RestoresEmptiedStringsThatStartNonEmpty) {
  TQuirn source;
  source.QuoteChars = "";
  source.Visualcaption = "";
  source.OutputSeparator = "";
  // No event is assigned in this test, so neither handlers nor binding names are needed.
  LoggingHandlers handlers({});

  TQuirn target;
  ReadForm(WriteForm(source, {"Quirn1", {}}), target, handlers.Handlers);

  ExpectSameValues(source, target);
}

TEST(FormReader, AssignsSwitchesThroughTheirInterlockInTheOrderWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool visuals, keepVisuals, stepMode;
  };
  // In ReverseOrder, StepMode and KeepVisuals are read while Visuals is still off and are dropped.
  // Turning Visuals on afterwards does not bring them back, hence true, false, false.
  const Case cases[] = {
      {"PublishedOrder", {"Visuals = True", "KeepVisuals = True", "StepMode = True"}, true, true, true},
      {"ReverseOrder", {"StepMode = True", "KeepVisuals = True", "Visuals = True"}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQuirn quirn;
    ReadForm(Form(c.lines), quirn, {});
    EXPECT_EQ(quirn.Visuals(), c.visuals);
    EXPECT_EQ(quirn.KeepVisuals(), c.keepVisuals);
    EXPECT_EQ(quirn.StepMode(), c.stepMode);
  }
}

TEST(FormReader, MatchesIdentifiersCaseInsensitively) {
  LoggingHandlers handlers({"Quirn1Begin"});
  TQuirn quirn;
  TFormBindings bindings = ReadForm(
      "OBJECT Quirn1: tquirn\n matchquotes = TRUE\n CONVERTCASE = ccupper\n onbegin = QUIRN1BEGIN\nEnd\n",
      quirn, handlers.Handlers);

  EXPECT_TRUE(quirn.MatchQuotes);
  EXPECT_EQ(quirn.ConvertCase, ccUpper);
  // The bindings hold the published event name and the handler name as registered, not the
  // spelling in the text: "onbegin = QUIRN1BEGIN" comes back as OnBegin and Quirn1Begin.
  EXPECT_EQ(bindings.HandlerNames.at("OnBegin"), "Quirn1Begin");
  quirn.OnBegin();
  EXPECT_EQ(handlers.Log, std::vector<std::string>{"Quirn1Begin"});
}

TEST(FormReader, DecodesStringLiterals) {
  struct Case {
    const char* name;
    std::string literal;
    std::string expected;
  };
  // The CutStrings check below takes an expected length of 255 as the sign of a cut, which holds
  // because only the 300-character case has it. An uncut value of exactly 255 characters is
  // covered by the next test instead.
  const Case cases[] = {
      {"DoubledApostrophe", "'it''s'", "it's"},
      {"CharacterCodeAlone", "#39", "'"},
      {"PiecesWithoutSeparator", "'a'#9'b'", "a\tb"},
      {"ZeroByte", "'x'#0", std::string("x\0", 2)},
      {"EmptyQuotes", "''", ""},
      {"LongerThan255IsCut", "'" + std::string(300, 'x') + "'", std::string(255, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQuirn quirn;
    // A value to be replaced: without it, the EmptyQuotes case would pass even if '' assigned
    // nothing.
    quirn.Pattern = "old";
    TFormBindings bindings = ReadForm(Form({"Pattern = " + c.literal}), quirn, {});
    EXPECT_EQ(quirn.Pattern.str(), c.expected);
    // Only a cut value is named, so that an owner may refuse it.
    EXPECT_EQ(bindings.CutStrings,
              c.expected.size() == 255 ? std::vector<std::string>{"Pattern"} : std::vector<std::string>{});
  }
}

TEST(FormReader, NamesEveryCutStringInTheOrderRead) {
  const std::string longValue = "'" + std::string(255, 'y') + "'#65";  // 256 characters, the last a code
  TQuirn quirn;
  TFormBindings bindings = ReadForm(Form({"OutputFile = " + longValue, "FS = ','", "Filename = " + longValue,
                                          "Pattern = '" + std::string(255, 'p') + "'"}),
                                    quirn, {});
  // FS is short and Pattern has exactly 255 characters, the longest that fits, so neither is
  // named. At 256 characters the other two lose their last one.
  EXPECT_EQ(bindings.CutStrings, (std::vector<std::string>{"OutputFile", "Filename"}));
  EXPECT_EQ(quirn.OutputFile.str(), std::string(255, 'y'));
}

TEST(FormReader, RejectsBadInputAtItsLineKeepingEarlierLines) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    bool earlierLineAssigned;
  };
  // Action = 7 comes before the bad line and StartLine = 9 after it.
  auto around = [](const std::string& badLine) { return Form({"Action = 7", badLine, "StartLine = 9"}); };
  const Case cases[] = {
      {"UnknownProperty", around("Colour = clRed"), "line 3: unknown property 'Colour'", true},
      {"BadBoolean", around("MatchQuotes = Yes"), "line 3: bad boolean 'Yes' for MatchQuotes", true},
      {"Int16OutOfRange", around("Visualleft = 32768"),
       "line 3: integer '32768' out of range -32768..32767 for Visualleft", true},
      {"Int32OutOfRange", around("EndLine = -2147483649"),
       "line 3: integer '-2147483649' out of range -2147483648..2147483647 for EndLine", true},
      {"BadInteger", around("EndLine = 12abc"), "line 3: bad integer '12abc' for EndLine", true},
      {"UnknownEnumValue", around("ConvertCase = ccTitle"), "line 3: unknown value 'ccTitle' for ConvertCase",
       true},
      {"UnknownHandler", around("OnBegin = Nobody"), "line 3: unknown handler 'Nobody' for OnBegin", true},
      {"UnterminatedString", around("Pattern = 'abc"), "line 3: unterminated string for Pattern", true},
      {"BadCharacterCode", around("Pattern = 'a'#256"), "line 3: bad character code '#256' for Pattern",
       true},
      {"BareWordAsString", around("Pattern = abc"), "line 3: bad string literal 'abc' for Pattern", true},
      {"MalformedLine", around("Action 5"), "line 3: expected 'Name = value' or 'end'", true},
      {"BlankLinesCounted", "\nobject Quirn1: TQuirn\n\n  Action = 7\n\n  Colour = 1\n  StartLine = 9\nend\n",
       "line 6: unknown property 'Colour'", true},
      {"MissingEnd", "object Quirn1: TQuirn\n  Action = 7\n", "line 3: missing 'end'", true},
      {"TextAfterEnd", Form({"Action = 7"}) + "StartLine = 9\n", "line 4: text after 'end'", true},
      {"WrongClass", "object Quirn1: TLabel\n  Action = 7\nend\n",
       "line 1: wrong class 'TLabel', expected 'TQuirn'", false},
      {"MissingHeader", "  Action = 7\n  StartLine = 9\nend\n", "line 1: expected 'object <name>: TQuirn'",
       false},
  };
  LoggingHandlers handlers({"Quirn1Begin"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, or the 7 left by an earlier case would hide an Action that was
    // not assigned.
    TQuirn quirn;
    EXPECT_EQ(ReadError(c.text, quirn, handlers.Handlers), c.message);
    // Nothing is rolled back: a property read before the error keeps its new value. A bad header
    // stops the reading before any property, so Action stays 0.
    EXPECT_EQ(quirn.Action, c.earlierLineAssigned ? 7 : 0);
    // StartLine = 9 stands after the error in the cases that contain it, so 0 shows that reading
    // stopped there.
    EXPECT_EQ(quirn.StartLine, 0);
  }
}

TEST(FormReader, ReadsFilesAndReportsOnesThatCannotBeOpened) {
  std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "form_description_test.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // ReadFormFile opens it.
  std::ofstream(path, std::ios::binary) << Form({"Action = 12"});
  TQuirn quirn;
  EXPECT_EQ(ReadFormFile(path, quirn, {}).ObjectName, "Quirn1");
  EXPECT_EQ(quirn.Action, 12);
  // Removing the file also sets up the second half, which needs a path that does not exist.
  std::filesystem::remove(path);

  try {
    ReadFormFile(path, quirn, {});
    ADD_FAILURE() << "no error";
  } catch (const EFormError& error) {
    EXPECT_EQ(error.what(), "cannot open form file '" + path.string() + "'");
  }
}

// Empty strings are left out where the property starts empty; the others are written as ''.
TEST(FormWriter, WritesPublishedOrderLeavingOutEmptyStringsAndUnassignedEvents) {
  TQuirn quirn;
  quirn.QuoteChars = "";
  quirn.Pattern = "x";
  quirn.Visualcaption = "";
  quirn.Visualleft = 5;
  quirn.Visualtop = -6;
  quirn.OutputSeparator = "";
  // The only assigned event, so the only one written. Its line belongs between FilterQuotes and
  // Visuals, not at the end.
  quirn.OnEnd = [] {};

  // Filename, FS, OutputEmbraceChars and OutputFile are missing from the expected text because
  // they start empty and still are. Zeros and False are written even when unchanged.
  EXPECT_EQ(
      WriteForm(quirn, {"Quirn1", {{"OnEnd", "Quirn1End"}}}),
      Form({"QuoteChars = ''", "ConvertCase = ccNone", "Action = 0", "Pattern = 'x'", "StartLine = 0",
            "EndLine = 0", "MatchQuotes = False", "FilterQuotes = False", "OnEnd = Quirn1End",
            "Visuals = False", "Visualcaption = ''", "Visualleft = 5", "Visualtop = -6",
            "KeepVisuals = False", "OutputSeparator = ''", "OutputOverwrite = False", "StepMode = False"}));
}

TEST(FormWriter, RejectsUnnamedEventsAndBadObjectNames) {
  struct Case {
    const char* name;
    TFormBindings bindings;
    std::string message;
  };
  // In the first case a name is given for OnBegin, but the assigned event is OnScan, so that name
  // does not help. The second names OnScan properly, leaving the empty object name as the only
  // error.
  const Case cases[] = {
      {"AssignedEventWithoutName",
       {"Quirn1", {{"OnBegin", "Quirn1Begin"}}},
       "no handler name for assigned event OnScan"},
      {"EmptyObjectName", {"", {{"OnScan", "Quirn1Scan"}}}, "bad object name ''"},
  };
  TQuirn quirn;
  quirn.OnScan = [] {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      WriteForm(quirn, c.bindings);
      ADD_FAILURE() << "no error";
    } catch (const EFormError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace quirn

namespace quirn {
namespace {

// Mangles a valid description at random: whatever comes out, reading it either succeeds or fails with
// EFormError naming a line, and never reads outside the text (the sanitizer build checks that part).
TEST(FormReader, SurvivesMangledDescriptions) {
  TQuirn source;
  // Quotes, '#' and unprintable bytes make the valid text rich in string pieces and codes, where a
  // small edit is most likely to upset the reader.
  source.FS = " ,'#";
  source.Pattern = "a*[0-9]#";
  source.OutputSeparator = std::string("\x01''\xff", 4);
  source.Visualleft = -300;
  source.SetVisuals(true);
  TFormBindings bindings;
  bindings.ObjectName = "Quirn1";
  const std::string valid = WriteForm(source, bindings);
  // Mostly characters that the format itself uses, so that many insertions give text that is
  // nearly right rather than plain rubbish.
  const std::string noise = "'#= \n:0123456789TrueFalse";
  // The fixed seed gives the same 3000 texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    // One to four edits per round, each of which erases up to three characters, inserts one or
    // overwrites one with any byte value.
    for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
      std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text.erase(at, 1 + random() % 3);
          break;
        case 1:
          text.insert(at, 1, noise[random() % noise.size()]);
          break;
        default:
          text[at] = static_cast<char>(random() % 256);
      }
      // The next edit takes a remainder by text.size(), which must not be zero.
      if (text.empty()) text = "x";
    }
    TQuirn target;
    try {
      // With no handlers given, an edit that produces an event line must also end in EFormError.
      // Any other exception leaves the try block and fails the test.
      ReadForm(text, target, {});
      ++accepted;
    } catch (const EFormError& error) {
      // Searching backwards from position 0 can only match at the very start, so this checks that
      // the message begins with "line ".
      EXPECT_EQ(std::string(error.what()).rfind("line ", 0), 0u) << error.what();
    }
  }
  EXPECT_GT(accepted, 0);  // some edits keep the description valid, so the reader is really reached
}

}  // namespace
}  // namespace quirn
