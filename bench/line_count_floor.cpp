// SPDX-License-Identifier: MIT
// The floor for a scan on one core: one thread reads the file in 1 MB blocks and counts its line ends
// (LF) with AVX2 (a plain loop on processors without it), doing nothing else. compare.sh times it beside
// the command's modes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "line_feed_count.h"

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quirn_line_count_floor FILE\n");
    return 64;
  }
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "quirn_line_count_floor: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  auto block = std::make_unique<char[]>(kBlockSize);
  std::uint64_t lines = 0;
  for (;;) {
    ssize_t count = ::read(fd, block.get(), kBlockSize);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      std::fprintf(stderr, "quirn_line_count_floor: %s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
    if (count == 0) break;
    lines += quirn::bench::CountLineFeeds(block.get(), static_cast<std::size_t>(count));
  }
  ::close(fd);
  std::printf("%llu\n", static_cast<unsigned long long>(lines));
  return 0;
}
