// ScanInParts on a file that changes after it was cut: one that has grown is read to its new end, as the
// scan of the whole file reads it, and one that has shrunk ends where it now ends, with no part after it;
// and the cuts themselves fall right after an LF, about a part's size apart.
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

#include "cli/file_parts.h"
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
    const quirn::cli::TPartedOutput output{out, progress, false, false, false, true, 3};
    TQuirn settings;
    ApplySettings(settings);
    const quirn::cli::TPartedResult result = quirn::cli::ScanInParts(plan, settings, output);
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
  for (std::int64_t shrunk : {size / 2 + 3, plan->parts[4].begin, std::int64_t{5}}) {
    SCOPED_TRACE("shrunk to " + std::to_string(shrunk));
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(shrunk));
    EXPECT_EQ(ScanPlan(*plan, dir), WholeScan(path));
  }
}

TEST(PartScanTest, CutsFallRightAfterALineFeedAboutAPartApart) {
  TemporaryDirectory dir;
  // Lines of every length up to a long one that reaches past several aims, with CR LF and lone CRs.
  std::string text;
  for (int n = 0; n < 3000; ++n)
    text += std::string(static_cast<std::size_t>(n % 97), 'a') + (n % 7 == 0   ? "\r"
                                                                  : n % 3 == 0 ? "\r\n"
                                                                               : "\n");
  text += std::string(5000, 'b') + "\n" + "tail without line end";
  const std::string path = dir.Write("in.txt", text);
  for (std::int64_t origin : {std::int64_t{0}, std::int64_t{777}}) {
    const auto size = static_cast<std::int64_t>(text.size()) - origin;
    for (std::int64_t partSize : {1, 100, 4096, 1000000}) {
      const std::optional<std::vector<quirn::cli::TFilePart>> parts =
          quirn::cli::CutAtLineEnds(path, origin, size, partSize);
      ASSERT_TRUE(parts);
      EXPECT_EQ(parts->front().begin, origin);
      EXPECT_EQ(parts->back().end, -1);
      for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
        const std::int64_t cut = (*parts)[i].end;
        EXPECT_EQ((*parts)[i + 1].begin, cut);
        EXPECT_EQ(text[static_cast<std::size_t>(cut - 1)], '\n') << "cut at " << cut;
        // The first LF at or after the aim: none between the aim and the cut's own.
        const std::int64_t aim = origin + ((cut - 1 - origin) / partSize) * partSize;
        EXPECT_EQ(text.find('\n', static_cast<std::size_t>(std::max(aim, (*parts)[i].begin))),
                  static_cast<std::size_t>(cut - 1));
      }
      if (partSize == 1) {  // a cut after every LF that an aim reaches (the first aim is one past the origin)
        EXPECT_EQ(static_cast<std::int64_t>(parts->size()),
                  std::count(text.begin() + origin + 1, text.end(), '\n') + 1);
      }
    }
  }
}

}  // namespace
