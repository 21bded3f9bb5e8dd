// SPDX-License-Identifier: MIT
// The small types of TQuirn's interface: the case conversion and the two event types.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/short_string.h"

namespace quirn {

enum class TBrellconvert : std::uint8_t { ccNone = 0, ccUpper = 1, ccLower = 2 };
using enum TBrellconvert;

using TBrellEventtype = std::function<void()>;
using TBrellErrortype = std::function<void(std::int16_t Errnum, ShortString Errtext)>;

}  // namespace quirn
