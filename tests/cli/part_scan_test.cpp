// ScanInParts on a file that changes after it was cut: one that has grown is read to its new end, as the
// scan of the whole file reads it, and one that has shrunk ends where it now ends, with no part after it;
// one whose name is given to another file, or removed, is read whole, as the scan that opened it reads it.
#include "cli/part_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_buffer.h"
#include "cli/progress.h"
#include "component/quirn.h"
#include "tests/support/scan_fixtures.h"
#include "tests/support/test_files.h"

namespace {

using quirn::TQuirn;
using quirn::testing_support::KeepingSink;
using quirn::testing_support::ReadBytes;
using quirn::testing_support::TemporaryDirectory;

std::string Lines(int from, int to) {
  std::string text;
  for (int n = from; n < to; ++n)
    text += "w" + std::to_string(n) + " \"q" + std::to_string(n % 3) + (n % 5 == 0 ? "\r\n" : "\" x\n");
  return text;
}

void ApplySettings(TQuirn& q) {
  q.MatchQuotes = true;
  q.FS = " ";
}

// The plain lines of the scan of the whole file, as it is now.
std::string WholeScan(const std::string& path) {
  TQuirn q;
  ApplySettings(q);
  q.Filename = path;
  q.Action = 1;
  KeepingSink sink;
  q.OutputSink = &sink;
  q.Execute();
  return sink.Kept();
}

std::string ScanPlan(const quirn::cli::TPartsPlan& plan, const TemporaryDirectory& dir) {
  const std::string printed = dir.File("printed.txt");
  const int fd = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  {
    quirn::cli::TOutputBuffer out(fd);
    quirn::cli::TProgressBar progress(stderr);
    const quirn::cli::TPartedOutput output{out, &progress, false, false, false, true, 3};
    TQuirn settings;
    ApplySettings(settings);
    const quirn::cli::TPartedResult result = quirn::cli::ScanInParts(plan, settings, output, nullptr);
    EXPECT_EQ(result.errnum, 0) << result.errtext;
    EXPECT_EQ(out.Finish(), 0);
  }
  ::close(fd);
  return ReadBytes(printed);
}

TEST(PartScanTest, AFileThatChangedAfterItWasCutEndsWhereItEndsNow) {
  TemporaryDirectory dir;
  const std::string path = dir.Write("in.txt", Lines(0, 20000));
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
  ::setenv("QUIRN_PART_SIZE", "20000", 1);
  const std::optional<quirn::cli::TPartsPlan> plan = quirn::cli::PlanParts(path, 0, 3, false);
  ::unsetenv("QUIRN_PART_SIZE");
  ASSERT_TRUE(plan);
  ASSERT_GT(plan->parts.size(), 10u);
  EXPECT_EQ(ScanPlan(*plan, dir), WholeScan(path));

  std::ofstream(path, std::ios::app) << Lines(20000, 30000);  // grown
  EXPECT_EQ(ScanPlan(*plan, dir), WholeScan(path));
  for (std::int64_t shrunk : {size / 2 + 3, plan->parts[4].Begin, std::int64_t{5}}) {
    SCOPED_TRACE("shrunk to " + std::to_string(shrunk));
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(shrunk));
    EXPECT_EQ(ScanPlan(*plan, dir), WholeScan(path));
  }
}

TEST(PartScanTest, AFileRenamedOverOrRemovedIsReadAsItWasOpened) {
  TemporaryDirectory dir;
  const std::string path = dir.Write("in.txt", Lines(0, 20000));
  const std::string whole = WholeScan(path);
  const std::string other = dir.Write("other.txt", Lines(50000, 52000));
  for (const char* change : {"renamed over", "removed"}) {
    SCOPED_TRACE(change);
    dir.Write("in.txt", Lines(0, 20000));
    ::setenv("QUIRN_PART_SIZE", "20000", 1);
    const std::optional<quirn::cli::TPartsPlan> plan = quirn::cli::PlanParts(path, 0, 3, false);
    ::unsetenv("QUIRN_PART_SIZE");
    ASSERT_TRUE(plan);
    if (std::string(change) == "removed") {
      std::filesystem::remove(path);
    } else {
      std::filesystem::copy_file(other, dir.File("new.txt"),
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::rename(dir.File("new.txt"), path);  // an editor's save, a log's rotation
    }
    EXPECT_EQ(ScanPlan(*plan, dir), whole);
  }
}

}  // namespace
