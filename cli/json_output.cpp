// SPDX-License-Identifier: MIT
// AppendJsonString, AppendJsonTokens and AppendJsonLine: the JSON text of tokens for the command's --json
// output. Runs of bytes that need no escape are copied whole; only the rest goes by a table of byte texts.
#include "cli/json_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cli/output_buffer.h"
#include "component/quirn.h"
#include "platform/short_string.h"
#include "platform/string_list.h"
#include "platform/utf8.h"

namespace quirn::cli {
namespace {

// The most a byte of input grows to (a \u escape), and the room past a string that the fixed-size moves
// of a byte's text may write over.
constexpr std::size_t kMostPerByte = 6;
constexpr std::size_t kByteTextMove = 8;
// Bytes that may be read from the start of a token-list entry, and the room past a string's text that
// the moves of a short string and of a byte's text may write over.
constexpr std::size_t kReadAhead = TStringList::kReadSlack;
static_assert(kReadAhead == 32, "two 16-byte moves");
constexpr std::size_t kStringSlack = kReadAhead + kByteTextMove;

// Code points of the bytes 0x80 to 0x9F in Windows-1252; the five unassigned ones map to themselves.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The JSON text of one character, moved as one word of kByteTextMove characters.
struct TByteText {
  char text[kByteTextMove - 1] = {};
  std::uint8_t size = 0;
};
static_assert(sizeof(TByteText) == kByteTextMove);

constexpr TByteText Text(std::string_view text) {
  TByteText result;
  for (std::size_t i = 0; i < text.size(); ++i)
    result.text[i] = text[i];
  result.size = static_cast<std::uint8_t>(text.size());
  return result;
}

// The JSON text of a code point below U+10000 (all that a byte of Windows-1252 or a \u escape needs).
constexpr TByteText Encode(char32_t code) {
  constexpr char kHex[] = "0123456789abcdef";
  switch (code) {
    case U'"':
      return Text("\\\"");
    case U'\\':
      return Text("\\\\");
    case U'\b':
      return Text("\\b");
    case U'\f':
      return Text("\\f");
    case U'\n':
      return Text("\\n");
    case U'\r':
      return Text("\\r");
    case U'\t':
      return Text("\\t");
    default:
      break;
  }
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
    const char escape[] = {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
    return Text({escape, sizeof escape});
  }
  if (code < 0x80) {
    const char ascii[] = {static_cast<char>(code)};
    return Text({ascii, 1});
  }
  if (code < 0x800) {
    const char pair[] = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    return Text({pair, 2});
  }
  const char triple[] = {static_cast<char>(0xE0 | (code >> 12)),
                         static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (code & 0x3F))};
  return Text({triple, 3});
}

constexpr char32_t Windows1252(unsigned byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80u] : byte;
}

// The JSON text of every byte taken as Windows-1252 (for ASCII, the same as UTF-8).
constexpr std::array<TByteText, 256> kByteTexts = [] {
  std::array<TByteText, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte)
    table[byte] = Encode(Windows1252(byte));
  return table;
}();

// The \u escapes of the C1 controls U+0080 to U+009F, for valid UTF-8.
constexpr std::array<TByteText, 32> kC1Escapes = [] {
  std::array<TByteText, 32> table{};
  for (unsigned code = 0; code < table.size(); ++code)
    table[code] = Encode(0x80 + code);
  return table;
}();

// Bytes that stand for themselves in a JSON string of either decoding: printable ASCII but " and \.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> table{};
  for (unsigned byte = 0x20; byte < 0x7F; ++byte)
    table[byte] = byte != '"' && byte != '\\';
  return table;
}();

#if defined(__SSE2__)
__m128i Load16(const char* text) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
}
void Store16(char* out, __m128i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

// One bit for each of the 16 bytes that is plain: printable ASCII but " and \.
std::uint32_t PlainBytes(__m128i bytes) {
  // Adding 0x60 takes the printable bytes 0x20 to 0x7E to the lowest signed values, -128 to -34, and
  // every other byte above them.
  const __m128i printable = _mm_cmpgt_epi8(_mm_set1_epi8(-0x21), _mm_add_epi8(bytes, _mm_set1_epi8(0x60)));
  const __m128i escaped =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(escaped, printable)));
}

// One bit for each of the 16 bytes that is not plain.
std::uint32_t SpecialBytes(__m128i bytes) {
  return PlainBytes(bytes) ^ 0xFFFFu;
}
#endif

char* PutByteText(char* out, const TByteText& text) {
  std::memcpy(out, &text, kByteTextMove);
  return out + text.size;
}

// How many of the first bytes are plain; 16 at a time where the string has them.
std::size_t PlainPrefix(const char* text, std::size_t length) {
  std::size_t plain = 0;
#if defined(__SSE2__)
  for (; plain + 16 <= length; plain += 16)
    if (const std::uint32_t special = SpecialBytes(Load16(text + plain)); special != 0)
      return plain + static_cast<std::size_t>(__builtin_ctz(special));
#endif
  while (plain < length && kPlain[static_cast<unsigned char>(text[plain])])
    ++plain;
  return plain;
}

// Valid UTF-8 as it is, but for the escapes: ASCII by the table, the C1 controls as \u escapes.
char* PutUtf8(char* out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kPlain[byte]) {
      *out++ = text[i++];
      continue;
    }
    if (byte < 0x80) {
      out = PutByteText(out, kByteTexts[byte]);
      ++i;
      continue;
    }
    char32_t code = 0;
    std::size_t size = DecodeUtf8(text + i, length - i, code);
    if (code <= 0x9F) {
      out = PutByteText(out, kC1Escapes[code - 0x80]);
    } else {
      std::memcpy(out, text + i, size);
      out += size;
    }
    i += size;
  }
  return out;
}

// The rest of a string from its first byte of 0x80 or more. The ASCII bytes before it decide nothing:
// the whole is valid UTF-8 exactly when the rest is.
char* PutNonAsciiRest(char* out, const char* text, std::size_t length) {
  if (IsValidUtf8(text, length)) return PutUtf8(out, text, length);
  for (std::size_t i = 0; i < length; ++i)
    out = PutByteText(out, kByteTexts[static_cast<unsigned char>(text[i])]);
  return out;
}

// The rest of a string from its first byte that is not plain. An ASCII byte has the same text in either
// decoding, so up to the first byte of 0x80 or more each is escaped by the table and the plain runs
// between them are copied whole.
char* PutEscapedRest(char* out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) return PutNonAsciiRest(out, text + i, length - i);
    out = PutByteText(out, kByteTexts[byte]);
    ++i;
    const std::size_t plain = PlainPrefix(text + i, length - i);
    std::memcpy(out, text + i, plain);
    out += plain;
    i += plain;
  }
  return out;
}

// Writes the JSON string of the bytes; `out` has room for kMostPerByte per byte, the quotes and
// kStringSlack characters more. Returns the end.
char* PutJsonString(char* out, const char* text, std::size_t length) {
  *out++ = '"';
  const std::size_t plain = PlainPrefix(text, length);
  std::memcpy(out, text, plain);
  out += plain;
  if (plain < length) out = PutEscapedRest(out, text + plain, length - plain);
  *out++ = '"';
  return out;
}

#if defined(__SSE2__)
// One bit for each of the first kReadAhead bytes of a token-list entry that is not plain.
std::uint32_t SpecialWindowBytes(__m128i low, __m128i high) {
  return ~(PlainBytes(low) | (PlainBytes(high) << 16));
}

// An ASCII string of at most kReadAhead bytes, the first kReadAhead bytes of its entry in `low` and
// `high` and the bits of those to escape in `special`: the runs between them are moved from a copy of
// the bytes with fixed-size moves of kReadAhead bytes, which write at most kReadAhead characters past
// the string's text.
char* PutEscapedAscii(char* out, __m128i low, __m128i high, std::size_t length, std::uint32_t special) {
  alignas(16) char copy[2 * kReadAhead] = {};
  Store16(copy, low);
  Store16(copy + 16, high);
  std::size_t done = 0;
  for (; special != 0; special &= special - 1) {
    const auto at = static_cast<std::size_t>(__builtin_ctz(special));
    std::memcpy(out, copy + done, kReadAhead);
    out += at - done;
    out = PutByteText(out, kByteTexts[static_cast<unsigned char>(copy[at])]);
    done = at + 1;
  }
  std::memcpy(out, copy + done, kReadAhead);
  return out + (length - done);
}

// The text of an entry that is longer than kReadAhead or has a byte to escape, after its opening
// quote; `out` already holds the entry's first kReadAhead bytes, of which `plain` are plain before the
// first that is not. Returns the end of the text.
[[gnu::noinline]] char* PutEscapedEntry(char* out, const char* text, std::size_t length, std::size_t plain) {
  if (length <= kReadAhead) {
    const __m128i low = Load16(text);
    const __m128i high = Load16(text + 16);
    const auto inside = static_cast<std::uint32_t>((std::uint64_t{1} << length) - 1);
    const auto nonAscii = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                          (static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16);
    if ((nonAscii & inside) == 0)
      return PutEscapedAscii(out, low, high, length, SpecialWindowBytes(low, high) & inside);
  }
  if (plain == kReadAhead) {
    plain += PlainPrefix(text + plain, length - plain);
    std::memcpy(out, text, plain);
  }
  out += plain;
  if (plain < length) out = PutEscapedRest(out, text + plain, length - plain);
  return out;
}
#endif

// Writes a token-list entry's JSON string and a comma after it: kReadAhead bytes may be read from
// `text` whatever the length, and `out` has the room of PutJsonString. A plain entry of up to kReadAhead
// bytes, the usual one, goes by two 16-byte moves and a test of its bytes' bits.
char* PutJsonEntry(char* out, const char* text, std::size_t length) {
#if defined(__SSE2__)
  const __m128i low = Load16(text);
  const __m128i high = Load16(text + 16);
  *out++ = '"';
  Store16(out, low);
  Store16(out + 16, high);
  // The bit past the window ends the plain run there, so a longer entry never takes the short way.
  const std::uint64_t stops = SpecialWindowBytes(low, high) | (std::uint64_t{1} << kReadAhead);
  const auto plain = static_cast<std::size_t>(__builtin_ctzll(stops));
  if (plain >= length) [[likely]]
    out += length;
  else
    out = PutEscapedEntry(out, text, length, plain);
  std::memcpy(out, "\",", 2);
  return out + 2;
#else
  out = PutJsonString(out, text, length);
  *out++ = ',';
  return out;
#endif
}

std::size_t StringRoom(std::size_t length) {
  return kMostPerByte * length + 2 + kStringSlack;
}

std::size_t TokenCount(const TQuirn& quirn) {
  return static_cast<std::size_t>(std::max<std::int16_t>(quirn.TokenCount(), 0));
}

char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The text of 0 to 99, two characters each, and how many of them a number takes.
struct TSmallNumberText {
  char text[2];
  std::uint8_t size;
};
constexpr std::array<TSmallNumberText, 100> kSmallNumbers = [] {
  std::array<TSmallNumberText, 100> table{};
  for (unsigned number = 0; number < table.size(); ++number) {
    const char tens = static_cast<char>('0' + number / 10), units = static_cast<char>('0' + number % 10);
    table[number] = number < 10 ? TSmallNumberText{{units, ' '}, 1} : TSmallNumberText{{tens, units}, 2};
  }
  return table;
}();

// Writes the number's decimal text into room for kMostNumberCharacters; a percentage below 100, the
// usual one, by a table.
constexpr std::size_t kMostNumberCharacters = 24;
template <typename Number>
char* PutNumber(char* out, Number number) {
  // A negative number taken as unsigned is far above 100.
  if (static_cast<std::make_unsigned_t<Number>>(number) < 100) {
    const TSmallNumberText& text = kSmallNumbers[static_cast<std::size_t>(number)];
    std::memcpy(out, text.text, 2);
    return out + text.size;
  }
  return std::to_chars(out, out + kMostNumberCharacters, number).ptr;
}

// Room for the fixed parts of a JSON line and its three numbers.
constexpr std::size_t kLineFrameRoom = 128;
static_assert(kLineFrameRoom >=
              std::string_view("{,\"line\":,\"tokens\":,\"matches\":,\"percent\":}\n").size() +
                  3 * kMostNumberCharacters);

}  // namespace

// A line of few tokens is bounded by the longest token each may be, without a pass over them; one of
// many by their lengths, to keep the reservation small.
std::size_t JsonTokensRoom(const TStringList& tokens, std::size_t count) {
  constexpr std::size_t kFewTokens = 64;
  std::size_t characters = count * ShortString::MaxLength;
  if (count > kFewTokens) {
    const TStringList::Span* spans = tokens.SpanData();
    const std::size_t listed = std::min(count, tokens.Count());
    characters = 0;
    for (std::size_t i = 0; i < listed; ++i)
      characters += std::min<std::size_t>(spans[i].length, ShortString::MaxLength);
  }
  return kMostPerByte * characters + count * 3 + 2 + kStringSlack;
}

// Every string is followed by a comma, and the last comma becomes the closing bracket.
char* PutJsonTokens(char* out, const TStringList& tokens, std::size_t count) {
  const TStringList::Span* spans = tokens.SpanData();
  const char* chars = tokens.TextData();
  const std::size_t listed = std::min(count, tokens.Count());
  *out++ = '[';
  std::size_t i = 0;
  for (; i < listed; ++i)
    out = PutJsonEntry(out, chars + spans[i].offset,
                       std::min<std::size_t>(spans[i].length, ShortString::MaxLength));
  for (; i < count; ++i) {
    std::memcpy(out, "\"\",", 3);
    out += 3;
  }
  if (count != 0) --out;
  *out++ = ']';
  return out;
}

void AppendDecodedText(std::string& out, std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    out += bytes;
    return;
  }
  for (char byte : bytes) {
    char character[4];
    out.append(character, EncodeUtf8(Windows1252(static_cast<unsigned char>(byte)), character));
  }
}

void AppendJsonString(std::string& out, std::string_view bytes) {
  std::size_t start = out.size();
  out.resize(start + StringRoom(bytes.size()));
  char* end = PutJsonString(out.data() + start, bytes.data(), bytes.size());
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendJsonTokens(std::string& out, const TQuirn& quirn) {
  std::size_t start = out.size();
  const std::size_t count = TokenCount(quirn);
  out.resize(start + JsonTokensRoom(quirn.TokenList(), count));
  char* end = PutJsonTokens(out.data() + start, quirn.TokenList(), count);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendJsonLine(TOutputBuffer& out, const TQuirn& quirn, std::optional<std::uint64_t> matches,
                    std::string_view firstMember) {
  const TStringList& tokens = quirn.TokenList();
  const std::size_t count = TokenCount(quirn);
  char* place = out.Reserve(kLineFrameRoom + firstMember.size() + JsonTokensRoom(tokens, count));
  *place++ = '{';
  if (!firstMember.empty()) place = PutText(PutText(place, firstMember), ",");
  place = PutNumber(PutText(place, "\"line\":"), quirn.LineNumber());
  place = PutJsonTokens(PutText(place, ",\"tokens\":"), tokens, count);
  if (matches) place = PutNumber(PutText(place, ",\"matches\":"), *matches);
  place = PutNumber(PutText(place, ",\"percent\":"), quirn.PercentDone());
  out.Commit(PutText(place, "}\n"));
}

}  // namespace quirn::cli
