// The floor for a scan on one core: one thread reads the file in 1 MB blocks and counts its line ends
// (LF) with AVX2, doing nothing else. compare.sh times it beside the command's modes.
#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// The LFs of the first `count` characters of the text.
[[gnu::target("avx2,popcnt")]] std::uint64_t CountLineFeeds(const char* text, std::size_t count) {
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  std::uint64_t lines = 0;
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lineFeed)));
    lines += static_cast<std::uint64_t>(__builtin_popcount(hits));
  }
  for (; i < count; ++i)
    lines += text[i] == '\n' ? 1 : 0;
  return lines;
}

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
    lines += CountLineFeeds(block.get(), static_cast<std::size_t>(count));
  }
  ::close(fd);
  std::printf("%llu\n", static_cast<unsigned long long>(lines));
  return 0;
}
