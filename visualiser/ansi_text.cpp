// SPDX-License-Identifier: MIT
// DecodeAnsiText: a strict UTF-8 decode first, then our own Windows-1252 table (Qt has none).
#include "visualiser/ansi_text.h"

#include <QStringDecoder>
#include <array>
#include <cstddef>

namespace quirn {
namespace {

// 0x80..0x9F of Windows-1252; every other code is the Unicode code point of the same number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeWindows1252(std::string_view text) {
  QString decoded(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  QChar* out = decoded.data();
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    *out++ = QChar(code >= 0x80 && code <= 0x9F ? kHighControls[code - 0x80u] : char16_t{code});
  }
  return decoded;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

QString DecodeAnsiText(std::string_view text) {
  if (IsAscii(text)) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  // A byte-order mark at the start is text of the line, not a marker to drop.
  QStringDecoder utf8(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) return decoded;
  return DecodeWindows1252(text);
}

}  // namespace quirn
