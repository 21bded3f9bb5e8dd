// TQuirn::MatchPattern and its helpers: the wildcard language of Pattern, matched in one pass without
// backtracking ("*" looks ahead to the single pattern character after it; classes are read at fixed
// positions).
#include <cstddef>

#include "component/detail/quirn_p.h"
#include "component/quirn.h"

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

// The first five characters of a class text with its spaces removed, and how many it has (up to 5).
struct StrippedClass {
  unsigned char chars[5] = {};
  std::size_t length = 0;
};

StrippedClass StripClass(std::string_view classText) noexcept {
  StrippedClass stripped;
  for (char c : classText) {
    if (c == ' ') continue;
    if (stripped.length == 5) {
      stripped.length = 6;  // "5 or more" is all that matters beyond this point
      break;
    }
    stripped.chars[stripped.length++] = static_cast<unsigned char>(c);
  }
  return stripped;
}

bool CharInClass(unsigned char c, std::string_view classText) noexcept {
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

// The walk over a pattern that holds wildcards. Positions are zero-based here; the token position may
// stand one before the token's start after a "*" that finds its character at once.
bool WalkPattern(std::string_view pattern, std::string_view token) noexcept {
  const auto tokenSize = static_cast<std::ptrdiff_t>(token.size());
  std::size_t p = 0;
  std::ptrdiff_t t = 0;
  for (;;) {
    bool hasChar = t < tokenSize;
    char tc = hasChar ? token[static_cast<std::size_t>(t)] : '\0';
    switch (pattern[p]) {
      case '[': {
        std::size_t close = pattern.find(']', p + 1);
        if (close == std::string_view::npos || !hasChar) return false;
        if (!CharInClass(static_cast<unsigned char>(tc), pattern.substr(p, close - p + 1))) return false;
        p = close;
        break;
      }
      case '*': {
        if (p + 1 == pattern.size()) return true;
        char next = pattern[p + 1];
        std::string_view rest = hasChar ? token.substr(static_cast<std::size_t>(t)) : std::string_view();
        std::size_t found = next == '#' ? static_cast<std::size_t>(FirstDigitPos(rest)) : rest.find(next) + 1;
        if (found == 0) return false;                 // npos + 1 wraps to 0: not found
        t += static_cast<std::ptrdiff_t>(found) - 2;  // one before the found character
        break;
      }
      case '?':
        break;
      case '#':
        if (!hasChar || !IsDigit(tc)) return false;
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
    hasWildcards_ = HasWildcards(Text());
    std::string_view text = Text();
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

  [[nodiscard]] bool Matches(std::string_view token) const noexcept {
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
  [[nodiscard]] bool MatchesConverted(std::string_view token) const noexcept {
    return hasWildcards_ ? WalkPattern(Text(), token) : Text() == token;
  }

  const ShortString* source_ = nullptr;
  ShortString converted_;
  TBrellconvert conversion_ = ccNone;
  bool hasWildcards_ = false;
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
  return CharInClass(static_cast<unsigned char>(Char[0]), ClassText);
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
