// SPDX-License-Identifier: MIT
// Keeps the standard descriptors 0, 1 and 2 taken, so that no file the command opens lands on one of them.
#pragma once

namespace quirn::cli {

// Puts /dev/null, opened in the direction that makes every use fail with EBADF, on each standard
// descriptor that is closed: a closed standard output then still fails as closed, instead of an output
// file opened later taking its number and receiving what is printed.
void ReserveStandardDescriptors() noexcept;

}  // namespace quirn::cli
