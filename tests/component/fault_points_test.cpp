// SPDX-License-Identifier: MIT
// A scan under a fault at every system call in turn: each failure gives exactly its documented outcome
// and leaves no descriptor or thread behind; interrupted and short calls change nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "platform/text_file.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

using testing_support::ReadBytes;
using testing_support::TemporaryDirectory;
using testing_support::TFaultInjector;
using Call = TFaultInjector::Call;
using Fault = TFaultInjector::Fault;

namespace fs = std::filesystem;

std::size_t EntriesOf(const char* directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(directory))
    ++count;
  return count;
}
std::size_t OpenDescriptors() {
  return EntriesOf("/proc/self/fd");
}
std::size_t RunningThreads() {
  return EntriesOf("/proc/self/task");
}

// The running threads once no more than `expected` are left, or after a second: a thread that has been
// joined may stay listed for a moment while the system releases it.
std::size_t ThreadsLeft(std::size_t expected) {
  for (int wait = 0; wait < 200 && RunningThreads() > expected; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return RunningThreads();
}

const char* NameOf(Call call) {
  switch (call) {
    case Call::Open:
      return "open";
    case Call::Read:
      return "read";
    case Call::Write:
      return "write";
    case Call::Close:
      return "close";
    case Call::Fstat:
      return "fstat";
    case Call::StartThread:
      return "thread start";
    case Call::Poll:
      return "poll";
    case Call::EventFd:
      return "eventfd";
    case Call::Fcntl:
      return "fcntl";
  }
  return "?";
}

// What a scan did, in a form that compares whole.
struct Outcome {
  std::string events;  // Begin, End and errors, in order
  std::uint64_t lines = 0;
  std::uint64_t lineHash = 14695981039346656037u;  // FNV-1a over every scanned line
  std::string exception;                           // what() of the EInOutError that left Execute
  int errorCode = 0;
  std::string output = "(none)";
  std::size_t peakThreads = 0;  // the most threads seen during the scan

  bool operator==(const Outcome& other) const {
    return events == other.events && lines == other.lines && lineHash == other.lineHash &&
           exception == other.exception && errorCode == other.errorCode && output == other.output;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "{events \"" << outcome.events << "\", " << outcome.lines << " lines, exception \""
             << outcome.exception << "\" (" << outcome.errorCode << "), " << outcome.output.size()
             << " output bytes}";
}

struct ScanCase {
  const char* name;
  int lines;  // numbered lines "wN x"
  bool withOutput;
  int startLine = 1;
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const ScanCase& row, std::ostream* os) {
  *os << row.name;
}

class FaultPointTest : public testing::TestWithParam<ScanCase> {
 protected:
  void SetUp() override {
    std::string text;
    for (int n = 1; n <= GetParam().lines; ++n)
      text += "w" + std::to_string(n) + " x\r\n";
    input_ = dir_.Write("in.txt", text);
    output_ = dir_.File("out.txt");
  }

  Outcome Scan() {
    std::error_code ignored;
    fs::remove(output_, ignored);  // so that output missing shows as missing
    Outcome outcome;
    TQuirn quirn;
    quirn.Filename = input_;
    quirn.Action = 1;
    quirn.StartLine = GetParam().startLine;
    if (GetParam().withOutput) {
      quirn.OutputFile = output_;
      quirn.OutputOverwrite = true;
    }
    quirn.OnBegin = [&] {
      outcome.events += "Begin;";
      outcome.peakThreads = RunningThreads();
    };
    quirn.OnEnd = [&] { outcome.events += "End;"; };
    quirn.OnError = [&](std::int16_t number, ShortString text) {
      outcome.events += "Error " + std::to_string(number) + " " + text.str() + ";";
    };
    quirn.OnScan = [&] {
      for (const char* c = quirn.LineText; *c != '\0'; ++c)
        outcome.lineHash = (outcome.lineHash ^ static_cast<unsigned char>(*c)) * 1099511628211u;
      outcome.lineHash *= 1099511628211u;
      if (++outcome.lines % 4096 == 0) outcome.peakThreads = std::max(outcome.peakThreads, RunningThreads());
    };
    try {
      quirn.Execute();
    } catch (const EInOutError& error) {
      outcome.exception = error.what();
      outcome.errorCode = error.ErrorCode();
    }
    if (fs::exists(output_)) outcome.output = ReadBytes(output_);
    return outcome;
  }

  // The outcome that a fault on this call must give, or an empty string when it is right.
  std::string Judge(const Outcome& got, const TFaultInjector::Hit& hit, int error) const {
    auto failure = [&](const std::string& operation) -> std::string {
      return std::system_error(error, std::generic_category(), operation).what();
    };
    bool ended = got.events.find("End;") != std::string::npos;
    switch (hit.call) {
      case Call::StartThread:
      case Call::EventFd:
      case Call::Fcntl:
      case Call::Fstat:  // these only decide whether a worker helps: the scan goes on without one
        return got == normal_ ? "" : "not the normal result";
      case Call::Open:
        if (hit.path == input_ && got.exception == failure("cannot open " + input_) && got.events.empty())
          return "";
        if (hit.path == output_ && got.exception == failure("cannot create " + output_) && got.events.empty())
          return "";
        return "not the open failure";
      case Call::Read:
      case Call::Poll:  // a wait for a stream's text fails as its read would
        if (got.exception.empty() && got.events == "Begin;Error 3 File I/O Error;") return "";
        // A line before StartLine: error 3 before the scan begins.
        if (GetParam().startLine > 1 && got.exception.empty() && got.events == "Error 3 File I/O Error;")
          return "";
        if (got.exception == failure("cannot read " + input_) && !ended) return "";
        return "neither error 3 nor the read failure";
      case Call::Write:
        return hit.path == output_ && got.exception == failure("cannot write " + output_) && !ended
                   ? ""
                   : "not the write failure";
      case Call::Close:
        return got.exception == failure("cannot close " + hit.path) && !hit.path.empty()
                   ? ""
                   : "not the close failure";
    }
    return "unknown call";
  }

  TemporaryDirectory dir_;
  std::string input_;
  std::string output_;
  Outcome normal_;
};

// The Nth call fails, for every N until a scan makes fewer calls than that.
TEST_P(FaultPointTest, EveryFailedCallGivesItsDocumentedOutcome) {
  normal_ = Scan();
  ASSERT_TRUE(normal_.exception.empty());
  ASSERT_EQ(normal_.events, "Begin;End;");
  ASSERT_EQ(normal_.lines, static_cast<std::uint64_t>(GetParam().lines - GetParam().startLine + 1));
  const bool large = fs::file_size(input_) >= static_cast<std::uintmax_t>(TTextReader::ReadAheadMinimum);
  if (large && GetParam().startLine == 1) {  // the reader's worker, and the writer's once a block is out
    EXPECT_GE(normal_.peakThreads, RunningThreads() + (GetParam().withOutput ? 2 : 1));
  }

  std::map<std::string, int> tally;
  for (std::uint64_t n = 1;; ++n) {
    const std::size_t descriptors = OpenDescriptors();
    const std::size_t threads = RunningThreads();
    Outcome got;
    TFaultInjector::Hit hit;
    {
      TFaultInjector injector(TFaultInjector::FailAt(n, EIO));
      got = Scan();
      hit = injector.FirstHit();
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "call " << n;
    EXPECT_EQ(ThreadsLeft(threads), threads) << "call " << n;
    if (!hit.happened) {
      EXPECT_EQ(got, normal_) << "with no fault";
      break;
    }
    std::string problem = Judge(got, hit, EIO);
    EXPECT_EQ(problem, "") << "call " << n << ", " << NameOf(hit.call) << " " << hit.path << ": " << got;
    if (got.exception.empty() && got.events.find("Error") == std::string::npos) {
      EXPECT_EQ(got.output, normal_.output) << "success reported with output missing, call " << n;
    }
    std::string kind =
        std::string(NameOf(hit.call)) + (hit.path == output_ ? " output" : "") + " -> " +
        (got.exception.empty() ? got.events : got.exception.substr(0, got.exception.find(' ', 7)));
    ++tally[kind];
  }
  std::cout << "[ fault points ] " << GetParam().name << ":";
  for (const auto& [kind, count] : tally)
    std::cout << " {" << kind << "} x" << count;
  std::cout << std::endl;
}

// Interrupted and short reads and writes, at one call or at every second call from it on, change nothing.
TEST_P(FaultPointTest, InterruptedAndShortCallsGiveTheNormalResult) {
  normal_ = Scan();
  ASSERT_TRUE(normal_.exception.empty());
  for (Fault fault : {Fault::Interrupt, Fault::Short}) {
    for (bool repeat : {false, true}) {
      for (std::uint64_t n = 1;; ++n) {
        Outcome got;
        bool happened = false;
        {
          TFaultInjector injector(TFaultInjector::DisturbAt(n, fault, repeat));
          got = Scan();
          happened = injector.Calls() >= n;
        }
        EXPECT_EQ(got, normal_) << (fault == Fault::Short ? "short" : "interrupted") << " call " << n
                                << (repeat ? " and every second one after it" : "");
        if (!happened) break;
      }
    }
  }
}

const ScanCase kScanCases[] = {
    {"SmallFile", 20, false},
    {"SmallFileWithOutput", 20, true},
    // Over TTextReader::ReadAheadMinimum, with more output than a TTextWriter block: both workers start.
    {"LargeFile", 250000, false},
    {"LargeFileWithOutput", 250000, true},
    // Lines skipped before StartLine are read by the same calls, guarded alike.
    {"SmallFileFromLine5WithOutput", 20, true, 5},
    {"LargeFileFromLine60000WithOutput", 250000, true, 60000},
};

INSTANTIATE_TEST_SUITE_P(Scan, FaultPointTest, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<ScanCase>& row) {
                           return std::string(row.param.name);
                         });

// Root reads every file whatever its permissions, so a refused open is made at the seam.
TEST(PermissionTest, RefusedInputAndOutputAreReportedByName) {
  TemporaryDirectory dir;
  const std::string input = dir.Write("in.txt", "a b\r\n");
  const std::string output = dir.File("out.txt");
  for (const std::string& refused : {input, output}) {
    TQuirn quirn;
    quirn.Filename = input;
    quirn.Action = 1;
    quirn.OutputFile = output;
    quirn.OutputOverwrite = true;
    bool began = false;
    quirn.OnBegin = [&] { began = true; };
    TFaultInjector injector(TFaultInjector::FailAt(1, EACCES, refused));
    std::string operation = refused == input ? "cannot open " : "cannot create ";
    testing_support::ExpectInOutError([&] { quirn.Execute(); }, EACCES, operation + refused);
    EXPECT_FALSE(began);
    EXPECT_TRUE(injector.FirstHit().happened);
  }
}

}  // namespace
}  // namespace quirn
