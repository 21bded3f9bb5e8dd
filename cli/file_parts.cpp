// CutAtLineEnds: finds each cut with a few small reads after the place it aims at.
#include "cli/file_parts.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/system_calls.h"

namespace quirn::cli {
namespace {

// A line is mostly far shorter than the first look; a long one takes looks that double.
constexpr std::size_t kFirstLook = 4096;
constexpr std::size_t kLongestLook = 256 * 1024;

class TOpenFile {
 public:
  explicit TOpenFile(const std::string& path) : fd_(system::Open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TOpenFile() {
    if (fd_ >= 0) system::Close(fd_);
  }
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  [[nodiscard]] int Descriptor() const noexcept { return fd_; }

 private:
  int fd_;
};

// The place right after the first LF at or after `from` and before `limit`; `limit` when there is none,
// null when a read fails.
std::optional<std::int64_t> AfterNextLineFeed(int fd, std::int64_t from, std::int64_t limit,
                                              std::vector<char>& buffer) {
  std::size_t look = kFirstLook;
  while (from < limit) {
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(look), limit - from));
    buffer.resize(want);
    ssize_t count;
    do {
      count = system::Pread(fd, buffer.data(), want, static_cast<off_t>(from));
    } while (count < 0 && errno == EINTR);
    if (count < 0) return std::nullopt;
    if (count == 0) return limit;  // the file has shrunk: no cut after its end
    if (const void* lineFeed = std::memchr(buffer.data(), '\n', static_cast<std::size_t>(count)))
      return from + (static_cast<const char*>(lineFeed) - buffer.data()) + 1;
    from += count;
    look = std::min(2 * look, kLongestLook);
  }
  return limit;
}

}  // namespace

std::optional<std::vector<TFilePart>> CutAtLineEnds(const std::string& path, std::int64_t origin,
                                                    std::int64_t size, std::int64_t partSize) {
  TOpenFile file(path);
  if (file.Descriptor() < 0) return std::nullopt;
  const std::int64_t end = origin + size;
  std::vector<TFilePart> parts;
  std::vector<char> buffer;
  std::int64_t begin = origin;
  for (std::int64_t aim = origin + partSize; aim < end; aim += partSize) {
    if (aim < begin) continue;  // a long line reached past it
    std::optional<std::int64_t> cut = AfterNextLineFeed(file.Descriptor(), aim, end, buffer);
    if (!cut) return std::nullopt;
    if (*cut >= end) break;
    parts.push_back({begin, *cut});
    begin = *cut;
  }
  parts.push_back({begin, -1});
  return parts;
}

}  // namespace quirn::cli
