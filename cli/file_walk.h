// TFileWalk: the files that the command's FILE operands name, in order; with recursion, each directory
// operand is walked depth first, the names of a directory in sorted byte order, without following
// symbolic links.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quirn::cli {

// One file to scan, or a failure of the walk to report in its place.
struct TListedFile {
  std::string name;     // the operand as given, or the operand's path joined with the walked names
  int status = 0;       // not 0: nothing to scan; the message says why
  std::string message;  // without the leading "quirn: "
  bool walked = false;  // found in a directory that -r walks, rather than named as an operand
};

class TFileWalk {
 public:
  // recursive: a directory operand (a symbolic link to one too, as grep -r takes it) is walked; a
  // symbolic link found in the walk is skipped, as are FIFOs, sockets and devices found there.
  // Without recursion every operand is listed as it stands, so a directory fails as the scan fails on it.
  TFileWalk(std::vector<std::string> operands, bool recursive);
  ~TFileWalk();
  TFileWalk(const TFileWalk&) = delete;
  TFileWalk& operator=(const TFileWalk&) = delete;

  // The next file, or nullopt after the last. A directory is read when the walk reaches it, so memory
  // holds the names of the directories on the way down, never the whole tree.
  [[nodiscard]] std::optional<TListedFile> Next();
  // Walked files with this device and inode are not scanned (the command's own output file, which a scan
  // would read while it is written, and the old file it replaces). The first one met is listed as a
  // failure, "NAME: is the output file, not scanned", under `shownAs` or else its walked name.
  void Exclude(dev_t device, ino_t inode, std::string shownAs);

 private:
  struct TEntry {
    std::string name;
    unsigned char type;  // d_type of readdir, DT_UNKNOWN when the file system does not say
  };
  struct TDirectory {
    std::string path;
    std::vector<TEntry> entries;  // sorted
    std::size_t next = 0;
  };

  [[nodiscard]] std::optional<TListedFile> Enter(const std::string& path);
  [[nodiscard]] std::optional<TListedFile> Visit(const std::string& path, unsigned char type);

  std::vector<std::string> operands_;
  std::size_t nextOperand_ = 0;
  bool recursive_;
  std::vector<TDirectory> walk_;  // the directories on the way down, innermost last
  struct TExcluded {
    dev_t device;
    ino_t inode;
    std::string shownAs;
  };
  std::vector<TExcluded> excluded_;
  bool excludedListed_ = false;
};

// Whether the operands name several files: more than one operand, or with recursion one directory.
[[nodiscard]] bool NamesSeveralFiles(const std::vector<std::string>& operands, bool recursive);

}  // namespace quirn::cli
