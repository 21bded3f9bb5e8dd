// End-to-end tests of the quirn tool: each runs the built program in a fresh temporary directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// How the program's standard input is connected.
struct TStdin {
  std::optional<std::string> pipeData;  // written through a pipe
  std::optional<fs::path> file;         // opened as a regular file
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quirn-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Runs quirn with the arguments; standard output and error are collected through files.
  TRun Run(const std::vector<std::string>& args, const TStdin& input = {}) {
    fs::path outPath = dir_ / "stdout.capture";
    fs::path errPath = dir_ / "stderr.capture";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (input.pipeData) {
      EXPECT_EQ(pipe(pipeFds), 0);
      posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
      posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
      std::string inPath = input.file ? input.file->string() : "/dev/null";
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> argv = {QUIRN_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& arg : argv)
      argp.push_back(arg.data());
    argp.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, QUIRN_EXE, &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (input.pipeData) {
      close(pipeFds[0]);
      const std::string& data = *input.pipeData;
      EXPECT_EQ(write(pipeFds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
      close(pipeFds[1]);
    }
    int wstatus = 0;
    EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
    TRun run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.out = ReadBytes(outPath);
    run.err = ReadBytes(errPath);
    return run;
  }

  fs::path dir_;
};

// --- output modes ---

TEST_F(CliTest, DefaultPrintsEachLineWithTokensAsBuiltOutputLine) {
  fs::path input = Write("in.txt", "alpha beta\r\n\r\n\"x y\" z\r\n");
  TRun run = Run({"-m", "--output-separator", ";", "--embrace", "[]", input.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[alpha];[beta]\n[\"x y\"];[z]\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, DefaultCutsEachElementTo255Characters) {
  fs::path input = Write("in.txt", std::string(255, 'k') + " b\r\n");
  TRun run = Run({"--embrace", "<>", input.string()});
  EXPECT_EQ(run.status, 0);
  // With "<" in front the element keeps 254 characters of the token; ">" and the separator are cut off.
  EXPECT_EQ(run.out, "<" + std::string(254, 'k') + "<b>\n");
}

struct OutputFileCase {
  const char* name;
  bool existing;
  bool overwrite;
  const char* expectedFile;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OutputFileCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

class CliOutputFile : public CliTest, public testing::WithParamInterface<OutputFileCase> {};

TEST_P(CliOutputFile, WritesCrLfFileInsteadOfStandardOutput) {
  const OutputFileCase& c = GetParam();
  fs::path input = Write("in.txt", "a b\r\nc\r\n");
  fs::path output = dir_ / "out.txt";
  if (c.existing) Write("out.txt", "old");
  std::vector<std::string> args = {"-o", output.string(), input.string()};
  if (c.overwrite) args.insert(args.begin(), "--overwrite");
  TRun run = Run(args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadBytes(output), c.expectedFile);
  bool kept = c.existing && !c.overwrite;
  EXPECT_EQ(run.err, kept ? "quirn: " + output.string() + ": exists, not replaced (use --overwrite)\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliOutputFile,
                         testing::Values(OutputFileCase{"NewFile", false, false, "a,b\r\nc\r\n"},
                                         OutputFileCase{"ExistingKept", true, false, "old"},
                                         OutputFileCase{"ExistingOverwritten", true, true, "a,b\r\nc\r\n"}),
                         [](const testing::TestParamInfo<OutputFileCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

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
  TRun withoutPattern = Run({"--json", input.string()});
  EXPECT_EQ(withoutPattern.out,
            "{\"line\":1,\"tokens\":[\"\u20ac\\u0081\",\"q\"],\"percent\":75}\n"
            "{\"line\":2,\"tokens\":[],\"percent\":100}\n");
}

TEST_F(CliTest, LinePrintsOneOutputLineOrJsonObject) {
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
  std::vector<std::string> options;
  const char* expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CountCase& testCase, std::ostream* os) {
  *os << testCase.name;
}

class CliCount : public CliTest, public testing::WithParamInterface<CountCase> {};

TEST_P(CliCount, PrintsTotalsAfterTheScan) {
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
  for (const auto& [name, input] :
       {std::pair{file.string(), TStdin{}}, std::pair{std::string("-"), TStdin{numbers, {}}}}) {
    TRun count = Run({"--count", name}, input);
    EXPECT_EQ(count.status, 0) << name;
    EXPECT_EQ(count.out, "File contains 5000 tokens\n") << name;
    TRun last = Run({"-s", "5000", name}, input);
    EXPECT_EQ(last.out, "5000\n") << name;
  }
}

TEST_F(CliTest, TestPrintsMatchingTokensAndExitsOneWhenNoneMatch) {
  TRun some = Run({"-p", "a#*", "--test", "a1x", "b1", "a22", "ax"});
  EXPECT_EQ(some.status, 0);
  EXPECT_EQ(some.out, "a1x\na22\n");
  TRun none = Run({"-p", "a#*", "--test", "b1", "ax"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
}

TEST_F(CliTest, TestUsesCaseConversionAndEscapedTokens) {
  TRun run = Run({"-p", "A\\x2c*", "-c", "upper", "--test", "a\\x2cb", "ab"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "a,b\n");
}

// --- escapes ---

TEST_F(CliTest, EscapesApplyToSeparatorsLineAndOutputSeparator) {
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
  for (std::string& arg : args)
    if (std::size_t at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, dir_.string());
  TRun run = Run(args);
  EXPECT_EQ(run.status, GetParam().status);
  for (std::string part : GetParam().messageParts) {
    if (std::size_t at = part.find("{dir}"); at != std::string::npos) part.replace(at, 5, dir_.string());
    EXPECT_THAT(run.err, HasSubstr(part));
  }
}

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
        ErrorCase{"OutputDeviceFull",
                  {"-o", "/dev/full", "--overwrite", "{dir}/three.txt"},
                  4,
                  {"quirn: {dir}/three.txt: No space left on device\n"}},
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

TEST_F(CliTest, FailureKeepsOutputPrintedBefore) {
  // The output file fails only when it is flushed at the end, after every line has been printed.
  fs::path input = Write("in.txt", "a\r\nb\r\n");
  TRun run = Run({"--json", "-o", "/dev/full", "--overwrite", input.string()});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out,
            "{\"line\":1,\"tokens\":[\"a\"],\"percent\":50}\n"
            "{\"line\":2,\"tokens\":[\"b\"],\"percent\":100}\n");
  EXPECT_EQ(run.err, "quirn: " + input.string() + ": No space left on device\n");
}

// --- standard input ---

TEST_F(CliTest, StandardInputFromPipeAndRegularFile) {
  std::string text = "a,b c\r\nd\r\n";
  fs::path file = Write("in.txt", text);
  for (const TStdin& input : {TStdin{text, std::nullopt}, TStdin{std::nullopt, file}}) {
    TRun run = Run({"-F", ",", "-", "--output-separator", "|"}, input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a|b c\nd\n");
    TRun error = Run({"-s", "9", "-"}, input);
    EXPECT_EQ(error.status, 2);
    EXPECT_EQ(error.err, "quirn: -: Invalid Starting Line Number\n");
  }
}

// --- stored form ---

TEST_F(CliTest, FormSetsPropertiesThatOptionsOverride) {
  fs::path form = Write("form.txt", "object Quirn1: TQuirn\n  FS = ','\nend\n");
  fs::path input = Write("in.txt", "a,b c\r\n");
  TRun fromForm = Run({"--form", form.string(), "--output-separator", "|", input.string()});
  EXPECT_EQ(fromForm.status, 0);
  EXPECT_EQ(fromForm.out, "a|b c\n");
  TRun overridden = Run({"--form", form.string(), "-F", " ", "--output-separator", "|", input.string()});
  EXPECT_EQ(overridden.status, 0);
  EXPECT_EQ(overridden.out, "a,b|c\n");
}

TEST_F(CliTest, BadFormIsReportedWithItsLine) {
  fs::path form = Write("form.txt", "object Quirn1: TQuirn\n  Bogus = 1\nend\n");
  TRun run = Run({"--form", form.string(), "--line", "x"});
  EXPECT_EQ(run.status, 64);
  EXPECT_THAT(run.err, HasSubstr("quirn: " + form.string() + ": line 2"));
}

// --- help and version ---

TEST_F(CliTest, HelpExplainsEveryOptionAndVersionPrintsIt) {
  TRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--separators", "--quote-chars", "--match-quotes", "--filter-quotes", "--case", "--start-line",
        "--end-line", "--pattern", "--output", "--overwrite", "--output-separator", "--embrace", "--form",
        "--line", "--test", "--json", "--count", "Examples:"})
    EXPECT_THAT(help.out, HasSubstr(option));
  TRun version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("quirn ") + QUIRN_VERSION + "\n");
}

}  // namespace
