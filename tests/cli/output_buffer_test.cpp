// Tests of TOutputBuffer, written on the caller's thread and behind it: every byte arrives in order, and
// after a failed write nothing more is written, so that the descriptor holds a beginning of the output.
#include "cli/output_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "platform/system_calls.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_files.h"

namespace {

using quirn::cli::TOutputBuffer;
using quirn::testing_support::ReadBytes;
using quirn::testing_support::TemporaryDirectory;
using quirn::testing_support::TFaultInjector;

constexpr std::size_t kChunk = 4096;

struct TModeCase {
  const char* name;
  TOutputBuffer::WriteBehind writeBehind;
  std::uint64_t firstWriteCall;  // the first write's number among the calls on a file: after its open,
                                 // and the fstat that decides about the worker
};
// Names the case in test listings and failures instead of dumping its bytes.
void PrintTo(const TModeCase& row, std::ostream* os) {
  *os << row.name;
}

const TModeCase kModes[] = {
    {"OnThisThread", TOutputBuffer::WriteBehind::Never, 2},
    {"Behind", TOutputBuffer::WriteBehind::WhenWorthIt, 3},
};

class OutputBufferTest : public testing::TestWithParam<TModeCase> {};

// Numbered lines of varied length, some longer than a chunk, flushed as the command does after each; every
// third put whole, which writes a long one straight from where it is.
std::string WriteLines(TOutputBuffer& out, int count) {
  std::string expected;
  for (int i = 0; i < count; ++i) {
    std::string line = std::to_string(i) +
                       std::string(i % 1000 == 999 ? 3 * kChunk : static_cast<std::size_t>(i % 61), 'x') +
                       "\n";
    if (i % 3 == 0) {
      out.Put(line);
    } else {
      out.Append(line);
      out.FlushIfFull();
    }
    expected += line;
  }
  return expected;
}

TEST_P(OutputBufferTest, PipeReceivesEveryByteInOrder) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[1000];
    ssize_t count = 0;
    while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0)
      received.append(buffer, static_cast<std::size_t>(count));
  });
  std::string expected;
  {
    TOutputBuffer out(ends[1], kChunk, GetParam().writeBehind);
    expected = WriteLines(out, 20000);
    EXPECT_EQ(out.WritesBehind(), GetParam().writeBehind == TOutputBuffer::WriteBehind::WhenWorthIt &&
                                      std::thread::hardware_concurrency() > 1);
    EXPECT_EQ(out.Finish(), 0);
    EXPECT_FALSE(out.Failed());
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

TEST_P(OutputBufferTest, NothingIsWrittenAfterTheFirstFailedWrite) {
  TemporaryDirectory dir;
  const std::string path = dir.File("out.txt");
  TFaultInjector injector(TFaultInjector::FailAt(GetParam().firstWriteCall, EIO, path));
  int fd = quirn::system::Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    TOutputBuffer out(fd, kChunk, GetParam().writeBehind);
    WriteLines(out, 3000);  // goes on after the failure, as a scan does until it looks
    EXPECT_TRUE(out.Failed());
    out.Append("last\n");
    EXPECT_EQ(out.Finish(), EIO);
    EXPECT_EQ(out.Finish(), EIO);  // kept
  }
  EXPECT_EQ(injector.FirstHit().call, quirn::system::Call::Write);
  EXPECT_EQ(ReadBytes(path), "");
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputBufferTest, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<TModeCase>& row) {
                           return std::string(row.param.name);
                         });

// A buffer whose storage was given up starts again empty, in storage of a block or the storage it is
// given, and keeps what it holds as it grows past that.
TEST(OutputBufferStorageTest, ReleasedStorageIsTakenOverWholeAndTheBufferStartsAgain) {
  TOutputBuffer buffer(-1, 1000);
  buffer.Append("first");
  const std::size_t block = buffer.BlockSize();
  EXPECT_EQ(buffer.Capacity(), block);
  std::unique_ptr<char[]> taken = buffer.Release();
  EXPECT_EQ(std::string(taken.get(), 5), "first");
  EXPECT_EQ(buffer.View(), "");
  EXPECT_EQ(buffer.Capacity(), 0u);
  buffer.Append("second");
  EXPECT_EQ(buffer.View(), "second");
  EXPECT_EQ(buffer.Capacity(), block);
  buffer.Adopt(std::move(taken), block);
  const std::string filling(block, 'x');  // the whole room, then one more byte, which makes it grow
  buffer.Append(filling);
  EXPECT_EQ(buffer.Capacity(), block);
  buffer.Append("y");
  EXPECT_GT(buffer.Capacity(), block);
  EXPECT_EQ(buffer.View(), filling + "y");
}

// In a buffer of a megabyte, pieces from kStraightText on go out straight, after what is held: every byte
// arrives in order, at the bound and one below it.
TEST(OutputBufferStorageTest, LargePiecesPutStraightKeepTheirPlace) {
  TemporaryDirectory dir;
  const std::string path = dir.File("out.txt");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    TOutputBuffer out(fd, std::size_t{1} << 20);
    for (std::size_t size : {TOutputBuffer::kStraightText, TOutputBuffer::kStraightText - 1,
                             TOutputBuffer::kStraightText + 7, std::size_t{10}}) {
      const std::string small = "line " + std::to_string(size) + "\n";
      out.Append(small);
      const std::string piece(size, static_cast<char>('a' + size % 26));
      out.Put(piece);
      expected += small + piece;
    }
    EXPECT_EQ(out.Finish(), 0);
  }
  ::close(fd);
  EXPECT_TRUE(ReadBytes(path) == expected);
}

}  // namespace
