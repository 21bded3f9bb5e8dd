// TQuirn::MatchPattern and its helpers: the wildcard language of Pattern, matched in one pass without
// backtracking ("*" looks ahead to the single pattern character after it; classes are read at fixed
// positions). Characters are bytes, or code points when pattern and token are both valid UTF-8.
#include <cstddef>
#include <string_view>

#include "component/detail/quirn_p.h"
#include "component/quirn.h"
#include "platform/utf8.h"

namespace quirn {
namespace {

constexpr char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Only the 26 ASCII letters change; accented letters are left alone.
void ConvertAscii(ShortString& text, TBrellconvert conversion) noexcept {
  char* chars = text.data();
  for (std::size_t i = 0; i < text.size(); ++i)
    chars[i] = conversion == ccUpper ? AsciiUpper(chars[i]) : AsciiLower(chars[i]);
}

// A pattern or token as code points, when it is valid UTF-8; short strings hold at most 255 of them.
class CodePoints {
 public:
  // False, and nothing kept, when the text is no valid UTF-8.
  bool Decode(std::string_view text) noexcept {
    size_ = 0;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t length = DecodeUtf8(text.data() + i, text.size() - i, codes_[size_]);
      if (length == 0) return false;
      i += length;
      ++size_;
    }
    return true;
  }
  [[nodiscard]] std::u32string_view view() const noexcept { return {codes_, size_}; }

 private:
  char32_t codes_[ShortString::MaxLength];
  std::size_t size_ = 0;
};

// A character of a pattern or token as the matcher compares it: bytes compare as unsigned 8-bit codes.
constexpr char32_t CodeOf(char c) noexcept {
  return static_cast<unsigned char>(c);
}
constexpr char32_t CodeOf(char32_t c) noexcept {
  return c;
}

// The first five characters of a class text with its spaces removed, and how many it has (up to 5).
struct StrippedClass {
  char32_t chars[5] = {};
  std::size_t length = 0;
};

template <typename Char>
StrippedClass StripClass(std::basic_string_view<Char> classText) noexcept {
  StrippedClass stripped;
  for (Char c : classText) {
    if (c == ' ') continue;
    if (stripped.length == 5) {
      stripped.length = 6;  // "5 or more" is all that matters beyond this point
      break;
    }
    stripped.chars[stripped.length++] = CodeOf(c);
  }
  return stripped;
}

template <typename Char>
bool CharInClass(char32_t c, std::basic_string_view<Char> classText) noexcept {
  StrippedClass stripped = StripClass(classText);
  if (stripped.length == 0) return false;
  bool negated = stripped.length >= 2 && stripped.chars[1] == '!';
  std::size_t first = negated ? 2 : 1;  // zero-based: the second character, or the third when negated
  bool inClass;
  if (stripped.length < 5)
    inClass = first < stripped.length && c == stripped.chars[first];
  else
    inClass = stripped.chars[first] <= c && c <= stripped.chars[first + 2];
  return inClass != negated;
}

template <typename Char>
std::size_t FirstDigitIn(std::basic_string_view<Char> text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') return i + 1;
  return 0;
}

// Notes that a walk on bytes stopped at a byte of 0x80 or more; its answer then does not count.
bool StopAtHighByte(bool* metHighByte) noexcept {
  *metHighByte = true;
  return false;
}

// The walk over a pattern that holds wildcards, on bytes (Char is char) or on the code points of UTF-8
// text (char32_t). Positions are zero-based here; the token position may stand one before the token's
// start after a "*" that finds its character at once. Given `metHighByte`, a walk on bytes stops where
// "?" or a class would take a byte of 0x80 or more, and says so there: for an ASCII pattern that is the
// only step at which bytes and code points can part.
template <typename Char>
bool WalkPattern(std::basic_string_view<Char> pattern, std::basic_string_view<Char> token,
                 bool* metHighByte = nullptr) noexcept {
  using View = std::basic_string_view<Char>;
  const auto tokenSize = static_cast<std::ptrdiff_t>(token.size());
  std::size_t p = 0;
  std::ptrdiff_t t = 0;
  for (;;) {
    bool hasChar = t < tokenSize;
    Char tc = hasChar ? token[static_cast<std::size_t>(t)] : Char{};
    switch (pattern[p]) {
      case '[': {
        std::size_t close = pattern.find(']', p + 1);
        if (close == View::npos || !hasChar) return false;
        if (metHighByte != nullptr && CodeOf(tc) >= 0x80) return StopAtHighByte(metHighByte);
        if (!CharInClass(CodeOf(tc), pattern.substr(p, close - p + 1))) return false;
        p = close;
        break;
      }
      case '*': {
        if (p + 1 == pattern.size()) return true;
        Char next = pattern[p + 1];
        View rest = hasChar ? token.substr(static_cast<std::size_t>(t)) : View();
        std::size_t found = next == '#' ? FirstDigitIn(rest) : rest.find(next) + 1;
        if (found == 0) return false;                 // npos + 1 wraps to 0: not found
        t += static_cast<std::ptrdiff_t>(found) - 2;  // one before the found character
        break;
      }
      case '?':
        if (metHighByte != nullptr && hasChar && CodeOf(tc) >= 0x80) return StopAtHighByte(metHighByte);
        break;
      case '#':
        if (!hasChar || !(tc >= '0' && tc <= '9')) return false;
        break;
      default:
        if (!hasChar || tc != pattern[p]) return false;
        break;
    }
    ++p;
    ++t;
    bool patternDone = p >= pattern.size();
    bool tokenDone = t >= tokenSize;
    if (patternDone || tokenDone) return patternDone && tokenDone;
  }
}

// Pattern with the case conversion applied and its wildcard test made: what every token of a line is
// matched against. It refers to Pattern, so it must be prepared again after anything may change it.
class PreparedPattern {
 public:
  PreparedPattern(const ShortString& pattern, TBrellconvert conversion) { Prepare(pattern, conversion); }
  PreparedPattern(const PreparedPattern&) = delete;
  PreparedPattern& operator=(const PreparedPattern&) = delete;

  // Inlined, so that a single match (MatchPattern) prepares the pattern as part of its own steps.
  [[gnu::always_inline]] void Prepare(const ShortString& pattern, TBrellconvert conversion) noexcept {
    source_ = &pattern;
    conversion_ = conversion;
    if (conversion_ != ccNone) {
      converted_ = pattern;
      ConvertAscii(converted_, conversion_);
    }
    std::string_view text = Text();
    hasWildcards_ = HasWildcards(text);
    characters_ = Characters::NotYet;
    bool literalFirst = !text.empty() && !HasWildcards(text.substr(0, 1));
    firstLiteral_ = literalFirst ? static_cast<unsigned char>(text[0]) : -1;
  }

  // The first token from `index` on that may match, judged by its first character alone; `count` when none.
  [[nodiscard]] std::size_t FirstCandidate(const TStringList& tokens, std::size_t index,
                                           std::size_t count) const noexcept {
    if (firstLiteral_ < 0) return index;
    const TStringList::Span* spans = tokens.SpanData();
    const char* chars = tokens.TextData();
    while (index < count &&
           (spans[index].length == 0 || Converted(chars[spans[index].offset]) != firstLiteral_))
      ++index;
    return index;
  }

  [[nodiscard]] bool Matches(std::string_view token) noexcept {
    // A pattern that starts with a literal character fails at once on a token that does not start with
    // it (with or without wildcards): most tokens of a line end here.
    if (firstLiteral_ >= 0 && (token.empty() || Converted(token[0]) != firstLiteral_)) return false;
    if (conversion_ == ccNone) return MatchesConverted(token);
    ShortString converted = token;
    ConvertAscii(converted, conversion_);
    return MatchesConverted(converted);
  }

 private:
  [[nodiscard]] std::string_view Text() const noexcept {
    return conversion_ == ccNone ? source_->view() : converted_.view();
  }
  [[nodiscard]] int Converted(char c) const noexcept {
    if (conversion_ == ccUpper) c = AsciiUpper(c);
    if (conversion_ == ccLower) c = AsciiLower(c);
    return static_cast<unsigned char>(c);
  }
  [[nodiscard]] bool MatchesConverted(std::string_view token) noexcept {
    if (!hasWildcards_) return Text() == token;  // equal bytes are equal characters
    if (characters_ == Characters::NotYet) characters_ = CharactersOfPattern();
    bool matched = false;
    if (characters_ == Characters::AsciiOne) {
      bool metHighByte = false;
      matched = WalkPattern(Text(), token, &metHighByte);
      if (!metHighByte) return matched;
    }
    if (characters_ != Characters::Bytes && WalkCodePoints(token, matched)) return matched;
    return WalkPattern(Text(), token);
  }

  // What the pattern's characters may be; worked out when the first token reaches the walk, so that a
  // pattern that fails on first characters alone costs nothing more.
  enum class Characters : std::uint8_t {
    NotYet,
    Bytes,     // not UTF-8; or ASCII without "?" and classes, which walks UTF-8 alike either way
    AsciiOne,  // ASCII with "?" or a class: code points once such a step meets a non-ASCII byte
    Utf8,      // holds a non-ASCII byte: code points when pattern and token are both UTF-8
  };
  Characters CharactersOfPattern() const noexcept {
    std::string_view text = Text();
    if (!IsAscii(text)) return Characters::Utf8;
    for (char c : text)  // a plain loop: find_first_of costs a library call per character
      if (c == '?' || c == '[') return Characters::AsciiOne;
    return Characters::Bytes;
  }
  // Walks pattern and token on code points when both are UTF-8; false when one is not. Apart from the
  // walk on bytes, which ASCII text takes as before; the pattern, mostly short, is decoded each time.
  [[gnu::noinline]] bool WalkCodePoints(std::string_view token, bool& matched) noexcept {
    CodePoints patternCodes, tokenCodes;
    if (!patternCodes.Decode(Text())) {
      characters_ = Characters::Bytes;
      return false;
    }
    if (!tokenCodes.Decode(token)) return false;
    matched = WalkPattern(patternCodes.view(), tokenCodes.view());
    return true;
  }

  const ShortString* source_ = nullptr;
  ShortString converted_;
  TBrellconvert conversion_ = ccNone;
  bool hasWildcards_ = false;
  Characters characters_ = Characters::NotYet;
  int firstLiteral_ = -1;  // the pattern's first character when it is no wildcard
};

}  // namespace

bool HasWildcards(std::string_view text) noexcept {
  for (char c : text)
    if (c == '#' || c == '*' || c == '?' || c == '[') return true;
  return false;
}

std::int16_t FirstDigitPos(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (IsDigit(text[i])) return static_cast<std::int16_t>(i + 1);
  return 0;
}

bool TQuirn::MatchCharClass(const ShortString& Char, const ShortString& ClassText) noexcept {
  if (Char.empty()) return false;
  // A character and class that are both UTF-8, not both ASCII, compare by code point, as in MatchPattern.
  CodePoints character, classCodes;
  if (!(IsAscii(Char) && IsAscii(ClassText)) && character.Decode(Char) && classCodes.Decode(ClassText))
    return CharInClass(character.view()[0], classCodes.view());
  return CharInClass(CodeOf(Char[0]), ClassText.view());
}

bool TQuirn::MatchPattern(ShortString Token) {
  return MatchText(Token);
}

bool TQuirn::MatchText(std::string_view token) {
  ShowMatching();
  return PreparedPattern(Pattern, ConvertCase).Matches(token);
}

void TQuirn::MatchTokens() {
  PreparedPattern pattern(Pattern, ConvertCase);
  // The count is read on every pass: an OnPatternMatched handler may tokenize another line.
  for (std::int16_t i = 0; i < tokenCount_; ++i) {
    // With no window to show each test, the tokens that cannot match are passed over in a tight loop.
    if (ShownWindow() == nullptr) {
      auto count = static_cast<std::size_t>(tokenCount_);
      i = static_cast<std::int16_t>(pattern.FirstCandidate(Tokens(), static_cast<std::size_t>(i), count));
      if (i == tokenCount_) break;
    }
    ShowMatching();
    if (!pattern.Matches(Tokens().Get(static_cast<std::size_t>(i))) || !OnPatternMatched) continue;
    OnPatternMatched();
    pattern.Prepare(Pattern, ConvertCase);  // the handler may have changed Pattern or ConvertCase
  }
}

void TQuirn::ShowMatching() {
  if (TVisualsWindow* window = ShownWindow()) window->SetText(TVisualsText::mainpanel, "Matching Pattern...");
}

}  // namespace quirn
