// End-to-end tests of the quirn tool: each runs the built program in a fresh temporary directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "component/quirn.h"
#include "tests/cli/hostile_text.h"
#include "tests/cli/json_reference.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"
#include "tests/support/tokenizer_reference.h"

// Runs the built command as a child process and compares its exit status, standard output, error
// messages and written files with expected values. The fixture owns a temporary directory, puts
// input files there and starts the program in it, so relative names in arguments and messages
// refer to that directory. Many expectations are literals, while the large inputs are checked
// against values computed in the test process, by the component's own scan or by a reference
// tokenizer. Table-driven suites feed rows of arguments through one test body. The signal test
// spawns the program itself, because it must act while the program is still running and so needs
// its process id.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using quirn::testing_support::ReadBytes;
using quirn::testing_support::TemporaryDirectory;
using testing::HasSubstr;

using TRun = quirn::testing_support::TProcessRun;
// How the program's standard input and output are connected; by default /dev/null and a file.
using TStreams = quirn::testing_support::TProcessStreams;

// GoogleTest builds a new fixture object for each test, parameterized cases included, so no test
// sees another's files. Within one test the directory lasts across runs: a loop that reuses a name
// such as out.txt meets the file of the round before unless it writes or removes it first.
class CliTest : public testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) { return temp_.Write(name, bytes); }

  // Runs quirn in the test's directory.
  TRun Run(const std::vector<std::string>& args, const TStreams& streams = {}) {
    // The program's own path takes the place of argv[0]; the caller's arguments follow in their
    // order, without a shell, so quotes, backslashes and wildcards reach the program as written.
    std::vector<std::string> argv = {QUIRN_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return quirn::testing_support::RunProcess({.argv = argv, .directory = dir_}, streams);
  }

  TemporaryDirectory temp_;
  // Initialized from temp_, so it must stay declared after it: members are initialized in the
  // order of their declaration.
  const fs::path dir_ = temp_.Path();
};

// --- output modes ---

TEST_F(CliTest, DefaultPrintsEachLineWithTokensAsBuiltOutputLine) {
  // The empty middle line has no tokens and so gives no output line: three lines in, two out. The
  // lines printed end with LF although the input has CR LF.
  fs::path input = Write("in.txt", "alpha beta\r\n\r\n\"x y\" z\r\n");
  TRun run = Run({"-m", "--output-separator", ";", "--embrace", "[]", input.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[alpha];[beta]\n[\"x y\"];[z]\n");
  EXPECT_EQ(run.err, "");
}

// The command's JSON, plain lines and counts on a file of hostile text equal what the component scanning
// the same file gives, with every token read, through BuildOutputLine, the plain reference JSON writer and
// the tokens joined by hand; the command reads no tokens where it can do without. Ctrl-Z is left out: it
// ends the text.
TEST_F(CliTest, OutputAndCountsOfHostileFileEqualTheReferenceWriters) {
  // The fixed seed makes a failure repeatable: with the same standard library, the same text is
  // built on each run.
  std::mt19937 rng(4242);
  std::uniform_int_distribution<std::size_t> lineLength(0, 400);
  std::string text;
  // Every seventh line gets a separator at its end and every fifth ends with LF alone, so the two
  // also meet, as at i = 0 and i = 35. This covers trailing separators and mixed line ends in one
  // file.
  for (int i = 0; i < 3000; ++i)
    text += quirn::testing_support::HostileText(rng, lineLength(rng), "\r\n\x1a") + (i % 7 == 0 ? " ;" : "") +
            (i % 5 == 0 ? "\n" : "\r\n");
  fs::path input = Write("hostile.txt", text);
  std::string expectedJson, expectedLines, expectedJoined;
  std::uint64_t tokens = 0, matches = 0;
  quirn::TQuirn q;
  // These properties must match the options given to the runs below. The pattern is the raw byte
  // here, while the command gets the escape \xe9 and decodes it itself.
  q.FS = " ,;";
  q.MatchQuotes = true;
  q.Pattern = "*\xe9*";
  q.OutputEmbraceChars = "<>";
  q.Filename = input.string();
  q.Action = 3;
  // Counts the matches of the current line. It relies on the matches of a line being reported
  // before OnScan for that line, which writes the number into the JSON and sets it back to zero;
  // the running total in matches is not reset.
  std::uint64_t lineMatches = 0;
  q.OnPatternMatched = [&] {
    ++lineMatches;
    ++matches;
  };
  q.OnScan = [&] {
    tokens += static_cast<std::uint64_t>(q.TokenCount());
    expectedJson += "{\"line\":" + std::to_string(q.LineNumber()) + ",\"tokens\":";
    quirn::cli::reference::AppendJsonTokens(expectedJson, q);
    expectedJson += ",\"matches\":" + std::to_string(lineMatches) +
                    ",\"percent\":" + std::to_string(q.PercentDone()) + "}\n";
    lineMatches = 0;
    // The JSON part above has already been added, since a line without tokens still gets its JSON
    // object. Plain output leaves such a line out, so nothing is appended to expectedLines.
    if (q.TokenCount() == 0) return;
    q.BuildOutputLine();
    expectedLines += std::string(q.OutputLine()) + "\n";
  };
  q.Execute();
  // Guards against an empty comparison: if the scan stopped early or gave next to nothing, the
  // equalities below could hold without showing much.
  ASSERT_GT(expectedLines.size(), 100000u);
  TRun json = Run({"-F", " ,;", "-m", "-p", "*\\xe9*", "--json", input.string()});
  EXPECT_EQ(json.status, 0);
  // Compared with == inside EXPECT_TRUE instead of EXPECT_EQ, so that a failure prints one
  // sentence and not two texts of many thousand characters.
  EXPECT_TRUE(json.out == expectedJson) << "the JSON lines differ";
  // This run has no pattern while the scan that built expectedLines had one, so the equality also
  // shows that looking for matches does not change the lines.
  TRun lines = Run({"-F", " ,;", "-m", "--embrace", "<>", input.string()});
  EXPECT_EQ(lines.status, 0);
  EXPECT_TRUE(lines.out == expectedLines) << "the plain lines differ";
  // Without grouping, every line of up to 255 characters is joined straight from its text.
  quirn::TQuirn plain;
  plain.FS = " ,;";
  plain.Filename = input.string();
  plain.Action = 1;
  plain.OnScan = [&] {
    // The cut applies to each token together with its comma, not to the whole line. A token of 254
    // characters keeps its comma, one of 255 loses it and runs into the next token; the last token
    // has no comma to lose.
    for (std::int16_t i = 0; i < plain.TokenCount(); ++i)
      expectedJoined += (plain.GetToken(i).str() + (i + 1 < plain.TokenCount() ? "," : "")).substr(0, 255);
    if (plain.TokenCount() > 0) expectedJoined += "\n";
  };
  plain.Execute();
  TRun joined = Run({"-F", " ,;", input.string()});
  EXPECT_EQ(joined.status, 0);
  EXPECT_TRUE(joined.out == expectedJoined) << "the lines joined by commas differ";
  TRun count = Run({"-F", " ,;", "-m", "-p", "*\\xe9*", "--count", input.string()});
  EXPECT_EQ(count.status, 0);
  EXPECT_EQ(count.out, "File contains " + std::to_string(tokens) + " tokens\n" + std::to_string(matches) +
                           " tokens match\n");
}

// What the command prints for lines, by the reference tokenizer with quoted runs carried from line to line.
struct TExpectedScan {
  // Tokens joined by commas with LF after the last one; a line without tokens adds nothing.
  std::string lines;
  std::string json;  // without the percentages
  std::uint64_t tokens = 0;
  std::uint64_t matches = 0;  // of the pattern `""`
};
// Tokenizes the lines in order and sums up what the command should print. The quote state starts
// closed and passes from one line to the next, so the order of the lines matters and a line
// scanned alone can give other tokens than the same line within a file.
TExpectedScan ExpectedScan(const std::vector<std::string>& lines, std::string_view fs,
                           std::string_view quotes) {
  TExpectedScan expected;
  bool inQuote = false;
  for (const std::string& line : lines) {
    // The line is cut to the size that the component keeps before it is tokenized, so a line of
    // 8193 characters gives the tokens of its first 8192, and a quote in the last place is not
    // seen.
    quirn::reference::TokenizeResult kept =
        quirn::reference::Tokenize(line.substr(0, quirn::TQuirn::LineSize), fs, quotes, true, false, inQuote);
    // A quoted run still open at the end of this line makes the next one start inside quotes.
    inQuote = kept.inQuote;
    expected.tokens += kept.tokens.size();
    expected.json += "{\"line\":" + std::to_string(&line - lines.data() + 1) + ",\"tokens\":[";
    for (std::size_t i = 0; i < kept.tokens.size(); ++i) {
      // The line end comes from the last token, which is why a line without tokens leaves no empty
      // line in the result.
      const char* next = i + 1 < kept.tokens.size() ? "," : "\n";
      expected.lines += kept.tokens[i] + next;
      // Adds one when the token is exactly two quotes. The pattern has no wildcard, so plain
      // equality stands in for the matcher.
      expected.matches += kept.tokens[i] == "\"\"";
      std::string escaped;
      for (char c : kept.tokens[i])
        escaped += c == '"' ? "\\\"" : std::string(1, c);
      expected.json += "\"" + escaped + "\"" + (i + 1 < kept.tokens.size() ? "," : "");
    }
    expected.json += "]}\n";
  }
  return expected;
}

// Lines dense with quoted tokens (two tokens in three characters) at and around the 8192 characters that
// a line keeps: every mode, through every way the command reads a file, gives the reference tokenizer's
// tokens, and so does --line for each line.
TEST_F(CliTest, DenseQuotedLinesInEveryModeAndReadingPathEqualTheReference) {
  // Four units at three lengths give 12 lines: one character below the limit, at it and one above.
  std::vector<std::string> lines;
  for (std::string_view unit : {"\"\"x", "x\"\"", "\"\"\"\"", "\"'x"})
    for (std::size_t length : {std::size_t{8191}, std::size_t{8192}, std::size_t{8193}}) {
      // Whole units are appended until the length is reached and the rest is cut off. For the
      // first unit and 8191, 2731 units make 8193 characters; the cut to 8191 ends the line after
      // the first quote of the last unit, which leaves that quote without its partner.
      std::string line;
      while (line.size() < length)
        line += unit;
      lines.push_back(line.substr(0, length));
    }
  std::vector<std::string> manyLines;  // past the size from which a file is read ahead on a worker
  // The 12 lines average 8192 characters, so the product is the text size without line ends. The
  // bound of 1 MiB needs 128 lines, and as they are added 12 at a time the loop stops at 132.
  while (manyLines.size() * 8192 < (std::size_t{1} << 20))
    manyLines.insert(manyLines.end(), lines.begin(), lines.end());
  auto textOf = [](const std::vector<std::string>& of) {
    std::string text;
    for (const std::string& line : of)
      text += line + "\n";
    return text;
  };
  struct Source {
    const char* name;
    // Refers to the vectors above without copying them, so they must outlive the loop over the
    // sources.
    const std::vector<std::string>& lines;
    bool throughPipe;
  };
  for (const Source& source : {Source{"file", lines, false}, Source{"file read ahead", manyLines, false},
                               Source{"pipe", lines, true}}) {
    SCOPED_TRACE(source.name);
    const std::string text = textOf(source.lines);
    const TExpectedScan expected = ExpectedScan(source.lines, " ", "\"'");
    fs::path input = Write("dense.txt", text);
    TStreams streams;
    if (source.throughPipe) streams.pipeData = text;
    // Takes the arguments by value because it adds to them: the quote options go in front and the
    // input goes last, as a path or as "-" for the pipe. Each call is thus the same scan with
    // another mode.
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"-Q", "\"'", "-m"});
      args.push_back(source.throughPipe ? "-" : input.string());
      return Run(args, streams);
    };
    TRun plain = run({});
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(plain.out == expected.lines) << "the lines differ";
    fs::path output = dir_ / "dense-out.txt";
    // The file of the previous source is still there from the second round on, and without
    // --overwrite it would be kept and compared with the wrong text.
    EXPECT_EQ(run({"-o", output.string(), "--overwrite"}).status, 0);
    // Output files have CR LF where standard output has LF, so the expected text is converted. The
    // search goes on at at + 2, past the pair just put in; from at + 1 it would find the same LF
    // again and not end.
    std::string crlf = expected.lines;
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
      crlf.replace(at, 1, "\r\n");
    EXPECT_TRUE(ReadBytes(output) == crlf) << "the output file differs";
    const std::string count = "File contains " + std::to_string(expected.tokens) + " tokens\n";
    EXPECT_EQ(run({"--count"}).out, count);
    EXPECT_EQ(run({"--count", "-p", "\"\""}).out,
              count + std::to_string(expected.matches) + " tokens match\n");
    TRun json = run({"--json"});
    EXPECT_EQ(json.status, 0);
    // One LF per object: each source line must give a JSON line, even if it has no tokens.
    EXPECT_EQ(static_cast<std::size_t>(std::count(json.out.begin(), json.out.end(), '\n')),
              source.lines.size());
  }
  for (const std::string& line : lines) {
    // --line refuses a longer value with a usage error instead of cutting it, so the four lines of
    // 8193 characters are left out here.
    if (line.size() > quirn::TQuirn::LineSize) continue;
    // The line is tokenized on its own with the quotes closed at the start, as each run is a new
    // process that carries nothing over from the line before.
    EXPECT_EQ(Run({"-Q", "\"'", "-m", "--line", line}).out, ExpectedScan({line}, " ", "\"'").lines);
    EXPECT_EQ(Run({"-Q", "\"'", "-m", "--json", "--line", line}).status, 0);
  }
}

TEST_F(CliTest, DefaultCutsEachElementTo255Characters) {
  // The token alone fills an element. With the two embrace characters and the comma it comes to
  // 258, three more than fit, while the short second token keeps both of its embrace characters.
  fs::path input = Write("in.txt", std::string(255, 'k') + " b\r\n");
  TRun run = Run({"--embrace", "<>", input.string()});
  EXPECT_EQ(run.status, 0);
  // With "<" in front the element keeps 254 characters of the token; ">" and the separator are cut off.
  EXPECT_EQ(run.out, "<" + std::string(254, 'k') + "<b>\n");
}

struct OutputFileCase {
  const char* name;
  // Whether out.txt, holding "old", is there before the run.
  bool existing;
  bool overwrite;
  const char* expectedFile;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OutputFileCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

// Joins the fixture with the case parameter, so that each row gets a directory of its own and
// cannot meet the out.txt of another row.
class CliOutputFile : public CliTest, public testing::WithParamInterface<OutputFileCase> {};

TEST_P(CliOutputFile, WritesCrLfFileInsteadOfStandardOutput) {
  const OutputFileCase& c = GetParam();
  fs::path input = Write("in.txt", "a b\r\nc\r\n");
  fs::path output = dir_ / "out.txt";
  if (c.existing) Write("out.txt", "old");
  std::vector<std::string> args = {"-o", output.string(), input.string()};
  // Put in front of the others because the list begins with -o and its value, which must stay next
  // to each other.
  if (c.overwrite) args.insert(args.begin(), "--overwrite");
  TRun run = Run(args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadBytes(output), c.expectedFile);
  // Keeping an existing file is not an error: the status stays 0 and the refusal shows only in the
  // message, which a script has to look for.
  bool kept = c.existing && !c.overwrite;
  EXPECT_EQ(run.err, kept ? "quirn: " + output.string() + ": exists, not replaced (use --overwrite)\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliOutputFile,
                         testing::Values(OutputFileCase{"NewFile", false, false, "a,b\r\nc\r\n"},
                                         OutputFileCase{"ExistingKept", true, false, "old"},
                                         OutputFileCase{"ExistingOverwritten", true, true, "a,b\r\nc\r\n"}),
                         [](const testing::TestParamInfo<OutputFileCase>& testCase) {
                           // Becomes the last part of the test's name, so it must be unique within
                           // the suite and made of characters that GoogleTest accepts there.
                           return std::string(testCase.param.name);
                         });

TEST_F(CliTest, BareOutputNameIsInTheCurrentDirectory) {
  fs::path input = Write("in.txt", "a b\r\nc\r\n");
  // Contains the name of the temporary directory, so that the check beside the program below does
  // not meet a file that belongs to another test.
  const std::string name = "bare-output-" + dir_.filename().string() + ".txt";
  TRun run = Run({"-o", name, input.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadBytes(dir_ / name), "a,b\r\nc\r\n");
  fs::path besideProgram = fs::path(QUIRN_EXE).parent_path() / name;
  EXPECT_FALSE(fs::exists(besideProgram));
  // Runs even if the expectation above failed, since EXPECT_FALSE does not end the test, and
  // clears a file left beside the program. Removing a file that is not there is no error.
  fs::remove(besideProgram);
}

// With -o the lines go to the file and leave standard output to the totals, so both results come
// from one run.
TEST_F(CliTest, OutputFileStillPrintsCount) {
  fs::path input = Write("in.txt", "a b\r\nc\r\n");
  TRun run = Run({"--count", "-o", (dir_ / "out.txt").string(), input.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "File contains 3 tokens\n");
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a,b\r\nc\r\n");
}

TEST_F(CliTest, JsonDecodesWindows1252AndCountsMatches) {
  // 6 + 2 of 8 bytes: 75 percent after the first line, 100 after the empty second one.
  fs::path input = Write("in.txt", "\x80\x81 q\r\n\r\n");
  TRun withPattern = Run({"--json", "-p", "q", input.string()});
  EXPECT_EQ(withPattern.status, 0);
  EXPECT_EQ(withPattern.out,
            "{\"line\":1,\"tokens\":[\"\u20ac\\u0081\",\"q\"],\"matches\":1,\"percent\":75}\n"
            "{\"line\":2,\"tokens\":[],\"matches\":0,\"percent\":100}\n");
  // Without a pattern the matches member is missing, not zero, so a reader of the JSON can tell
  // "nothing was looked for" from "nothing was found".
  TRun withoutPattern = Run({"--json", input.string()});
  EXPECT_EQ(withoutPattern.out,
            "{\"line\":1,\"tokens\":[\"\u20ac\\u0081\",\"q\"],\"percent\":75}\n"
            "{\"line\":2,\"tokens\":[],\"percent\":100}\n");
}

TEST_F(CliTest, LinePrintsOneOutputLineOrJsonObject) {
  // -m keeps the quoted words together and -f takes the quotes off. The JSON run below has
  // neither, so its token keeps the quotes, each escaped by a backslash. With --line there is no
  // line number or percentage in the object.
  TRun plain = Run({"--line", "say \"hello world\" now", "-m", "-f"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "say,hello world,now\n");
  TRun json = Run({"--line", "a \"b\"", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "{\"tokens\":[\"a\",\"\\\"b\\\"\"]}\n");
}

// An 8-bit separator, given as a raw byte or as \xHH, splits on that byte alone, even inside a UTF-8
// character when asked to.
TEST_F(CliTest, SingleByteSeparatorsPassAsRawBytesOrEscapes) {
  struct Row {
    std::string separator, line, out;
  };
  // The literals are split after \xe9 because a following b would be read as another hex digit of
  // the escape. In the last row the UTF-8 letter is the bytes C3 A9: splitting at C3 ends the
  // first token and leaves A9 alone as the second.
  for (const Row& row : {Row{"\xe9",
                             "a\xe9"
                             "b",
                             "a,b\n"},
                         Row{"\\xe9",
                             "a\xe9"
                             "b",
                             "a,b\n"},
                         Row{"\\xc3", "a\u00e9", "a,\xa9\n"}}) {
    TRun run = Run({"-F", row.separator, "--line", row.line});
    EXPECT_EQ(run.status, 0) << row.separator;
    EXPECT_EQ(run.out, row.out) << row.separator;
  }
}

// JSON holds UTF-8 tokens as they are and decodes any other token as Windows-1252; case conversion keeps
// UTF-8 valid. The percentage counts two bytes for every line end, LF alone too, so it passes 100 here.
TEST_F(CliTest, JsonOfUtf8AndWindows1252Text) {
  // U+2028 is passed through as it is, while the control character U+0085 is written as an escape.
  TRun utf8 = Run({"--json", "--line", "caf\u00e9 \u20ac\u2028 \u0085"});
  EXPECT_EQ(utf8.out, "{\"tokens\":[\"caf\u00e9\",\"\u20ac\u2028\",\"\\u0085\"]}\n");
  TRun ansi = Run({"--json", "--line", "caf\xe9 \x80"});
  EXPECT_EQ(ansi.out, "{\"tokens\":[\"caf\u00e9\",\"\u20ac\"]}\n");
  TRun lower = Run({"--json", "-c", "lower", "--line", "\u00c9mile CAF\u00c9"});
  EXPECT_EQ(lower.out, "{\"tokens\":[\"\u00e9mile\",\"caf\u00e9\"]}\n");
  fs::path input = Write("in.txt", "\u00c9t\u00e9\n\xc9t\xe9\r\n");
  TRun file = Run({"--json", "-c", "upper", input.string()});
  EXPECT_EQ(file.out,
            "{\"line\":1,\"tokens\":[\"\u00c9T\u00c9\"],\"percent\":63}\n"
            "{\"line\":2,\"tokens\":[\"\u00c9T\u00c9\"],\"percent\":109}\n");
}

struct CountCase {
  const char* name;
  // The input file's name is added after these by the test body.
  std::vector<std::string> options;
  const char* expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CountCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

class CliCount : public CliTest, public testing::WithParamInterface<CountCase> {};

TEST_P(CliCount, PrintsTotalsAfterTheScan) {
  // Split at spaces this gives ab,ac then "b then c" then ad, four tokens. With the comma as a
  // separator too, ab and ac come apart and make five. Matching quotes joins "b c" again, back to
  // four. The pattern a? matches ab, ac and ad.
  fs::path input = Write("in.txt", "ab,ac \"b c\"\r\nad\r\n");
  std::vector<std::string> args = GetParam().options;
  args.push_back(input.string());
  TRun run = Run(args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliCount,
    testing::Values(
        CountCase{"Plain", {"--count"}, "File contains 4 tokens\n"},
        CountCase{"Separators", {"--count", "-F", " ,"}, "File contains 5 tokens\n"},
        CountCase{"SeparatorsAndQuotes", {"--count", "-F", " ,", "-m"}, "File contains 4 tokens\n"},
        CountCase{
            "WithPattern", {"--count", "-F", " ,", "-p", "a?"}, "File contains 5 tokens\n3 tokens match\n"}),
    [](const testing::TestParamInfo<CountCase>& testCase) { return std::string(testCase.param.name); });

// The output of `seq 1 5000` ends its lines with LF alone, as Linux programs write text: it is counted as
// wc -w counts it, from a named file and from a pipe.
TEST_F(CliTest, CountsSeqOutputLikeWordCount) {
  std::string numbers;
  for (int i = 1; i <= 5000; ++i)
    numbers += std::to_string(i) + "\n";
  fs::path file = Write("n.txt", numbers);
  // The same text comes once by its path, with the default streams, and once as "-" through a
  // pipe.
  for (const auto& [name, input] :
       {std::pair{file.string(), TStreams{}}, std::pair{std::string("-"), TStreams{.pipeData = numbers}}}) {
    TRun count = Run({"--count", name}, input);
    EXPECT_EQ(count.status, 0) << name;
    EXPECT_EQ(count.out, "File contains 5000 tokens\n") << name;
    // Starting at the last line leaves a single line to print. A pipe cannot be positioned, so
    // there the 4999 lines before it have to be read and passed over.
    TRun last = Run({"-s", "5000", name}, input);
    EXPECT_EQ(last.out, "5000\n") << name;
  }
}

TEST_F(CliTest, TestPrintsMatchingTokensAndExitsOneWhenNoneMatch) {
  // In the pattern # stands for one digit and * for any rest: a1x and a22 match, b1 has the wrong
  // letter and ax has no digit after the a. One match is enough for status 0; status 1 without an
  // error message lets a script use the command as a condition.
  TRun some = Run({"-p", "a#*", "--test", "a1x", "b1", "a22", "ax"});
  EXPECT_EQ(some.status, 0);
  EXPECT_EQ(some.out, "a1x\na22\n");
  TRun none = Run({"-p", "a#*", "--test", "b1", "ax"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
}

TEST_F(CliTest, TestUsesCaseConversionAndEscapedTokens) {
  // Both the pattern and the tokens are decoded first, to A,* and a,b. The conversion to upper
  // case makes the token match, yet it is printed in the case it was given; ab has no comma and
  // fails.
  TRun run = Run({"-p", "A\\x2c*", "-c", "upper", "--test", "a\\x2cb", "ab"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "a,b\n");
}

// --- escapes ---

TEST_F(CliTest, EscapesApplyToSeparatorsLineAndOutputSeparator) {
  // Decoded, the separators are a tab and a comma, so the line splits into three tokens. The space
  // is no longer a separator once -F is given and stays inside the third token. The doubled
  // backslash of the output separator becomes one.
  TRun run = Run({"--line", "one\\ttwo\\x2cthree\\q end\\", "-F", "\\t\\x2c", "--output-separator", "\\\\"});
  EXPECT_EQ(run.status, 0);
  // A backslash before "q" and a trailing backslash stay as they are.
  EXPECT_EQ(run.out, "one\\two\\three\\q end\\\n");
}

// --- errors ---

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // "{dir}" stands for the test's temporary directory
  int status;
  // Each part must occur somewhere in standard error, so a row can check the telling piece of a
  // message without repeating the whole.
  std::vector<std::string> messageParts;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ErrorCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

class CliErrors : public CliTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(CliErrors, ExitStatusAndMessage) {
  Write("three.txt", "a\r\nb\r\nc\r\n");
  std::vector<std::string> args = GetParam().args;
  // Replaces the first "{dir}", 5 characters long, which is enough because no argument in the
  // table holds it twice. The path is known only once the fixture exists, after the table has been
  // built.
  for (std::string& arg : args)
    if (std::size_t at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, dir_.string());
  TRun run = Run(args);
  EXPECT_EQ(run.status, GetParam().status);
  // Copied, because the placeholder is replaced in it and the parameter itself is constant.
  for (std::string part : GetParam().messageParts) {
    if (std::size_t at = part.find("{dir}"); at != std::string::npos) part.replace(at, 5, dir_.string());
    EXPECT_THAT(run.err, HasSubstr(part));
  }
}

// Status 1 is a missing input, 2 a start line past the end, 3 a failed line read, 4 other input or
// output failures and 64 bad usage. Length rows go one past the limit: 256 for 255, 8193 for 8192,
// and a bare name of 254 that "./" brings to 256. The negative --jobs value would wrap to 1 in
// unsigned 64-bit arithmetic and pass for a valid number, and 2147483648 is one more than a signed
// 32-bit integer holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliErrors,
    testing::Values(
        ErrorCase{
            "MissingFile", {"{dir}/missing.txt"}, 1, {"quirn: {dir}/missing.txt: File Does not exist\n"}},
        ErrorCase{"StartLinePastEnd",
                  {"-s", "5", "{dir}/three.txt"},
                  2,
                  {"quirn: {dir}/three.txt: Invalid Starting Line Number\n"}},
        ErrorCase{"ReadFails", {"-s", "2", "/proc/self/mem"}, 3, {"quirn: /proc/self/mem: File I/O Error\n"}},
        // The same failing read ends with 3 in a line read, but with 4 in the test for the end of the
        // input, which a scan without skipped lines makes first.
        ErrorCase{"ReadFailsAtEndTest",
                  {"/proc/self/mem"},
                  4,
                  {"quirn: cannot read /proc/self/mem: Input/output error\n"}},
        ErrorCase{"OutputDeviceFull",
                  {"-o", "/dev/full", "--overwrite", "{dir}/three.txt"},
                  4,
                  {"quirn: cannot write /dev/full: No space left on device\n"}},
        ErrorCase{"OutputDirectoryMissing",
                  {"-o", "./nodir/x.txt", "{dir}/three.txt"},
                  4,
                  {"quirn: cannot create ./nodir/x.txt: No such file or directory\n"}},
        ErrorCase{"OutputIsInput",
                  {"-o", "three.txt", "--overwrite", "three.txt"},
                  4,
                  {"quirn: cannot create ./three.txt: it is the input file\n"}},
        ErrorCase{"JobsNegativeBeyondRange",
                  {"-j", "-18446744073709551615", "{dir}/three.txt"},
                  64,
                  {"--jobs", "Run 'quirn --help'"}},
        ErrorCase{"JobsEmpty", {"-j", "", "{dir}/three.txt"}, 64, {"--jobs"}},
        ErrorCase{"StartLineEmpty", {"-s", "", "{dir}/three.txt"}, 64, {"--start-line: empty value\n"}},
        ErrorCase{"EndLineEmpty", {"-e", "", "{dir}/three.txt"}, 64, {"--end-line: empty value\n"}},
        ErrorCase{"OutputEmpty", {"-o", "", "{dir}/three.txt"}, 64, {"--output: empty value\n"}},
        ErrorCase{"BareOutputNameTooLongWithItsDirectory",
                  {"-o", std::string(254, 'o'), "{dir}/three.txt"},
                  64,
                  {"file name longer than 255 characters: ./" + std::string(254, 'o') + "\n"}},
        ErrorCase{"FormIsDirectory",
                  {"--form", "{dir}", "{dir}/three.txt"},
                  64,
                  {"quirn: cannot read form file {dir}: Is a directory\n"}},
        ErrorCase{"FormMissing",
                  {"--form", "{dir}/none.txt", "{dir}/three.txt"},
                  64,
                  {"quirn: cannot open form file {dir}/none.txt: No such file or directory\n"}},
        ErrorCase{"SeparatorsTooLong",
                  {"-F", std::string(256, ','), "{dir}/three.txt"},
                  64,
                  {"--separators: value longer than 255 characters\n", "Run 'quirn --help'"}},
        ErrorCase{"QuoteCharsTooLong",
                  {"-Q", std::string(256, '"'), "{dir}/three.txt"},
                  64,
                  {"--quote-chars: value"}},
        // Measured decoded: 256 escapes, each one character.
        ErrorCase{"PatternTooLong",
                  {"-p",
                   [] {
                     std::string escapes;
                     // Typed out this is 1024 characters; decoded it is 256, one more than
                     // allowed.
                     for (int i = 0; i < 256; ++i)
                       escapes += "\\x41";
                     return escapes;
                   }(),
                   "{dir}/three.txt"},
                  64,
                  {"--pattern: value"}},
        ErrorCase{"OutputSeparatorTooLong",
                  {"--output-separator", std::string(256, ';'), "{dir}/three.txt"},
                  64,
                  {"--output-separator: value"}},
        ErrorCase{"EmbraceTooLong",
                  {"--embrace", std::string(256, '['), "{dir}/three.txt"},
                  64,
                  {"--embrace: value"}},
        ErrorCase{"LineTooLong",
                  {"--line", std::string(8193, 'w')},
                  64,
                  {"--line: value longer than 8192 characters\n", "Run 'quirn --help'"}},
        ErrorCase{
            "TestTokenTooLong", {"-p", "*", "--test", std::string(256, 't')}, 64, {"--test: token longer"}},
        ErrorCase{"UnknownOption", {"--bogus", "{dir}/three.txt"}, 64, {"--bogus", "Run 'quirn --help'"}},
        ErrorCase{"BadNumber", {"-e", "12x", "{dir}/three.txt"}, 64, {"--end-line", "Run 'quirn --help'"}},
        ErrorCase{"NumberOutOfRange", {"-s", "2147483648", "{dir}/three.txt"}, 64, {"--start-line"}},
        ErrorCase{"NoFile", {"-m"}, 64, {"no FILE", "Run 'quirn --help'"}},
        ErrorCase{"TestWithoutPattern", {"--test", "a"}, 64, {"--pattern", "Run 'quirn --help'"}},
        ErrorCase{"BadCase", {"-c", "title", "{dir}/three.txt"}, 64, {"--case", "Run 'quirn --help'"}},
        ErrorCase{"MultiByteSeparator",
                  {"-F", ",\u00e9", "{dir}/three.txt"},
                  64,
                  {"--separators: '\u00e9' is a multi-byte UTF-8 character", "\\xHH", "Run 'quirn --help'"}},
        ErrorCase{"MultiByteQuote",
                  {"-Q", "\"\u201c", "--line", "x"},
                  64,
                  {"--quote-chars: '\u201c' is a multi-byte UTF-8 character", "\\xHH"}}),
    [](const testing::TestParamInfo<ErrorCase>& testCase) { return std::string(testCase.param.name); });

// --- the output file replaced ---

// The temporary files that the command writes beside out.txt before it renames one into place.
std::vector<std::string> TemporaryOutputFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".out.txt.")) names.push_back(entry.path().string());
  return names;
}

// Waits, at most a minute, until a temporary output file holds some of the new output.
bool NewOutputIsBeingWritten(const fs::path& dir) {
  // The steady clock is not moved by changes of the system time, so the limit holds whatever
  // happens to the clock of the day.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : TemporaryOutputFiles(dir)) {
      std::error_code error;
      // The file may be gone between the listing and this call. file_size then returns the largest
      // value of its type, which is greater than zero, so the error has to be tested as well.
      if (fs::file_size(name, error) > 0 && !error) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Starts quirn in `dir` with an endless standard input, its output and messages to /dev/null, and `signal`
// at its default action, also where the test runs with it ignored (nohup).
pid_t StartOnEndlessInput(const std::vector<std::string>& args, const fs::path& dir, int signal, int& input) {
  int inPipe[2] = {-1, -1};
  // Close-on-exec keeps both ends of the pipe out of the program, apart from the copy made as its
  // standard input below. A write end left open in the program would keep its input from ending.
  EXPECT_EQ(pipe2(inPipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the directory in the child alone, so relative output names land in dir while the test
  // process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The set of signals given above has no effect without this flag.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> argv = {QUIRN_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  // posix_spawn takes an array of pointers that ends with a null pointer. They point into the
  // strings of argv, which must not change or move before the call.
  std::vector<char*> pointers;
  for (std::string& arg : argv)
    pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, QUIRN_EXE, &actions, &attributes, pointers.data(), environ), 0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The test must not hold the read end itself: once the program is gone no reader may be left, or
  // a write to the pipe would block when it is full instead of failing.
  close(inPipe[0]);
  // The write end now belongs to the caller, who has to close it and to wait for the returned
  // process.
  input = inPipe[1];
  return pid;
}

TEST_F(CliTest, SignalDuringTheScanLeavesTheOldOutputFileAndNoTemporaryFile) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  // A write to a pipe without a reader raises SIGPIPE, which by default would end the whole test
  // program. Ignored, it turns into a failed write, which ends the feeder's loop. The setting
  // holds for the whole process, so the old one is put back at the end.
  sigaction(SIGPIPE, &ignore, &old);  // the feeder writes until the program is gone
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Write("out.txt", "old\r\n");
    int input = -1;
    const pid_t pid = StartOnEndlessInput({"-o", "out.txt", "--overwrite", "-"}, dir_, signal, input);
    // Feeds from its own thread, since a write blocks while the pipe is full. Each block is 4096
    // lines of 5 bytes, 20480 bytes in all.
    std::thread feeder([input] {
      std::string lines;
      for (int i = 0; i < 4096; ++i)
        lines += "a b\r\n";
      while (write(input, lines.data(), lines.size()) > 0) {
      }
      close(input);
    });
    // The signal must not come before the temporary file has content; otherwise there would be
    // nothing to clean up and the checks below would pass without testing it.
    EXPECT_TRUE(NewOutputIsBeingWritten(dir_)) << signal;
    kill(pid, signal);
    int wstatus = 0;
    // Waits before joining the feeder, which stops once the program and with it the last reader of
    // the pipe is gone. After this the directory no longer changes and can be checked.
    EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == signal) << signal;  // as without the cleanup
    feeder.join();
    EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "old\r\n") << signal;
    EXPECT_EQ(TemporaryOutputFiles(dir_), std::vector<std::string>{}) << signal;
  }
  sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(CliTest, ReplacedOutputFileKeepsItsModeAndTheLinkToIt) {
  fs::path input = Write("in.txt", "a b\r\n");
  // The mask can be read only by setting another, so it is set to 0 and put back at once. It
  // belongs to the whole process: a file created by another thread in between would get the wrong
  // mode.
  const mode_t mask = umask(0);
  umask(mask);
  struct TModeCase {
    const char* name;
    std::optional<fs::perms> old;  // the old file's mode; none: there is no old file
    fs::perms expected;
  };
  // The mode that a newly created file usually gets: with a mask of 022 it is 0644.
  const auto usual = static_cast<fs::perms>(0666 & ~mask);
  const TModeCase cases[] = {{"NewFile", std::nullopt, usual},
                             {"OldFileReadableByGroup", fs::perms(0640), fs::perms(0640)},
                             {"OldFileOwnerOnly", fs::perms(0600), fs::perms(0600)}};
  for (const TModeCase& row : cases) {
    // Removes the file of the round before, so that the mode found afterwards comes from this row;
    // if there is none, nothing happens.
    fs::remove(dir_ / "out.txt");
    if (row.old) {
      Write("out.txt", "old");
      fs::permissions(dir_ / "out.txt", *row.old);
    }
    TRun run = Run({"-o", "out.txt", "--overwrite", input.string()});
    EXPECT_EQ(run.status, 0) << row.name;
    EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a,b\r\n") << row.name;
    EXPECT_EQ(fs::status(dir_ / "out.txt").permissions(), row.expected) << row.name;
  }
  // A link stays a link: the file it leads to is replaced.
  Write("target.txt", "old");
  // The target is a relative name and is resolved from the directory of the link, which is dir_.
  fs::create_symlink("target.txt", dir_ / "link.txt");
  TRun linked = Run({"-o", "link.txt", "--overwrite", input.string()});
  EXPECT_EQ(linked.status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(ReadBytes(dir_ / "target.txt"), "a,b\r\n");
  EXPECT_EQ(TemporaryOutputFiles(dir_), std::vector<std::string>{});
}

TEST_F(CliTest, FailureKeepsOutputPrintedBefore) {
  // The output file fails only when it is flushed at the end, after every line has been printed.
  fs::path input = Write("in.txt", "a\r\nb\r\n");
  TRun run = Run({"--json", "-o", "/dev/full", "--overwrite", input.string()});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out,
            "{\"line\":1,\"tokens\":[\"a\"],\"percent\":50}\n"
            "{\"line\":2,\"tokens\":[\"b\"],\"percent\":100}\n");
  EXPECT_EQ(run.err, "quirn: cannot write /dev/full: No space left on device\n");
}

// --- standard input ---

TEST_F(CliTest, StandardInputFromPipeAndRegularFile) {
  // With the comma as the only separator, "b c" stays one token, which shows that -F has replaced
  // the space.
  std::string text = "a,b c\r\nd\r\n";
  fs::path file = Write("in.txt", text);
  for (const TStreams& input : {TStreams{.pipeData = text}, TStreams{.file = file}}) {
    TRun run = Run({"-F", ",", "-", "--output-separator", "|"}, input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a|b c\nd\n");
    // The status is the one a named file gives; the message says "standard input" where the file's
    // name would be.
    TRun error = Run({"-s", "9", "-"}, input);
    EXPECT_EQ(error.status, 2);
    EXPECT_EQ(error.err, "quirn: standard input: Invalid Starting Line Number\n");
  }
}

TEST_F(CliTest, StandardInputContinuesWhereTheCallerLeftOff) {
  fs::path file = Write("in.txt", "first\r\nsecond x\r\n");
  TStreams afterFirstLine;
  afterFirstLine.file = file;
  // The first line is 5 characters and CR LF, so 7 is the start of the second, as when a shell has
  // read one line before starting the command. Numbering begins at 1 there, and the percentage is
  // of the remaining 10 bytes: against all 17 it would be 58.
  afterFirstLine.offset = 7;
  TRun run = Run({"--json", "-"}, afterFirstLine);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"line\":1,\"tokens\":[\"second\",\"x\"],\"percent\":100}\n");
}

TEST_F(CliTest, UnreadableStandardInputFailsAsABadDescriptor) {
  TStreams closed;
  closed.stdinClosed = true;
  TStreams writeOnly;
  writeOnly.stdinWriteOnly = true;
  // Reading fails with the same system error whether descriptor 0 is closed or open for writing
  // alone, so both rows expect the same message.
  for (const TStreams& input : {closed, writeOnly}) {
    TRun run = Run({"--count", "-"}, input);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quirn: standard input: Bad file descriptor\n");
  }
}

// --- standard output ---

TEST_F(CliTest, ClosedStandardOutputFailsAndLeavesTheOutputFileAlone) {
  fs::path input = Write("in.txt", "a b\r\nc\r\n");
  TStreams closed;
  closed.stdoutClosed = true;
  // The count has nowhere to go, so the run fails, but the lines written to the file do not depend
  // on standard output and are there in full.
  TRun run = Run({"--count", "-o", "out.txt", input.string()}, closed);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err, "quirn: standard output: Bad file descriptor\n");
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a,b\r\nc\r\n");
}

TEST_F(CliTest, FirstFailedWriteEndsAnEndlessScanWhenSigpipeIsIgnored) {
  TStreams streams;
  streams.endlessPipe = true;
  streams.stdoutReadLimit = 4;  // like `| head -c 4`
  // Without the signal the program learns from the failed write alone that its reader has gone. As
  // the input does not end, it has to stop at that failure by itself; the 4 characters read are
  // just the first line, "a,b" and LF.
  streams.programIgnoresSigpipe = true;
  TRun run = Run({"-"}, streams);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, "a,b\n");
  EXPECT_EQ(run.err, "quirn: standard output: Broken pipe\n");
}

// --- stored form ---

TEST_F(CliTest, FormSetsPropertiesThatOptionsOverride) {
  fs::path form = Write("form.txt", "object Quirn1: TQuirn\n  FS = ','\nend\n");
  fs::path input = Write("in.txt", "a,b c\r\n");
  TRun fromForm = Run({"--form", form.string(), "--output-separator", "|", input.string()});
  EXPECT_EQ(fromForm.status, 0);
  EXPECT_EQ(fromForm.out, "a|b c\n");
  // The separator given as an option wins over the one in the form, so the line splits at the
  // space and the comma stays in the first token.
  TRun overridden = Run({"--form", form.string(), "-F", " ", "--output-separator", "|", input.string()});
  EXPECT_EQ(overridden.status, 0);
  EXPECT_EQ(overridden.out, "a,b|c\n");
}

TEST_F(CliTest, PatternFromFormMatchesAndCounts) {
  fs::path form = Write("form.txt", "object Quirn1: TQuirn\n  Pattern = 'a?'\nend\n");
  fs::path input = Write("in.txt", "ab ac b\r\n");
  TRun count = Run({"--form", form.string(), "--count", input.string()});
  EXPECT_EQ(count.status, 0);
  EXPECT_EQ(count.out, "File contains 3 tokens\n2 tokens match\n");
  TRun json = Run({"--form", form.string(), "--json", input.string()});
  EXPECT_EQ(json.out, "{\"line\":1,\"tokens\":[\"ab\",\"ac\",\"b\"],\"matches\":2,\"percent\":100}\n");
  // --test without a pattern is bad usage, so this run also shows that a pattern from the form is
  // enough.
  TRun test = Run({"--form", form.string(), "--test", "ax", "b"});
  EXPECT_EQ(test.status, 0);
  EXPECT_EQ(test.out, "ax\n");
}

TEST_F(CliTest, BadFormIsReportedWithItsLine) {
  fs::path form = Write("form.txt", "object Quirn1: TQuirn\n  Bogus = 1\nend\n");
  // The unknown property stands on the second line, and lines of a form are counted from 1.
  TRun run = Run({"--form", form.string(), "--line", "x"});
  EXPECT_EQ(run.status, 64);
  EXPECT_THAT(run.err, HasSubstr("quirn: " + form.string() + ": line 2"));
}

// A form description is a small regular file: anything else is refused before it is read, with 64.
TEST_F(CliTest, FormFileThatIsNotASmallRegularFileIsRefused) {
  Write("in.txt", "a b\r\n");
  const std::string header = "object Quirn1: TQuirn\n", footer = "  FS = ','\nend\n";
  // Blank lines fill the form so that header, filler and footer are together 1048576 bytes. The
  // file after it has one LF more and is the smallest that must be refused.
  const std::string filler((std::size_t{1} << 20) - header.size() - footer.size(), '\n');  // 1 MiB
  Write("largest.txt", header + filler + footer);  // exactly the most a form may hold
  Write("too-large.txt", header + filler + "\n" + footer);
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // nobody writes it: a read would wait
  struct TFormCase {
    const char* name;
    std::string form;
    int status;
    std::string err;
  };
  const TFormCase cases[] = {
      {"Largest", "largest.txt", 0, ""},
      {"TooLarge", "too-large.txt", 64,
       "quirn: too-large.txt: larger than 1 MiB, which no form description is\n"},
      {"Fifo", "fifo", 64, "quirn: fifo: not a regular file, which a form description is\n"},
      {"Device", "/dev/zero", 64, "quirn: /dev/zero: not a regular file, which a form description is\n"},
  };
  for (const TFormCase& row : cases) {
    TRun run = Run({"--form", row.form, "in.txt"});
    EXPECT_EQ(run.status, row.status) << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
    // "a b" stays whole because the form sets the comma as the separator. That setting stands
    // after the filler, so this also shows that the largest form was read to its end; the default
    // would have printed a,b.
    EXPECT_EQ(run.out, row.status == 0 ? "a b\n" : "") << row.name;
  }
}

// A value that the component would cut to 255 characters is refused, as the same value given as an
// option is: a cut OutputFile would name, and may replace, another file.
TEST_F(CliTest, FormValueLongerThan255CharactersIsRefusedByName) {
  Write("in.txt", "a b\r\n");
  struct TValueCase {
    const char* name;
    std::string line;
    int status;
    std::string err;
  };
  // The first value is "./" and 298 letters, 300 characters. In the last row 254 semicolons and
  // #32, the code of a space, make 255 characters: the value is measured after decoding, so the
  // quotes and the code's digits do not count.
  const TValueCase cases[] = {
      {"OutputFileCut", "OutputFile = './" + std::string(298, 'o') + "'", 64,
       "quirn: form.txt: OutputFile: value longer than 255 characters\n"},
      {"PatternCut", "Pattern = '" + std::string(256, '?') + "'", 64,
       "quirn: form.txt: Pattern: value longer than 255 characters\n"},
      {"SeparatorOfTheMostCharacters", "FS = '" + std::string(254, ';') + "'#32", 0, ""},
  };
  for (const TValueCase& row : cases) {
    Write("form.txt", "object Quirn1: TQuirn\n  " + row.line + "\nend\n");
    TRun run = Run({"--form", "form.txt", "in.txt"});
    EXPECT_EQ(run.status, row.status) << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
  }
  // The name that a cut would have left: 255 characters less the 2 of "./" are 253 letters.
  EXPECT_FALSE(fs::exists(dir_ / std::string(253, 'o')));
}

// --- help and version ---

TEST_F(CliTest, HelpExplainsEveryOptionAndVersionPrintsIt) {
  TRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--separators", "--quote-chars", "--match-quotes", "--filter-quotes", "--case", "--start-line",
        "--end-line", "--pattern", "--output", "--overwrite", "--output-separator", "--embrace", "--form",
        "--line", "--test", "--json", "--count", "Examples:",
        // what a user relies on when a script runs the command
        "a relative name is relative to the current directory", "Exit status:", "64  bad usage"})
    EXPECT_THAT(help.out, HasSubstr(option));
  TRun version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // Both sides take the version from the build, so a new version number needs no change here.
  EXPECT_EQ(version.out, std::string("quirn ") + QUIRN_VERSION + "\n");
}

TEST_F(CliTest, HelpAndVersionThatCannotBeWrittenFail) {
  for (const char* request : {"--help", "--version"}) {
    // The texts are short and may sit in a buffer until the end, so the failure can first show
    // when they are flushed. It must still reach the exit status instead of ending in 0.
    TRun run = Run({request}, {.stdoutFull = true});
    EXPECT_EQ(run.status, 4) << request;
    EXPECT_EQ(run.err, "quirn: standard output: No space left on device\n") << request;
  }
}

}  // namespace
