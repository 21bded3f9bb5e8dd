// TFileWalk: the operands in order, and the walk of directories in sorted order.
#include "cli/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/messages.h"
#include "platform/system_calls.h"

namespace quirn::cli {
namespace {

// Turns the operands into a stream of files, one for each call of Next, with a stack of directory
// listings in place of recursive calls. Next draws on the innermost listing and turns to another
// operand only when the stack is empty. Visit sorts out a walked name; Enter reads a directory and
// pushes its listing, where the loop in Next goes on. A directory that cannot be read comes back
// as an entry with status 4, and later calls carry on past it. Exclude affects only names visited
// after it.
std::string Joined(const std::string& directory, const std::string& name) {
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

TListedFile ReadFailure(const std::string& path, int error) {
  return {path, 4, "cannot read directory " + QuotedName(path) + ": " + std::strerror(error)};
}

}  // namespace

TFileWalk::TFileWalk(std::vector<std::string> operands, bool recursive)
    : operands_(std::move(operands)), recursive_(recursive) {}

TFileWalk::~TFileWalk() = default;

void TFileWalk::Exclude(dev_t device, ino_t inode, std::string shownAs) {
  excluded_.push_back({device, inode, std::move(shownAs)});
}

std::optional<TListedFile> TFileWalk::Next() {
  for (;;) {
    if (!walk_.empty()) {
      TDirectory& directory = walk_.back();
      if (directory.next == directory.entries.size()) {
        walk_.pop_back();
        continue;
      }
      // The position moves on before Visit, which may push onto walk_ and so move its elements:
      // `directory` must not be used after that call.
      const TEntry& entry = directory.entries[directory.next++];
      if (std::optional<TListedFile> file = Visit(Joined(directory.path, entry.name), entry.type))
        return file;
      continue;
    }
    if (nextOperand_ == operands_.size()) return std::nullopt;
    const std::string& operand = operands_[nextOperand_++];
    // A name that stat fails on counts as no directory, so it is listed with status 0 like a file.
    if (!recursive_ || operand == "-" || !IsDirectory(operand)) return TListedFile{operand, 0, {}};
    if (std::optional<TListedFile> failure = Enter(operand)) return failure;
  }
}

// A walked name: a file to scan, a directory to enter, or nothing (a symbolic link, a FIFO, a device).
std::optional<TListedFile> TFileWalk::Visit(const std::string& path, unsigned char type) {
  struct stat status {};
  // Device and inode matter only for regular files when something is excluded; otherwise a known
  // type saves the lstat.
  const bool needStatus = type == DT_UNKNOWN || (type == DT_REG && !excluded_.empty());
  if (needStatus && ::lstat(path.c_str(), &status) != 0)
    return TListedFile{path, 0, {}, true};  // gone: the scan says so
  // DT_FIFO stands here for whatever is neither directory nor regular file, symbolic links
  // included, since the next checks drop them all alike.
  if (type == DT_UNKNOWN)
    type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_FIFO;
  if (type == DT_DIR) return Enter(path);
  if (type != DT_REG) return std::nullopt;
  for (const TExcluded& excluded : excluded_) {
    if (status.st_dev != excluded.device || status.st_ino != excluded.inode) continue;
    // One flag serves all exclusions: with two excluded files in the tree, the first met is
    // reported and the second is passed over silently.
    if (std::exchange(excludedListed_, true)) return std::nullopt;
    const std::string& shown = excluded.shownAs.empty() ? path : excluded.shownAs;
    return TListedFile{path, 4, QuotedName(shown) + ": is the output file, not scanned", true};
  }
  return TListedFile{path, 0, {}, true};
}

// Reads the directory's names into the walk; a failure to report, or nullopt.
std::optional<TListedFile> TFileWalk::Enter(const std::string& path) {
  int fd = system::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ReadFailure(path, errno);
  // The stream gets a copy of the descriptor, so that the seam sees the one it opened closed.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* stream = copy < 0 ? nullptr : ::fdopendir(copy);
  if (stream == nullptr) {
    // Kept before the closes, which may change errno.
    int error = errno;
    if (copy >= 0) ::close(copy);
    system::Close(fd);
    return ReadFailure(path, error);
  }
  TDirectory directory{path, {}, 0};
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") directory.entries.push_back({std::string(name), entry->d_type});
    // readdir returns null both at the end and on failure, and only errno tells them apart, so
    // whatever push_back left there is cleared.
    errno = 0;
  }
  int error = errno;
  ::closedir(stream);
  system::Close(fd);
  if (error != 0) return ReadFailure(path, error);
  // Names are compared without their paths: directory "a" comes before file "a.c", so "a/x" is
  // listed before "a.c", though as whole paths they would sort the other way.
  std::sort(directory.entries.begin(), directory.entries.end(),
            [](const TEntry& a, const TEntry& b) { return a.name < b.name; });  // bytes, as unsigned
  walk_.push_back(std::move(directory));
  return std::nullopt;
}

bool NamesSeveralFiles(const std::vector<std::string>& operands, bool recursive) {
  if (operands.size() > 1) return true;
  // A directory counts as several even when it holds one file or none, as it is not read here.
  return recursive && operands.size() == 1 && operands[0] != "-" && IsDirectory(operands[0]);
}

}  // namespace quirn::cli
