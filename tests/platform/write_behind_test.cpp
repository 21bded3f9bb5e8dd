// SPDX-License-Identifier: MIT
// Tests of TWriteBehind: the blocks reach the file in order, and a failed write is reported once, with
// the blocks after it written or dropped as asked.
#include "platform/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system_calls.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_files.h"

namespace quirn {
namespace {

using testing_support::ReadBytes;
using testing_support::TemporaryDirectory;
using testing_support::TFaultInjector;

constexpr std::size_t kBlockSize = 64;

// Hands each text over in a block of its own, as a caller that fills blocks does.
void HandAll(TWriteBehind& behind, std::initializer_list<std::string_view> texts) {
  TWriteBehind::Block block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  for (std::string_view text : texts) {
    std::memcpy(block.get(), text.data(), text.size());
    block = behind.Hand(std::move(block), text.size());
  }
}

int OpenForWriting(const std::string& path) {
  return system::Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
}

TEST(WriteBehindTest, WritesEveryBlockInOrder) {
  TemporaryDirectory dir;
  const std::string path = dir.File("out.txt");
  int fd = OpenForWriting(path);
  ASSERT_GE(fd, 0);
  {
    TWriteBehind behind(fd, kBlockSize);
    HandAll(behind, {"one ", "two ", "", "three ", "four ", "five"});
    EXPECT_EQ(behind.Drain(), 0);
    EXPECT_EQ(ReadBytes(path), "one two three four five");
    HandAll(behind, {" six"});  // written before the worker stops
    EXPECT_FALSE(behind.Failed());
  }
  EXPECT_EQ(ReadBytes(path), "one two three four five six");
  system::Close(fd);
}

struct TAfterFailureCase {
  const char* name;
  TWriteBehind::AfterFailure afterFailure;
  const char* written;  // what the file holds when the first block's write has failed
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const TAfterFailureCase& row, std::ostream* os) {
  *os << row.name;
}

class WriteBehindFailureTest : public testing::TestWithParam<TAfterFailureCase> {};

TEST_P(WriteBehindFailureTest, FailedWriteIsReportedOnceAndLaterBlocksFollowTheRule) {
  TemporaryDirectory dir;
  const std::string path = dir.File("out.txt");
  TFaultInjector injector(TFaultInjector::FailAt(2, EIO, path));  // 1 is the open, 2 the first write
  int fd = OpenForWriting(path);
  ASSERT_GE(fd, 0);
  {
    TWriteBehind behind(fd, kBlockSize, GetParam().afterFailure);
    HandAll(behind, {"one ", "two ", "three"});
    EXPECT_EQ(behind.Drain(), EIO);
    EXPECT_TRUE(behind.Failed());
    EXPECT_EQ(behind.TakeFailure(), 0);  // reported once
    HandAll(behind, {" four"});
  }
  EXPECT_TRUE(injector.FirstHit().happened);
  EXPECT_EQ(ReadBytes(path), GetParam().written);
  system::Close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    AfterFailure, WriteBehindFailureTest,
    testing::Values(TAfterFailureCase{"KeepWriting", TWriteBehind::AfterFailure::KeepWriting,
                                      "two three four"},
                    TAfterFailureCase{"Drop", TWriteBehind::AfterFailure::Drop, ""}),
    [](const testing::TestParamInfo<TAfterFailureCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quirn
