// SPDX-License-Identifier: MIT
// The instruction sets of this processor, for tests that run every form of a kernel.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/processor.h"

namespace quirn::testing_support {

// The baseline and every set after it up to the fullest that this processor has.
inline std::vector<detail::Isa> ProcessorIsas() {
  std::vector<detail::Isa> isas;
  for (std::size_t isa = 0; isa <= static_cast<std::size_t>(detail::ProcessorIsa()); ++isa)
    isas.push_back(static_cast<detail::Isa>(isa));
  return isas;
}

}  // namespace quirn::testing_support
