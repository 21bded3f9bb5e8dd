// ScanFileList: the command's scan of several files. Each file is its own run of a TQuirn with the same
// settings; the runs go on a few cores at once (TOrderedPool) and their output comes in the files' order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quirn {
class TQuirn;
}

namespace quirn::cli {

struct TFileListOptions {
  std::vector<std::string> operands;  // "-" at most once: standard input
  bool recursive = false;             // walk directory operands (TFileWalk)
  bool matching = false;              // a pattern: match and count the matches
  bool json = false;
  bool count = false;
  bool showNames = true;  // text lines begin "NAME:", JSON lines with "file":"NAME"
  std::size_t jobs = 1;   // workers; 1 scans one file after another on the calling thread
};

// Scans every listed file with the published settings of `settings` (its OutputFile is the command's
// one output file, which takes every file's lines in order). Prints the output, the messages of the
// failing files and, with count, one line per file and the total. Returns the exit status: 0, or the
// highest status of a failing file (1 to 4), or 4 when the output cannot be written.
int ScanFileList(const TFileListOptions& options, const TQuirn& settings);

// The cores this process may run on (its affinity mask); at least 1.
[[nodiscard]] std::size_t UsableCores() noexcept;

}  // namespace quirn::cli
