// The command under a fault at every system call in turn (the test build quirn_faulty, armed through
// the environment): each failure gives its exit status and message; interrupted and short calls change
// nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tests/support/fault_injector.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace {

using quirn::testing_support::ReadBytes;
using quirn::testing_support::TemporaryDirectory;
using Call = quirn::system::Call;
namespace fs = std::filesystem;

struct TResult {
  int status = -1;
  std::string out;
  std::string err;
  std::string output = "(none)";   // the --output file
  std::vector<fs::path> leftOver;  // temporary output files still there at the end
  // What the fault hit, as quirn_faulty reports it.
  std::uint64_t calls = 0;
  bool hit = false;
  Call call = Call::Open;
  int fd = -1;
  std::string path;
  // What the process still held at its end.
  std::size_t descriptors = 0;
  std::size_t threads = 0;
};

// Where the command's standard output goes: a file, a pipe, or a pipe that standard error shares.
enum class TStandardOutput { File, Pipe, PipeWithErrors };

struct TCommandCase {
  const char* name;
  std::vector<std::string> args;
  const char* stdinFile = nullptr;  // standard input from this file of the test's directory
  off_t stdinOffset = 0;            // where its offset is left
  TStandardOutput standardOutput = TStandardOutput::File;
  bool piped = false;  // instead: from a pipe that cat fills from stdinFile
  // Several files, each its own scan: a failing one leaves the others' output whole, so what is printed
  // is made of lines of the normal output rather than a beginning of it.
  bool severalFiles = false;
  // One file cut into parts of this size (QUIRN_PART_SIZE) on the workers. The cutting reads the file
  // first: a failure there leaves it scanned whole, with the normal result.
  const char* partSize = nullptr;
  // out.txt holds kOldOutput before the run: a failed write of the new file must leave it as it was.
  bool replacesOldOutput = false;
};

constexpr char kOldOutput[] = "the old output\r\n";

// The output file, or the temporary file beside it that the command writes first.
bool IsOutputFile(const std::string& path) {
  return path == "./out.txt" || path.starts_with("./.out.txt.");
}
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const TCommandCase& row, std::ostream* os) {
  *os << row.name;
}

std::string Shown(const std::vector<std::optional<std::pair<int, std::string>>>& outcomes) {
  std::string text;
  for (const auto& outcome : outcomes)
    text += outcome ? "exit " + std::to_string(outcome->first) + " \"" + outcome->second + "\" "
                    : "the normal run ";
  return text;
}

// The call and what it was on, for the summary: "write stdout", "read in.txt", "open tmpdir".
std::string Target(const TResult& run) {
  static const char* const names[] = {"open",         "read", "write",   "close", "fstat",
                                      "thread start", "poll", "eventfd", "fcntl"};
  std::string on = run.fd == STDIN_FILENO    ? " stdin"
                   : run.fd == STDOUT_FILENO ? " stdout"
                   : run.path.empty()        ? ""
                                             : " " + fs::path(run.path).filename().string();
  return names[static_cast<int>(run.call)] + on;
}

std::string Describe(const TResult& run) {
  std::ostringstream text;
  text << "call " << static_cast<int>(run.call) << " fd " << run.fd << " " << run.path << ": exit "
       << run.status << ", stderr \"" << run.err << "\", " << run.out.size() << " bytes out";
  return text.str();
}

// Runs quirn_faulty on two numbered files in a temporary directory.
class TFaultyCommand {
 public:
  TFaultyCommand() {
    std::string small, large;
    for (int n = 1; n <= 20; ++n)
      small += "w" + std::to_string(n) + " x\r\n";
    for (int n = 1; n <= 130000; ++n)
      large += "w" + std::to_string(n) + " x\r\n";
    dir_.Write("small.txt", small);
    dir_.Write("large.txt", large);
    dir_.Write("medium.txt", large.substr(0, 250000));  // four of the reader's blocks
    std::filesystem::create_directories(dir_.File("tree/b"));
    dir_.Write("tree/a.txt", small);
    dir_.Write("tree/b/c.txt", "c1 c2\r\n");
  }

  // Runs quirn_faulty in the directory with QUIRN_FAULT set to `fault` (none when empty).
  TResult Run(const TCommandCase& row, const std::string& fault) {
    fs::remove(dir_.File("out.txt"));
    if (row.replacesOldOutput) dir_.Write("out.txt", kOldOutput);
    fs::remove(dir_.File("report"));
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
      if (std::strncmp(*entry, "TMPDIR=", 7) != 0) env.emplace_back(*entry);
    env.push_back("TMPDIR=" + dir_.Path());  // names the temporary copy of standard input
    env.push_back("QUIRN_FAULT_REPORT=" + dir_.File("report"));
    if (!fault.empty()) env.push_back("QUIRN_FAULT=" + fault);
    if (row.partSize != nullptr) env.push_back(std::string("QUIRN_PART_SIZE=") + row.partSize);
    std::vector<std::string> argv = {QUIRN_FAULTY_EXE};
    if (row.piped) argv = {"/bin/sh", "-c", R"(cat "$0" | exec "$@")", row.stdinFile, QUIRN_FAULTY_EXE};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    quirn::testing_support::TProcessStreams streams;
    if (row.stdinFile != nullptr && !row.piped) {
      streams.file = dir_.File(row.stdinFile);
      streams.offset = row.stdinOffset;
    }
    streams.stdoutPiped = row.standardOutput != TStandardOutput::File;
    streams.errorsToOutput = row.standardOutput == TStandardOutput::PipeWithErrors;
    quirn::testing_support::TProcessRun ran = quirn::testing_support::RunProcess(
        {.argv = argv, .directory = dir_.Path(), .environment = env}, streams);
    TResult run;
    run.status = ran.status;
    run.out = ran.out;
    run.err = ran.err;
    if (fs::exists(dir_.File("out.txt"))) run.output = ReadBytes(dir_.File("out.txt"));
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      if (entry.path().filename().string().starts_with(".out.txt.")) run.leftOver.push_back(entry.path());
    std::ifstream report(dir_.File("report"));
    std::string hit;
    std::getline(report, hit);
    std::istringstream fields(hit);
    int call = 0;
    fields >> run.calls >> run.hit >> call >> run.fd;
    std::getline(fields >> std::ws, run.path);
    run.call = static_cast<Call>(call);
    report >> run.descriptors >> run.threads;
    return run;
  }

  TemporaryDirectory dir_;
};

class CommandFaultPointTest : public TFaultyCommand, public testing::TestWithParam<TCommandCase> {
 protected:
  TResult Run(const std::string& fault) { return TFaultyCommand::Run(GetParam(), fault); }

  // The names the command may give in its messages to the input file that the call was on.
  [[nodiscard]] static std::vector<std::string> InputsShown(const TResult& run) {
    return {run.path.starts_with("/proc/self/fd/") ? "standard input" : run.path};
  }

  using TOutcome = std::optional<std::pair<int, std::string>>;  // exit status and stderr; nullopt: normal

  // The outcomes that a failure of this call may give: one, or two where the test cannot tell the calls
  // apart (the open and close of standard input's probe or its reading; a read that fails while the
  // scan reads a line or while it tests for the end of the file).
  [[nodiscard]] std::vector<TOutcome> Allowed(const TResult& run) const {
    std::vector<TOutcome> outcomes;
    for (const std::string& input : InputsShown(run)) {
      std::vector<TOutcome> forInput = AllowedFor(run, input);
      outcomes.insert(outcomes.end(), forInput.begin(), forInput.end());
    }
    return outcomes;
  }

  [[nodiscard]] std::vector<TOutcome> AllowedFor(const TResult& run, const std::string& input) const {
    const std::string failure = std::strerror(EIO);
    auto fails = [&](int status, const std::string& message) {
      return TOutcome(std::make_pair(status, message));
    };
    const bool onInput = (!run.path.empty() && fs::is_regular_file(dir_.File(run.path))) ||
                         run.path.starts_with("/proc/self/fd/");
    // A directory that -r walks: its open fails the walk there; its close is not checked.
    const bool walked = !run.path.empty() && run.path != dir_.Path() && fs::is_directory(dir_.File(run.path));
    const bool probe = run.path == "/proc/self/fd/0";
    // Cutting a file into parts reads it first; a failure there only leaves it scanned whole.
    const bool cut = GetParam().partSize != nullptr && onInput;
    // The event descriptor that stops the reader's worker on a pipe: it only ever helps.
    const bool stopSignal = run.path.empty() && run.fd > STDERR_FILENO;
    switch (run.call) {
      case Call::StartThread:
      case Call::EventFd:
      case Call::Fcntl:  // the widening of a pipe on standard input
        return {std::nullopt};
      case Call::Fstat:  // standard input's is needed; a file's only decides about a worker
        if (run.fd == STDIN_FILENO) return {fails(4, "quirn: standard input: " + failure + "\n")};
        return {std::nullopt};
      case Call::Open:
        if (IsOutputFile(run.path)) return {fails(4, "quirn: cannot create ./out.txt: " + failure + "\n")};
        if (run.path == dir_.Path()) return {std::nullopt};  // the unnamed copy: a named one instead
        if (walked) return {fails(4, "quirn: cannot read directory " + run.path + ": " + failure + "\n")};
        if (probe) return {std::nullopt, fails(4, "quirn: cannot open " + input + ": " + failure + "\n")};
        if (cut) return {std::nullopt, fails(4, "quirn: cannot open " + input + ": " + failure + "\n")};
        if (onInput) return {fails(4, "quirn: cannot open " + input + ": " + failure + "\n")};
        break;
      case Call::Poll:
      case Call::Read:
        if (run.fd == STDIN_FILENO) return {fails(4, "quirn: cannot read standard input: " + failure + "\n")};
        if (onInput) {
          std::vector<TOutcome> outcomes = {fails(3, "quirn: " + input + ": File I/O Error\n"),
                                            fails(4, "quirn: cannot read " + input + ": " + failure + "\n")};
          if (cut) outcomes.push_back(std::nullopt);
          return outcomes;
        }
        break;
      case Call::Write:
        if (run.fd == STDOUT_FILENO) return {fails(4, "quirn: standard output: " + failure + "\n")};
        if (IsOutputFile(run.path)) return {fails(4, "quirn: cannot write ./out.txt: " + failure + "\n")};
        if (run.path == dir_.Path())
          return {fails(4, "quirn: cannot copy standard input: " + failure + "\n")};
        if (stopSignal) return {std::nullopt};
        break;
      case Call::Close:
        if (IsOutputFile(run.path)) return {fails(4, "quirn: cannot close ./out.txt: " + failure + "\n")};
        if (run.path == dir_.Path() || stopSignal || walked) return {std::nullopt};  // released unchecked
        if (probe) return {std::nullopt, fails(4, "quirn: cannot close " + input + ": " + failure + "\n")};
        if (cut) return {std::nullopt, fails(4, "quirn: cannot close " + input + ": " + failure + "\n")};
        if (onInput) return {fails(4, "quirn: cannot close " + input + ": " + failure + "\n")};
        break;
    }
    return {fails(-2, "a call the test does not know")};
  }

  // Whether each complete line of `out`, other than a count's total, is a line of `normal`; a last line
  // that a failed write cut is a beginning of one.
  static bool LinesOfNormal(const std::string& out, const std::unordered_set<std::string>& normalLines) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with(" total") || normalLines.contains(line)) continue;
      const bool cut = lines.eof() && !out.ends_with('\n');
      if (!cut || std::none_of(normalLines.begin(), normalLines.end(),
                               [&](const std::string& whole) { return whole.starts_with(line); }))
        return false;
    }
    return true;
  }

  // Whether the run gave this outcome; a normal one in full, the scan's output included.
  static bool Gave(const TResult& run, const TOutcome& outcome, const TResult& normal) {
    if (!outcome)
      return run.status == 0 && run.err.empty() && run.out == normal.out && run.output == normal.output;
    return run.status == outcome->first && run.err == outcome->second;
  }
};

TEST_P(CommandFaultPointTest, EveryFailedCallGivesItsExitStatusAndMessage) {
  const TResult normal = Run("");
  ASSERT_EQ(normal.status, 0) << normal.err;
  ASSERT_EQ(normal.err, "");
  std::unordered_set<std::string> normalLines;
  std::istringstream normalText(normal.out);
  for (std::string line; std::getline(normalText, line);)
    normalLines.insert(line);
  std::map<std::string, int> tally;
  for (std::uint64_t n = 1;; ++n) {
    TResult run = Run(std::to_string(n) + " fail " + std::to_string(EIO) + " 0");
    if (!run.hit) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, normal.out);
      EXPECT_EQ(run.output, normal.output);
      break;
    }
    std::vector<TOutcome> allowed = Allowed(run);
    bool gave =
        std::any_of(allowed.begin(), allowed.end(), [&](const TOutcome& o) { return Gave(run, o, normal); });
    EXPECT_TRUE(gave) << "call " << n << ", " << Describe(run) << "; expected " << Shown(allowed);
    // Whatever failed, what was printed is the start of the normal output, never something else; of
    // several files, each line printed is one of the normal output (a count total aside).
    if (GetParam().severalFiles) {
      EXPECT_TRUE(LinesOfNormal(run.out, normalLines)) << "call " << n << ", " << Describe(run);
    } else {
      EXPECT_TRUE(normal.out.starts_with(run.out)) << "call " << n << ", " << Describe(run);
    }
    // Nothing is left running or open at the end, whatever failed.
    EXPECT_EQ(run.descriptors, normal.descriptors) << "call " << n << ", " << Describe(run);
    EXPECT_EQ(run.threads, normal.threads) << "call " << n << ", " << Describe(run);
    if (run.status == 0) {
      EXPECT_EQ(run.output, normal.output) << "success with output missing, call " << n;
    }
    // A failure of the new output file leaves the old one as it was, and no temporary file stays.
    if (GetParam().replacesOldOutput && run.status != 0 && IsOutputFile(run.path)) {
      EXPECT_EQ(run.output, kOldOutput) << "call " << n << ", " << Describe(run);
    }
    EXPECT_EQ(run.leftOver, std::vector<fs::path>{}) << "call " << n << ", " << Describe(run);
    ++tally[Target(run) + " -> exit " + std::to_string(run.status)];
  }
  std::cout << "[ fault points ] " << GetParam().name << ":";
  for (const auto& [outcome, count] : tally)
    std::cout << " {" << outcome << "} x" << count;
  std::cout << std::endl;
}

TEST_P(CommandFaultPointTest, InterruptedAndShortCallsGiveTheNormalResult) {
  const TResult normal = Run("");
  ASSERT_EQ(normal.status, 0) << normal.err;
  for (const char* mode : {"interrupt", "short"}) {
    for (int repeat : {0, 1}) {
      for (std::uint64_t n = 1;; ++n) {
        TResult run = Run(std::to_string(n) + " " + mode + " 0 " + std::to_string(repeat));
        std::string where =
            std::string(mode) + " at call " + std::to_string(n) + (repeat != 0 ? " and on" : "");
        EXPECT_EQ(run.status, 0) << where << ": " << run.err;
        EXPECT_EQ(run.err, "") << where;
        EXPECT_EQ(run.out, normal.out) << where;
        EXPECT_EQ(run.output, normal.output) << where;
        EXPECT_EQ(run.descriptors, normal.descriptors) << where;
        EXPECT_EQ(run.threads, normal.threads) << where;
        if (run.calls < n) break;
      }
    }
  }
}

const TCommandCase kCommandCases[] = {
    {"CountSmallFile", {"--count", "small.txt"}},
    {"PrintSmallFile", {"small.txt"}},
    {"OutputSmallFile", {"-o", "out.txt", "--overwrite", "small.txt"}},
    // Large enough for the reader's worker and the writer's; the printed lines take two writes of standard
    // output.
    {"PrintLargeFile", {"large.txt"}},
    {"PrintLargeFileToPipe", {"large.txt"}, nullptr, 0, TStandardOutput::Pipe},
    {"OutputLargeFile", {"-o", "out.txt", "--overwrite", "large.txt"}},
    // Standard input read by name, from its start and from where the caller left it.
    {"CountStandardInputByName", {"--count", "-"}, "small.txt", 0},
    {"PrintStandardInputFromItsOffset", {"-"}, "small.txt", 5},
    // A pipe, read ahead on the reader's worker as it arrives.
    {"PrintStandardInputPiped", {"-"}, "small.txt", 0, TStandardOutput::File, true},
    {"CountLargeStandardInputPiped", {"--count", "-"}, "large.txt", 0, TStandardOutput::File, true},
    // Several files on workers: a walked directory and standard input among them, lines into a pipe, and
    // the command's own output file.
    {"CountFilesOnWorkers",
     {"--count", "-j", "3", "-r", "small.txt", "tree", "-"},
     "small.txt",
     0,
     TStandardOutput::File,
     true,
     true},
    {"PrintFilesOnWorkersToPipe",
     {"-j", "2", "large.txt", "small.txt"},
     nullptr,
     0,
     TStandardOutput::Pipe,
     false,
     true},
    {"OutputFilesOnWorkers",
     {"-o", "out.txt", "--overwrite", "-j", "2", "small.txt", "large.txt"},
     nullptr,
     0,
     TStandardOutput::File,
     false,
     true},
    // One file cut into parts on the workers: counted, printed into a pipe, into the output file, and as
    // JSON from standard input left at an offset.
    {"CountMediumFileInParts",
     {"--count", "-m", "-j", "4", "medium.txt"},
     nullptr,
     0,
     TStandardOutput::File,
     false,
     false,
     "60000"},
    {"PrintMediumFileInPartsToPipe",
     {"-j", "3", "medium.txt"},
     nullptr,
     0,
     TStandardOutput::Pipe,
     false,
     false,
     "70000"},
    {"OutputMediumFileInParts",
     {"-o", "out.txt", "--overwrite", "-j", "3", "medium.txt"},
     nullptr,
     0,
     TStandardOutput::File,
     false,
     false,
     "70000"},
    // A large file among several, cut into parts on the workers.
    {"PrintLargeFileInPartsAmongFiles",
     {"-j", "3", "small.txt", "medium.txt"},
     nullptr,
     0,
     TStandardOutput::Pipe,
     false,
     true,
     "70000"},
    // An old output file replaced: by one scan, by several files' scans, and by a scan in parts.
    {"ReplaceOutputOfSmallFile",
     {"-o", "out.txt", "--overwrite", "small.txt"},
     nullptr,
     0,
     TStandardOutput::File,
     false,
     false,
     nullptr,
     true},
    {"ReplaceOutputOfFilesOnWorkers",
     {"-o", "out.txt", "--overwrite", "-j", "2", "small.txt", "medium.txt"},
     nullptr,
     0,
     TStandardOutput::File,
     false,
     true,
     nullptr,
     true},
    {"ReplaceOutputInParts",
     {"-o", "out.txt", "--overwrite", "-j", "3", "medium.txt"},
     nullptr,
     0,
     TStandardOutput::File,
     false,
     false,
     "70000",
     true},
    {"JsonStandardInputInParts",
     {"--json", "-j", "2", "-"},
     "medium.txt",
     7,
     TStandardOutput::File,
     false,
     false,
     "80000"},
};

INSTANTIATE_TEST_SUITE_P(Command, CommandFaultPointTest, testing::ValuesIn(kCommandCases),
                         [](const testing::TestParamInfo<TCommandCase>& row) {
                           return std::string(row.param.name);
                         });

// Root opens every file whatever its permissions, so the refusal is made at the seam.
class CommandPermissionTest : public TFaultyCommand, public testing::Test {};

TEST_F(CommandPermissionTest, RefusedInputAndOutputAreReportedByName) {
  const std::string refused = " fail " + std::to_string(EACCES) + " 0 ";
  const TCommandCase command = {"", {"-o", "out.txt", "--overwrite", "small.txt"}};
  TResult input = TFaultyCommand::Run(command, "1" + refused + "small.txt");
  EXPECT_EQ(input.status, 4);
  EXPECT_EQ(input.err, "quirn: cannot open small.txt: Permission denied\n");
  TResult output = TFaultyCommand::Run(command, "1" + refused + "./.out.txt.*");
  EXPECT_EQ(output.status, 4);
  EXPECT_EQ(output.err, "quirn: cannot create ./out.txt: Permission denied\n");
  EXPECT_EQ(output.output, "(none)");
}

// Standard error shares the pipe of standard output, as with `2>&1 | less`. Whichever read of the input
// fails, the message comes after every line printed before it, also when those lines were written behind.
class CommandStreamOrderTest : public TFaultyCommand, public testing::Test {};

TEST_F(CommandStreamOrderTest, MessageOfAFailedScanFollowsTheLinesPrintedBeforeIt) {
  const TCommandCase command = {"", {"large.txt"}, nullptr, 0, TStandardOutput::PipeWithErrors};
  const TResult normal = TFaultyCommand::Run(command, "");
  ASSERT_EQ(normal.status, 0);
  int failures = 0;
  for (std::uint64_t n = 1;; ++n) {
    TResult run =
        TFaultyCommand::Run(command, std::to_string(n) + " fail " + std::to_string(EIO) + " 0 large.txt");
    if (!run.hit) break;
    if (run.status == 0) {
      EXPECT_EQ(run.out, normal.out) << "call " << n;
      continue;
    }
    ++failures;
    std::size_t at = run.out.rfind("quirn: ");
    ASSERT_NE(at, std::string::npos) << "call " << n << ": no message";
    const std::string message = run.out.substr(at);
    EXPECT_EQ(message.find('\n'), message.size() - 1)
        << "call " << n << ", lines after \"" << message << "\"";
    EXPECT_TRUE(normal.out.starts_with(run.out.substr(0, at))) << "call " << n << ": " << message;
  }
  EXPECT_GT(failures, 10);  // the reads of the input, most of them after a chunk went to the worker
}

// A bad place on the disk under a file cut into parts, in a later part: every -j gives -j 1's status,
// message, printed lines and output file, also while the lines before --start-line are skipped up to a
// cut where a reader's block begins. The cutting itself reads a little after each place it aims at, and
// a failure there leaves the file scanned whole; so the bad place lies inside the block after the cut,
// whose one read fails as a whole, and past what the cutting reads.
struct TFailingPlaceCase {
  const char* name;
  std::vector<std::string> args;  // before "-j N"
  std::int64_t failAt;
  std::vector<const char*> partSizes;
};
void PrintTo(const TFailingPlaceCase& row, std::ostream* os) {
  *os << row.name;
}

class FailingPlaceInPartsTest : public TFaultyCommand, public testing::TestWithParam<TFailingPlaceCase> {
 protected:
  FailingPlaceInPartsTest() {
    std::string blocks;  // 1024 lines of 64 fill each of the reader's blocks
    for (int n = 0; n < 3000; ++n)
      blocks += std::string(63, 'x') + "\n";
    dir_.Write("blocks.txt", blocks);
  }
};

TEST_P(FailingPlaceInPartsTest, EveryJobsGivesTheResultOfOneCore) {
  const TFailingPlaceCase& row = GetParam();
  const std::string fault = std::to_string(row.failAt) + " byte 5 0 blocks.txt";
  TCommandCase command{row.name, row.args};
  command.args.insert(command.args.end(), {"blocks.txt", "-j", "1"});
  const TResult one = TFaultyCommand::Run(command, fault);
  EXPECT_NE(one.status, 0);
  command.args.back() = "4";
  for (const char* partSize : row.partSizes) {
    SCOPED_TRACE(std::string("parts of ") + partSize);
    command.partSize = partSize;
    const TResult several = TFaultyCommand::Run(command, fault);
    EXPECT_EQ(several.status, one.status);
    EXPECT_EQ(several.err, one.err);
    EXPECT_TRUE(several.out == one.out) << several.out.size() << " bytes printed, at -j 1 " << one.out.size();
    EXPECT_TRUE(several.output == one.output)
        << several.output.size() << " bytes in the output file, at -j 1 " << one.output.size();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, FailingPlaceInPartsTest,
    testing::Values(
        // Parts of 65535 cut where the second and third blocks begin; of 30000, inside blocks.
        TFailingPlaceCase{
            "OutputFileKeepsTheLinesBefore", {"-o", "out.txt", "--overwrite"}, 136072, {"65535"}},
        TFailingPlaceCase{"PrintedLinesBefore", {}, 136072, {"65535", "30000"}},
        TFailingPlaceCase{"SkippingToACutOnABlock", {"-s", "1400"}, 75536, {"65535", "30000"}},
        TFailingPlaceCase{"CountingAfterSkippingToACutOnABlock", {"--count", "-s", "1025"}, 75536, {"65535"}},
        TFailingPlaceCase{"JsonAfterSkippingToACutOnABlock", {"--json", "-s", "1300"}, 75536, {"65535"}}),
    [](const testing::TestParamInfo<TFailingPlaceCase>& row) { return std::string(row.param.name); });

}  // namespace
