// SPDX-License-Identifier: MIT
// DecodeAnsiText: the component's 8-bit texts as Qt strings, UTF-8 when valid, else Windows-1252.
#pragma once

#include <QString>
#include <string_view>

namespace quirn {

// Text that is valid UTF-8 is decoded as UTF-8; any other text byte for byte as Windows-1252, with the
// five codes that code page leaves undefined kept as the control characters of the same number.
[[nodiscard]] QString DecodeAnsiText(std::string_view text);

}  // namespace quirn
