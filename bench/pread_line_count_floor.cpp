// SPDX-License-Identifier: MIT
// The floor for a scan of one file on several cores: N threads each read their own contiguous part of
// the file with pread in 1 MB blocks and count its line ends (LF) with AVX2 (a plain loop on processors
// without it), doing nothing else; the counts are summed. compare.sh times it beside `quirn -j N FILE`.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "line_feed_count.h"

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr unsigned long kMostThreads = 1024;

// One thread's part of the file, [begin, end), and what it found there.
struct TPart {
  off_t begin = 0;
  off_t end = 0;
  std::uint64_t lines = 0;
  int error = 0;  // errno of a failed read, or 0
};

void CountPart(int fd, TPart& part) {
  auto block = std::make_unique<char[]>(kBlockSize);
  for (off_t at = part.begin; at < part.end;) {
    auto wanted = static_cast<std::size_t>(std::min<off_t>(part.end - at, static_cast<off_t>(kBlockSize)));
    ssize_t count = ::pread(fd, block.get(), wanted, at);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      part.error = errno;
      return;
    }
    if (count == 0) return;  // the file shrank under us: count what was there
    part.lines += quirn::bench::CountLineFeeds(block.get(), static_cast<std::size_t>(count));
    at += count;
  }
}

unsigned long UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned long>(std::max(CPU_COUNT(&set), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

int UsageError() {
  std::fprintf(stderr, "usage: quirn_pread_line_count_floor [-j N] FILE  (N: 1 to %lu)\n", kMostThreads);
  return 64;
}

// Parts of equal size (the last ones a byte shorter), so a part may end inside a line: only LFs count.
std::vector<TPart> CutIntoParts(off_t size, unsigned long threads) {
  std::vector<TPart> parts(threads);
  const auto n = static_cast<off_t>(threads);
  for (off_t i = 0; i < n; ++i) {
    parts[static_cast<std::size_t>(i)].begin = size / n * i + std::min(i, size % n);
    parts[static_cast<std::size_t>(i)].end = size / n * (i + 1) + std::min(i + 1, size % n);
  }
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long threads = UsableCores();
  const char* path = nullptr;
  if (argc == 4 && std::strcmp(argv[1], "-j") == 0) {
    char* end = nullptr;
    errno = 0;
    threads = std::strtoul(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || argv[2][0] == '-' || threads < 1 ||
        threads > kMostThreads)
      return UsageError();
    path = argv[3];
  } else if (argc == 2 && argv[1][0] != '-') {
    path = argv[1];
  } else {
    return UsageError();
  }

  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    std::fprintf(stderr, "quirn_pread_line_count_floor: %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  if (!S_ISREG(status.st_mode)) {
    std::fprintf(stderr, "quirn_pread_line_count_floor: %s: not a regular file\n", path);
    return 1;
  }

  std::vector<TPart> parts = CutIntoParts(status.st_size, threads);
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < parts.size(); ++i)
    workers.emplace_back(CountPart, fd, std::ref(parts[i]));
  CountPart(fd, parts[0]);
  for (auto& worker : workers)
    worker.join();
  ::close(fd);

  std::uint64_t lines = 0;
  for (const TPart& part : parts) {
    if (part.error != 0) {
      std::fprintf(stderr, "quirn_pread_line_count_floor: %s: %s\n", path, std::strerror(part.error));
      return 1;
    }
    lines += part.lines;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(lines));
  return 0;
}
