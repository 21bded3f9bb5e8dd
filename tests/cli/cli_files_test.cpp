// The command on several files: the same as one run after another on each (random files and settings,
// every mode, on one core and on several), the walk of -r, the names, failing files and the output file.
// And one file cut into parts on several cores: the same as its scan on one core, with cuts forced at
// every line end of small files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using quirn::testing_support::ReadBytes;
using quirn::testing_support::TemporaryDirectory;
using testing::HasSubstr;

using TRun = quirn::testing_support::TProcessRun;

struct TInput {
  std::optional<std::string> pipe{};  // standard input through a pipe, else /dev/null
  bool errorsToOutput{};              // standard error into the same file as standard output, as 2>&1
  std::optional<std::string> file{};  // standard input from this file of the test's directory
  off_t offset{};                     // where its offset is left for the program
  // Run as the unprivileged user nobody when the test runs as root, whom permissions do not stop.
  bool unprivileged = false;
  bool outputToTerminal = false;  // standard output to a pseudo-terminal, whose LF the test reads as LF
};

constexpr char kSetpriv[] = "/usr/bin/setpriv";  // util-linux, on every Debian system

class CliFilesTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) { return temp_.Write(name, bytes); }

  // The run of `args`, which end in "-j 1", against runs at -j 4 with parts of each size: the same status,
  // output and messages.
  void ExpectEveryPartSizeAsOneCore(std::vector<std::string> args, const std::vector<const char*>& partSizes);

  // Runs quirn in the test's directory.
  TRun Run(const std::vector<std::string>& args, const TInput& input = {}) {
    std::vector<std::string> argv = {QUIRN_EXE};
    if (input.unprivileged && geteuid() == 0) {
      fs::permissions(temp_.Path(), fs::perms(0755));
      argv = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", QUIRN_EXE};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    quirn::testing_support::TProcessStreams streams;
    streams.stdoutTerminal = input.outputToTerminal;
    streams.pipeData = input.pipe;
    streams.inputMayBeLeft = true;
    if (input.file) streams.file = temp_.File(*input.file);
    streams.offset = input.offset;
    streams.errorsToOutput = input.errorsToOutput;
    return quirn::testing_support::RunProcess({.argv = argv, .directory = temp_.Path()}, streams);
  }

  TemporaryDirectory temp_;
};

// Text whose lines carry what reaches across lines or ends the text: quotes left open, Ctrl-Z, lines
// past the 8192 characters a line keeps, NULs, every line end, and no line end at the end.
std::string RandomText(std::mt19937& rng) {
  static const char* const kPieces[] = {"alpha", "b", "\"", "'", " ", "  ", ",", "\t", "x\"y", "\0", "\xe9"};
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  const int lines = std::uniform_int_distribution<int>(0, 40)(rng);
  for (int line = 0; line < lines; ++line) {
    const bool longLine = percent(rng) < 4;
    std::size_t length = longLine ? 8192 + std::uniform_int_distribution<std::size_t>(0, 300)(rng)
                                  : std::uniform_int_distribution<std::size_t>(0, 60)(rng);
    std::string body;
    while (body.size() < length) {
      const char* piece = kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(rng)];
      body += *piece == '\0' ? std::string(1, '\0') : std::string(piece);
    }
    text += body;
    if (percent(rng) < 2) text += '\x1a';
    static const char* const kEnds[] = {"\r\n", "\n", "\r"};
    text += kEnds[std::uniform_int_distribution<int>(0, 2)(rng)];
  }
  if (!text.empty() && percent(rng) < 30) text.pop_back();
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::string JsonName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name)
    quoted += c == '"' || c == '\\' ? std::string{'\\', c} : std::string(1, c);
  return quoted + "\"";
}

struct TMode {
  const char* name;
  std::vector<std::string> args;
  bool output = false;  // writes out.txt
};

// What several files give, built from one run after another of each: the lines with their names, the
// JSON with its "file" member, a count line per file that succeeded and the total, the output files
// joined, the messages in order, and the highest status.
struct TExpected {
  TRun run;
  std::string output;
};

class CliFilesDifferential : public CliFilesTest {
 protected:
  TExpected OneAfterAnother(const std::vector<std::string>& settings, const TMode& mode,
                            const std::vector<std::string>& files, const TInput& input) {
    TExpected expected;
    expected.run.status = 0;
    std::uint64_t tokens = 0, matches = 0;
    const bool counting = std::count(mode.args.begin(), mode.args.end(), "--count") > 0;
    const bool matching = std::count(mode.args.begin(), mode.args.end(), "-p") > 0;
    for (const std::string& file : files) {
      fs::remove(temp_.File("out.txt"));
      std::vector<std::string> args = settings;
      args.insert(args.end(), mode.args.begin(), mode.args.end());
      args.push_back(file);
      TRun single = Run(args, input);
      expected.run.status = std::max(expected.run.status, single.status);
      expected.run.err += single.err;
      if (mode.output && fs::exists(temp_.File("out.txt")))
        expected.output += ReadBytes(temp_.File("out.txt"));
      for (const std::string& line : Lines(single.out)) {
        if (counting) {
          std::uint64_t n = 0;
          if (std::sscanf(line.c_str(), "File contains %lu tokens", &n) == 1) {
            tokens += n;
            expected.run.out += std::to_string(n) + " ";
            if (!matching) expected.run.out += file + "\n";
          } else if (std::sscanf(line.c_str(), "%lu tokens match", &n) == 1) {
            matches += n;
            expected.run.out += std::to_string(n) + " " + file + "\n";
          }
        } else if (line.starts_with("{")) {
          expected.run.out += "{\"file\":" + JsonName(file) + "," + line.substr(1) + "\n";
        } else {
          expected.run.out += file + ":" + line + "\n";
        }
      }
    }
    if (counting)
      expected.run.out +=
          std::to_string(tokens) + " " + (matching ? std::to_string(matches) + " " : "") + "total\n";
    return expected;
  }
};

TEST_F(CliFilesDifferential, SeveralFilesEqualOneRunAfterAnotherInEveryMode) {
  std::mt19937 rng(2024);
  std::vector<std::string> files;
  for (int i = 0; i < 7; ++i)
    files.push_back(Write("f" + std::to_string(i) + (i == 3 ? "q\"uote" : "") + ".txt", RandomText(rng)));
  Write("empty.txt", "");
  fs::create_directory(temp_.File("sub"));
  for (std::string& file : files)
    file = fs::path(file).filename().string();
  // Failing files among good ones: missing, a directory without -r, a read that fails; and standard input.
  files.insert(files.begin() + 2, "missing.txt");
  files.insert(files.begin() + 4, "sub");
  files.insert(files.begin() + 5, "empty.txt");
  files.insert(files.begin() + 6, "/proc/self/mem");
  files.insert(files.begin() + 8, "-");
  const TInput input{RandomText(rng) + "\"open\r\n", false};
  const std::vector<std::vector<std::string>> settings = {
      {"-m"}, {"-m", "-f", "-Q", "'\""}, {"-F", " ,", "-c", "upper"}, {"-m", "-s", "3", "-e", "7"}};
  const TMode modes[] = {{"lines", {}},
                         {"output file", {"-o", "out.txt", "--overwrite"}, true},
                         {"count", {"--count"}},
                         {"pattern count", {"--count", "-p", "*A*"}},
                         {"json", {"--json", "-p", "?*"}}};
  for (const std::vector<std::string>& setting : settings) {
    for (const TMode& mode : modes) {
      const TExpected expected = OneAfterAnother(setting, mode, files, input);
      ASSERT_GT((mode.output ? expected.output : expected.run.out).size(), 50u) << mode.name;
      for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(testing::PrintToString(setting) + " " + mode.name + " -j " + jobs);
        fs::remove(temp_.File("out.txt"));
        std::vector<std::string> args = setting;
        args.insert(args.end(), mode.args.begin(), mode.args.end());
        args.insert(args.end(), {"-j", jobs});
        args.insert(args.end(), files.begin(), files.end());
        TRun several = Run(args, input);
        EXPECT_EQ(several.status, expected.run.status);
        EXPECT_TRUE(several.out == expected.run.out) << "the output differs";
        EXPECT_EQ(several.err, expected.run.err);
        if (mode.output) {
          EXPECT_TRUE(ReadBytes(temp_.File("out.txt")) == expected.output) << "out.txt differs";
        }
      }
    }
  }
}

// Output far past what a file may hold in memory, before and among short files, on several cores and
// into one file with the messages, equals the run on one core.
TEST_F(CliFilesTest, LargeOutputAmongSmallFilesComesInOrder) {
  std::string large;
  for (int i = 0; i < 200000; ++i)
    large += "w" + std::to_string(i) + " \"q " + std::to_string(i % 7) + "\"\r\n";
  Write("large.txt", large);
  std::vector<std::string> args = {"-m"};
  for (int i = 0; i < 30; ++i) {
    const std::string name = "s" + std::to_string(i) + ".txt";
    Write(name, "a" + std::to_string(i) + " b\n");
    args.push_back(i % 10 == 0 ? "large.txt" : i % 10 == 5 ? "missing.txt" : name);
  }
  args.push_back("-j");
  args.push_back("1");
  const TRun oneCore = Run(args, {std::nullopt, true});
  args.back() = "6";
  const TRun severalCores = Run(args, {std::nullopt, true});
  EXPECT_EQ(oneCore.status, 1);
  EXPECT_GT(oneCore.out.size(), 3 * large.size());
  EXPECT_EQ(severalCores.status, oneCore.status);
  EXPECT_TRUE(severalCores.out == oneCore.out) << "the output differs";
}

// A failing file's message comes after its own output and before the next file's, into one place.
TEST_F(CliFilesTest, FailingFileIsReportedInPlaceAndTheOthersAreScanned) {
  Write("a.txt", "a1 a2\r\n");
  Write("b.txt", "b1\r\nb2\r\nb3\r\n");
  Write("c.txt", "c1\r\n");
  fs::create_directory(temp_.File("dir"));
  TRun run =
      Run({"-s", "3", "-j", "3", "a.txt", "missing.txt", "b.txt", "dir", "c.txt"}, {std::nullopt, true});
  EXPECT_EQ(run.status, 2);  // the highest: a.txt and c.txt are too short, missing.txt and dir do not exist
  EXPECT_EQ(run.out,
            "quirn: a.txt: Invalid Starting Line Number\n"
            "quirn: missing.txt: File Does not exist\n"
            "b.txt:b3\n"
            "quirn: dir: File Does not exist\n"
            "quirn: c.txt: Invalid Starting Line Number\n");
  TRun readFails = Run({"-s", "2", "b.txt", "/proc/self/mem", "c.txt", "missing.txt"});
  EXPECT_EQ(readFails.status, 3);
  EXPECT_EQ(readFails.out, "b.txt:b2\nb.txt:b3\n");
  EXPECT_EQ(readFails.err,
            "quirn: /proc/self/mem: File I/O Error\nquirn: c.txt: Invalid Starting Line Number\n"
            "quirn: missing.txt: File Does not exist\n");
}

TEST_F(CliFilesTest, RecursionWalksSortedAndFollowsNoLinkItFinds) {
  for (const char* dir : {"t", "t/a", "t/a/y", "t/empty", "elsewhere"})
    fs::create_directory(temp_.File(dir));
  for (const char* file : {"t/b.txt", "t/B.txt", "t/a.txt", "t/a/z.txt", "t/a/y/x.txt", "t/\xc3\xa4.txt",
                           "elsewhere/hidden.txt", "outside.txt"})
    Write(file, "one two\n");
  fs::create_symlink("../outside.txt", temp_.File("t/link-to-file"));
  fs::create_symlink("../elsewhere", temp_.File("t/link-to-dir"));
  fs::create_symlink("t", temp_.File("link-to-t"));
  ASSERT_EQ(mkfifo(temp_.File("t/fifo").c_str(), 0600), 0);  // would block a scan that opened it
  const std::string walked =
      "2 t/B.txt\n2 t/a/y/x.txt\n2 t/a/z.txt\n2 t/a.txt\n2 t/b.txt\n2 t/\xc3\xa4.txt\n12 total\n";
  for (const char* jobs : {"1", "3"}) {
    TRun run = Run({"--count", "-r", "-j", jobs, "t/"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, walked) << jobs;
  }
  // Links on the command line are followed, as grep -r follows them.
  TRun links = Run({"--count", "-r", "link-to-t", "t/link-to-file"});
  std::string viaLink = walked.substr(0, walked.rfind("12 total"));
  for (std::size_t at = 0; (at = viaLink.find(" t/", at)) != std::string::npos; at += 10)
    viaLink.replace(at, 3, " link-to-t/");
  EXPECT_EQ(links.out, viaLink + "2 t/link-to-file\n14 total\n");
  // Without -r a directory fails as it does alone.
  TRun plain = Run({"--count", "t", "t/b.txt"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "2 t/b.txt\n2 total\n");
  EXPECT_EQ(plain.err, "quirn: t: File Does not exist\n");
}

TEST_F(CliFilesTest, UnreadableDirectoryIsReportedAndTheWalkGoesOn) {
  fs::create_directories(temp_.File("t/closed"));
  Write("t/closed/in.txt", "x\n");
  Write("t/open.txt", "y\n");
  fs::permissions(temp_.File("t/closed"), fs::perms::none);
  TRun run = Run({"--count", "-r", "t"}, {.unprivileged = true});
  fs::permissions(temp_.File("t/closed"), fs::perms::owner_all);
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, "1 t/open.txt\n1 total\n");
  EXPECT_EQ(run.err, "quirn: cannot read directory t/closed: Permission denied\n");
}

// A directory that may be read but not searched: its files cannot be opened, which is status 4, not
// "File Does not exist".
TEST_F(CliFilesTest, FileInADirectoryThatCannotBeSearchedCannotBeOpened) {
  fs::create_directory(temp_.File("closed"));
  Write("closed/in.txt", "x\n");
  Write("open.txt", "y\n");
  fs::permissions(temp_.File("closed"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TRun one = Run({"closed/in.txt"}, {.unprivileged = true});
  TRun several = Run({"--count", "open.txt", "closed/in.txt"}, {.unprivileged = true});
  fs::permissions(temp_.File("closed"), fs::perms::owner_all);
  EXPECT_EQ(one.status, 4);
  EXPECT_EQ(one.err, "quirn: cannot open closed/in.txt: Permission denied\n");
  EXPECT_EQ(several.status, 4);
  EXPECT_EQ(several.out, "1 open.txt\n1 total\n");
  EXPECT_EQ(several.err, "quirn: cannot open closed/in.txt: Permission denied\n");
}

struct TNamesCase {
  const char* name;
  std::vector<std::string> args;
  const char* out;
};

TEST_F(CliFilesTest, NamesAreShownForSeveralFilesOrWithHAndLeftOutWithLowerH) {
  Write("a.txt", "x y\n");
  Write("b.txt", "z\n");
  const TNamesCase cases[] = {
      {"SeveralFiles", {"a.txt", "b.txt"}, "a.txt:x,y\nb.txt:z\n"},
      {"NoFilename", {"-h", "a.txt", "b.txt"}, "x,y\nz\n"},
      {"WithFilenameOnOneFile", {"-H", "a.txt"}, "a.txt:x,y\n"},
      {"LastOfTheTwoCounts", {"-H", "-h", "a.txt", "b.txt"}, "x,y\nz\n"},
      {"LastOfTheTwoCountsReversed", {"-h", "--with-filename", "a.txt"}, "a.txt:x,y\n"},
      {"JsonMember",
       {"-H", "--json", "b.txt"},
       "{\"file\":\"b.txt\",\"line\":1,\"tokens\":[\"z\"],\"percent\":150}\n"},
      {"JsonWithoutNames",
       {"-h", "--json", "a.txt", "b.txt"},
       "{\"line\":1,\"tokens\":[\"x\",\"y\"],\"percent\":125}\n{\"line\":1,\"tokens\":[\"z\"],\"percent\":"
       "150}\n"},
      {"StandardInputAsDash", {"-", "b.txt"}, "-:from,pipe\nb.txt:z\n"},
  };
  for (const TNamesCase& row : cases) {
    TRun run = Run(row.args, {std::string("from pipe\n"), false});
    EXPECT_EQ(run.status, 0) << row.name;
    EXPECT_EQ(run.out, row.out) << row.name;
  }
}

// A name that holds a newline or an escape sequence cannot drive the terminal that shows it: messages
// quote it always, data output when it goes to a terminal; JSON, and data into a pipe or file, hold it
// as it is.
TEST_F(CliFilesTest, NamesThatAreNotPlainTextAreQuotedWhereATerminalShowsThem) {
  const std::string odd = "new\nline\x1b[2J.txt", quoted = "'new'$'\\n''line'$'\\033''[2J.txt'";
  Write(odd, "x y\n");
  Write("plain.txt", "z\n");
  struct TNameCase {
    const char* name;
    std::vector<std::string> args;
    bool toTerminal;
    std::string out;
  };
  const TNameCase cases[] = {
      {"CountToTerminal", {"--count", odd, "plain.txt"}, true, "2 " + quoted + "\n1 plain.txt\n3 total\n"},
      {"PrefixToTerminal", {odd, "plain.txt"}, true, quoted + ":x,y\nplain.txt:z\n"},
      {"CountToFile", {"--count", odd, "plain.txt"}, false, "2 " + odd + "\n1 plain.txt\n3 total\n"},
      {"JsonToTerminal",
       {"--json", "-H", odd},
       true,
       "{\"file\":\"new\\nline\\u001b[2J.txt\",\"line\":1,\"tokens\":[\"x\",\"y\"],\"percent\":125}\n"},
  };
  for (const TNameCase& row : cases) {
    TInput input;
    input.outputToTerminal = row.toTerminal;
    TRun run = Run(row.args, input);
    EXPECT_EQ(run.status, 0) << row.name;
    EXPECT_EQ(run.out, row.out) << row.name;
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-s", "5", odd}, std::vector<std::string>{"-s", "5", odd, "plain.txt"}}) {
    TRun failed = Run(args);
    EXPECT_EQ(failed.status, 2);
    EXPECT_THAT(failed.err, HasSubstr("quirn: " + quoted + ": Invalid Starting Line Number\n"));
  }
}

TEST_F(CliFilesTest, OutputFileTakesEveryFilesLinesAndIsKeptOrReplacedOnce) {
  Write("a.txt", "x y\n");
  Write("b.txt", "z\n");
  TRun written = Run({"-o", "out.txt", "a.txt", "b.txt"});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(ReadBytes(temp_.File("out.txt")), "x,y\r\nz\r\n");
  TRun kept = Run({"--count", "-o", "out.txt", "b.txt", "b.txt"});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out, "1 b.txt\n1 b.txt\n2 total\n");
  EXPECT_EQ(kept.err, "quirn: ./out.txt: exists, not replaced (use --overwrite)\n");
  EXPECT_EQ(ReadBytes(temp_.File("out.txt")), "x,y\r\nz\r\n");
  // An operand that is the output file is refused before anything is emptied, also when it does not
  // exist yet (it would be created, then scanned while it is written).
  TRun isInput = Run({"-o", "a.txt", "--overwrite", "b.txt", "a.txt"});
  EXPECT_EQ(isInput.status, 4);
  EXPECT_EQ(isInput.err, "quirn: cannot create ./a.txt: it is the input file\n");
  EXPECT_EQ(ReadBytes(temp_.File("a.txt")), "x y\n");
  for (const char* jobs : {"1", "2"}) {
    TRun notYet = Run({"-j", jobs, "-o", "new.txt", "a.txt", "./new.txt"});
    EXPECT_EQ(notYet.status, 4) << jobs;
    EXPECT_EQ(notYet.err, "quirn: cannot create ./new.txt: it is the input file\n") << jobs;
    EXPECT_FALSE(fs::exists(temp_.File("new.txt"))) << jobs;
  }
  // The walk finds the output file it writes: that one is not scanned.
  fs::create_directory(temp_.File("t"));
  Write("t/a.txt", "x y\n");
  Write("t/out.txt", "old\n");
  TRun walked = Run({"-r", "-o", "t/out.txt", "--overwrite", "t"});
  EXPECT_EQ(walked.status, 4);
  EXPECT_EQ(walked.err, "quirn: t/out.txt: is the output file, not scanned\n");
  EXPECT_EQ(ReadBytes(temp_.File("t/out.txt")), "x,y\r\n");
}

TEST_F(CliFilesTest, UsageErrors) {
  Write("a.txt", "x\n");
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-", "a.txt", "-"}, "\"-\" given more than once"},
           {{"-j", "0", "a.txt"}, "--jobs: N must be 1 to 1024"},
           {{"-j", "1025", "a.txt"}, "--jobs: N must be 1 to 1024"},
           {{"a.txt", std::string(256, 'n')}, "file name longer than 255 characters"}}) {
    TRun run = Run(args);
    EXPECT_EQ(run.status, 64) << message;
    EXPECT_THAT(run.err, HasSubstr(message));
  }
}

TEST_F(CliFilesTest, HelpExplainsSeveralFiles) {
  TRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"FILE...", "--recursive", "--jobs", "--with-filename", "--no-filename",
                           "Several files:", "TOKENS MATCHES FILE", "the highest status of a failing file"})
    EXPECT_THAT(help.out, HasSubstr(text));
  EXPECT_EQ(Run({"-h"}).status, 64);  // -h is grep's --no-filename; --help is the help
}

// Sets an environment variable for the programs the test starts while it lives.
class TEnvironmentSetting {
 public:
  TEnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~TEnvironmentSetting() { unsetenv(name_); }
  TEnvironmentSetting(const TEnvironmentSetting&) = delete;
  TEnvironmentSetting& operator=(const TEnvironmentSetting&) = delete;

 private:
  const char* name_;
};

void CliFilesTest::ExpectEveryPartSizeAsOneCore(std::vector<std::string> args,
                                                const std::vector<const char*>& partSizes) {
  const TRun one = Run(args);
  args.back() = "4";
  for (const char* partSize : partSizes) {
    SCOPED_TRACE(std::string("parts of ") + partSize);
    TEnvironmentSetting parts("QUIRN_PART_SIZE", partSize);
    const TRun several = Run(args);
    EXPECT_EQ(several.status, one.status);
    EXPECT_TRUE(several.out == one.out) << "the output differs:\n" << several.out << "\n---\n" << one.out;
    EXPECT_EQ(several.err, one.err);
  }
}

// One file cut into parts of every small size (down to a cut at every LF) on several cores gives exactly
// what its scan on one core gives, in every mode: random files with quotes open across lines, Ctrl-Z,
// long lines, NULs and every line end; line ranges that begin and end inside parts; standard input that is
// a regular file, from where its offset is left.
TEST_F(CliFilesTest, OneFileInPartsEqualsItsScanOnOneCore) {
  std::mt19937 rng(77);
  std::vector<std::string> texts;
  for (int i = 0; i < 6; ++i)
    texts.push_back(RandomText(rng));
  texts.push_back(std::string(9000, 'x') + "\n\"q \"\x1a\n" + std::string(3, '\n') + "a \"b\r\nc\"\n");
  const std::vector<std::vector<std::string>> settings = {{"-m"},
                                                          {"-m", "-f", "-Q", "'\""},
                                                          {"-F", " ,", "-c", "upper", "-m"},
                                                          {"-m", "-s", "3", "-e", "7"},
                                                          {"-s", "9"}};
  const TMode modes[] = {{"lines", {}},
                         {"output file", {"-o", "out.txt", "--overwrite"}, true},
                         {"count", {"--count"}},
                         {"pattern count", {"--count", "-p", "*A*"}},
                         {"json", {"--json", "-p", "?*"}}};
  for (std::size_t t = 0; t < texts.size(); ++t) {
    Write("in.txt", texts[t]);
    for (const std::vector<std::string>& setting : settings) {
      for (const TMode& mode : modes) {
        const bool fromInput = t % 3 == 1;  // "-", left at the second line's start
        const TInput input{
            std::nullopt, false, fromInput ? std::optional<std::string>("in.txt") : std::nullopt,
            static_cast<off_t>(fromInput ? std::min(texts[t].find('\n') + 1, texts[t].size()) : 0)};
        std::vector<std::string> args = setting;
        args.insert(args.end(), mode.args.begin(), mode.args.end());
        args.push_back(fromInput ? "-" : "in.txt");
        fs::remove(temp_.File("out.txt"));
        args.insert(args.end(), {"-j", "1"});
        const TRun one = Run(args, input);
        const std::string oneOutput = mode.output ? ReadBytes(temp_.File("out.txt")) : "";
        args.back() = "3";
        for (const char* partSize : {"1", "2", "7", "40", "300"}) {
          SCOPED_TRACE("text " + std::to_string(t) + " " + testing::PrintToString(setting) + " " + mode.name +
                       ", parts of " + partSize);
          TEnvironmentSetting parts("QUIRN_PART_SIZE", partSize);
          fs::remove(temp_.File("out.txt"));
          const TRun several = Run(args, input);
          EXPECT_EQ(several.status, one.status);
          EXPECT_TRUE(several.out == one.out) << "the output differs:\n"
                                              << several.out << "\n---\n"
                                              << one.out;
          EXPECT_EQ(several.err, one.err);
          if (mode.output) {
            EXPECT_TRUE(ReadBytes(temp_.File("out.txt")) == oneOutput) << "out.txt differs";
          }
        }
      }
    }
  }
}

// The text ends where a part begins, while the lines before --start-line are skipped (a Ctrl-Z at a cut),
// and the largest line numbers accepted: at every cut, every -j gives what -j 1 gives.
TEST_F(CliFilesTest, LineRangesAtEveryCutEqualTheScanOnOneCore) {
  std::string text;
  for (int n = 1; n <= 8; ++n)
    text += "w" + std::to_string(n) + " \"q\n";
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    std::string stopped = text;
    stopped.insert(at, 1, '\x1a');
    Write("in.txt", stopped);
    const int linesBefore =
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    for (int past : {1, 2, 4}) {
      for (const std::vector<std::string>& mode :
           std::vector<std::vector<std::string>>{{}, {"--count"}, {"--json", "-m"}}) {
        SCOPED_TRACE("Ctrl-Z after line " + std::to_string(linesBefore) + ", -s past it by " +
                     std::to_string(past));
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-s", std::to_string(linesBefore + past), "in.txt", "-j", "1"});
        ExpectEveryPartSizeAsOneCore(args, {"1", "5"});
      }
    }
  }
  std::string numbered;
  for (int n = 1; n <= 3000; ++n)
    numbered += std::to_string(n) + "\n";
  Write("in.txt", numbered);
  const std::string most = "2147483647";
  for (const std::vector<std::string>& range : std::vector<std::vector<std::string>>{
           {"-e", most}, {"-s", most}, {"-s", most, "-e", most}, {"-s", "2990", "-e", most}}) {
    for (const std::vector<std::string>& mode :
         std::vector<std::vector<std::string>>{{}, {"--count"}, {"--json"}}) {
      SCOPED_TRACE(testing::PrintToString(range) + " " + testing::PrintToString(mode));
      std::vector<std::string> args = mode;
      args.insert(args.end(), range.begin(), range.end());
      args.insert(args.end(), {"in.txt", "-j", "1"});
      ExpectEveryPartSizeAsOneCore(args, {"1", "7", "3000"});
    }
  }
}

// Large files among several files are cut into parts too: with names on every line and JSON object, a
// count line each, one output file and a line range for each file, every -j gives what -j 1 gives.
TEST_F(CliFilesTest, LargeFilesAmongSeveralFilesInPartsEqualTheirScanOnOneCore) {
  std::mt19937 rng(31);
  fs::create_directory(temp_.File("tree"));
  Write("tree/a.txt", RandomText(rng) + RandomText(rng));
  Write("tree/b.txt", "x \"y\n");
  Write("tree/c.txt", RandomText(rng) + "\x1a" + RandomText(rng));
  Write("tree/d.txt", RandomText(rng) + "\"open");
  const TMode modes[] = {{"lines", {"-m"}},
                         {"output file", {"-m", "-o", "out.txt", "--overwrite"}, true},
                         {"count", {"--count", "-m", "-p", "*a*"}},
                         {"json", {"--json", "-m"}},
                         {"line range", {"-m", "-s", "3", "-e", "9"}},
                         {"no names", {"-h", "-m"}}};
  for (const TMode& mode : modes) {
    for (const std::vector<std::string>& operands :
         std::vector<std::vector<std::string>>{{"tree/a.txt", "tree/b.txt", "tree/c.txt"}, {"-r", "tree"}}) {
      std::vector<std::string> args = mode.args;
      args.insert(args.end(), operands.begin(), operands.end());
      args.insert(args.end(), {"-j", "1"});
      fs::remove(temp_.File("out.txt"));
      const TRun one = Run(args);
      const std::string oneOutput = mode.output ? ReadBytes(temp_.File("out.txt")) : "";
      args.back() = "3";
      for (const char* partSize : {"1", "40", "300"}) {
        SCOPED_TRACE(std::string(mode.name) + " " + testing::PrintToString(operands) + ", parts of " +
                     partSize);
        TEnvironmentSetting parts("QUIRN_PART_SIZE", partSize);
        fs::remove(temp_.File("out.txt"));
        const TRun several = Run(args);
        EXPECT_EQ(several.status, one.status);
        EXPECT_TRUE(several.out == one.out) << "the output differs:\n" << several.out << "\n---\n" << one.out;
        EXPECT_EQ(several.err, one.err);
        if (mode.output) {
          EXPECT_TRUE(ReadBytes(temp_.File("out.txt")) == oneOutput) << "out.txt differs";
        }
      }
    }
  }
}

// A file of many blocks in parts of sizes about the reader's blocks, on several cores.
TEST_F(CliFilesTest, LargeFileInPartsEqualsItsScanOnOneCore) {
  std::mt19937 rng(5);
  std::string text;
  while (text.size() < 400000)
    text += RandomText(rng);
  Write("in.txt", text);
  for (const std::vector<std::string>& mode : std::vector<std::vector<std::string>>{
           {"-m"}, {"-m", "--json"}, {"-m", "--count", "-p", "*a*"}, {"-m", "-s", "900", "-e", "5000"}}) {
    std::vector<std::string> args = mode;
    args.insert(args.end(), {"in.txt", "-j", "1"});
    const TRun one = Run(args);
    args.back() = "4";
    for (const char* partSize : {"4096", "65535", "65536", "100000"}) {
      SCOPED_TRACE(testing::PrintToString(mode) + ", parts of " + partSize);
      TEnvironmentSetting parts("QUIRN_PART_SIZE", partSize);
      const TRun several = Run(args);
      EXPECT_EQ(several.status, one.status);
      EXPECT_TRUE(several.out == one.out) << "the output differs";
      EXPECT_EQ(several.err, one.err);
    }
  }
}

}  // namespace
