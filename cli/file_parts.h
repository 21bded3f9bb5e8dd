// CutAtLineEnds: where a large regular file is cut into parts for a scan on several cores: after an LF,
// which ends a line under every rule of the reader, about a part's size apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quirn::cli {

// A part of the text: from `begin` up to `end` (-1 for the last part: the end of the file, whatever its
// size by then).
struct TFilePart {
  std::int64_t begin = 0;
  std::int64_t end = -1;
};

// The parts of the text of `path` that begins at `origin` and ends at `origin + size`: each but the last
// ends right after the first LF at or after a multiple of `partSize` from the origin, and a part begins
// where the one before it ends. Null when the file cannot be read here, so that the caller scans it whole
// and meets the failure there.
std::optional<std::vector<TFilePart>> CutAtLineEnds(const std::string& path, std::int64_t origin,
                                                    std::int64_t size, std::int64_t partSize);

}  // namespace quirn::cli
