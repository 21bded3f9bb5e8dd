// SPDX-License-Identifier: MIT
// CompiledPattern: the pattern's steps made once, with the case conversion folded into byte sets. An
// ASCII pattern's steps are walked on bytes; a token whose non-ASCII byte meets "?" or a class, the only
// step at which bytes and code points can part, and any non-ASCII pattern go to the general walk.
// Its kernels on whole blocks of text are in pattern_kernels.cpp.
#include "component/matcher/compiled_pattern.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "component/tokenizer/block_bytes.h"
#include "platform/utf8.h"

namespace quirn::detail {
namespace {

constexpr unsigned char ConvertByte(unsigned char c, TBrellconvert conversion) noexcept {
  if (conversion == ccUpper && c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (conversion == ccLower && c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  return c;
}

bool IsDigitByte(unsigned char c, std::string_view /*text*/) noexcept {
  return c >= '0' && c <= '9';
}
bool IsAnyByte(unsigned char /*c*/, std::string_view /*text*/) noexcept {
  return true;
}
bool IsTextsByte(unsigned char c, std::string_view text) noexcept {
  return c == static_cast<unsigned char>(text[0]);
}
bool IsInClass(unsigned char c, std::string_view classText) noexcept {
  char character[1] = {static_cast<char>(c)};
  return CharInClassText(std::string_view(character, 1), classText);
}

}  // namespace

void CompiledPattern::Compile(const ShortString& pattern, TBrellconvert conversion) noexcept {
  compiled_ = true;
  ++generation_;
  source_ = pattern;
  conversion_ = conversion;
  for (unsigned byte = 0; byte < 256; ++byte)
    converted_[byte] = ConvertByte(static_cast<unsigned char>(byte), conversion);
  text_ = pattern;
  char* chars = text_.data();
  for (std::size_t i = 0; i < text_.size(); ++i)
    chars[i] = static_cast<char>(converted_[static_cast<unsigned char>(chars[i])]);
  std::string_view text = text_.view();
  characters_ = CharactersOf(text);
  emptyMatches_ = WalkMatches(text, characters_, conversion, {});
  leastLength_ = 0;
  firstBytes_ = ByteSet();
  lastBytes_.AddAll();
  bool literalFirst = !text.empty() && !HasWildcards(text.substr(0, 1));
  for (unsigned byte = 0; byte < 256; ++byte)
    if (!literalFirst || converted_[byte] == static_cast<unsigned char>(text[0])) firstBytes_.Add(byte);
  if (!HasWildcards(text)) {
    shape_ = Shape::Literal;
    leastLength_ = text.size();
  } else if (!IsAscii(text)) {
    shape_ = Shape::General;
  } else {
    shape_ = Shape::Steps;
    CompileSteps();  // may find the Fixed shape
  }
  CompileFirstByteTest();
  CompileMarkRule();
  CompileLiteral();
}

// The longest run of plain characters outside classes: the walk compares each with one character of the
// token, and the characters of a run with consecutive ones. A run is usable when the case conversion
// leaves its characters as they are, so that the token holds it unconverted too; nothing after a "["
// without its "]" counts, since no token matches past it.
void CompiledPattern::CompileLiteral() noexcept {
  std::string_view text = text_.view();
  std::string_view longest, run;
  for (std::size_t p = 0; p < text.size(); ++p) {
    char c = text[p];
    if (c == '[') {
      std::size_t close = text.find(']', p + 1);
      if (close == std::string_view::npos) break;
      p = close;
    }
    if (c == '[' || c == '#' || c == '*' || c == '?') {
      run = {};
      continue;
    }
    run = text.substr(p - run.size(), run.size() + 1);
    if (run.size() > longest.size()) longest = run;
  }
  bool letters = false;
  for (char c : longest)
    letters = letters || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  literal_ = conversion_ != ccNone && letters ? std::string_view() : longest;
  countsSuffix_ = shape_ == Shape::Steps && conversion_ == ccNone && !literal_.empty() &&
                  literal_.size() <= kMostSuffix && text.size() == literal_.size() + 1 && text[0] == '*' &&
                  text.substr(1) == literal_.view();
}

std::size_t CompiledPattern::RangesOf(const ByteSet& set, ByteRanges& ranges) noexcept {
  std::size_t count = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!set.Has(static_cast<unsigned char>(byte))) continue;
    bool opens = byte == 0 || !set.Has(static_cast<unsigned char>(byte - 1));
    if (opens && ++count <= ranges.size()) ranges[count - 1].low = static_cast<unsigned char>(byte);
    if (count <= ranges.size())
      ranges[count - 1].span = static_cast<unsigned char>(byte - ranges[count - 1].low);
  }
  if (count == 1) ranges[1] = ranges[0];
  return count;
}

// The first-byte set as at most two ranges of byte values, when it is one or two, which blocks of 16
// bytes are compared against at once.
void CompiledPattern::CompileFirstByteTest() noexcept {
  const std::size_t ranges = RangesOf(firstBytes_, firstRanges_);
  firstByteTest_ = ranges == 0 || ranges > firstRanges_.size() ? FirstByteTest::Table : FirstByteTest::Ranges;
  if (ranges == 1 && firstRanges_[0].low == 0 && firstRanges_[0].span == 255)
    firstByteTest_ = FirstByteTest::Any;
#if !defined(__SSE2__)
  if (firstByteTest_ == FirstByteTest::Ranges) firstByteTest_ = FirstByteTest::Table;
#endif
}

// The rule for the shapes that the classes of their first four characters at most and the length decide:
// a literal of one to four characters, one to four one-character steps with or without a final "*", and a
// lone "*". Each class must be one or two ranges.
void CompiledPattern::CompileMarkRule() noexcept {
  markRule_ = MarkRule();
  MarkRule& rule = markRule_;
  if (shape_ == Shape::Literal) {
    const std::string_view text = text_.view();
    if (text.empty() || text.size() > MarkRule::kMostClasses) return;
    rule.positions = text.size();
    for (std::size_t p = 0; p < text.size(); ++p) {
      ByteSet members;
      for (unsigned byte = 0; byte < 256; ++byte)
        if (converted_[byte] == static_cast<unsigned char>(text[p])) members.Add(byte);
      if (!AddRuleClass(p, members)) return;
    }
  } else if (shape_ == Shape::Fixed) {
    if (fixedCount_ > MarkRule::kMostPositions) return;
    rule.positions = fixedCount_;
    rule.atLeast = endsInStar_;
    for (std::size_t p = 0; p < fixedCount_; ++p)
      if (!AddStepClass(p, p)) return;
  } else if (shape_ == Shape::Steps && stepCount_ == 1 && steps_[0].kind == StepKind::StarEnd) {
    rule.atLeast = true;
  } else if (shape_ != Shape::Steps || !CompileStarRule()) {
    return;
  }
  rule.usable = true;
}

// One-character steps, one inner "*" among them.
bool CompiledPattern::CompileStarRule() noexcept {
  MarkRule& rule = markRule_;
  std::size_t star = stepCount_;
  for (std::size_t p = 0; p < stepCount_; ++p) {
    const StepKind kind = steps_[p].kind;
    if (kind == StepKind::Star && star == stepCount_)
      star = p;
    else if (kind != StepKind::Char && kind != StepKind::AnyChar)
      return false;
  }
  if (star == stepCount_) return false;
  rule.star = true;
  rule.positions = star;
  rule.suffix = stepCount_ - star - 1;  // at least one: a last "*" is StarEnd
  if (rule.positions > MarkRule::kMostPositions || rule.suffix > MarkRule::kMostPositions) return false;
  for (std::size_t p = 0; p < star; ++p)
    if (!AddStepClass(p, p)) return false;
  // The suffix's steps, and the set of the "*" itself (the character after it, taken as it stands), which
  // the character where the suffix begins is in as well.
  // When both sets are one, their class is taken once.
  const Step& first = steps_[star + 1];
  const bool sameSet = steps_[star].low == first.low && steps_[star].high == first.high;
  for (std::size_t k = 0; k <= rule.suffix; ++k) {
    const std::size_t tested = rule.tested;
    const bool own = k == rule.suffix;
    if (own && sameSet) break;
    if (!AddStepClass(own ? star : star + 1 + k, own ? 0 : k)) return false;
    if (rule.tested == tested) continue;  // a "?"
    rule.inSuffix[tested] = true;
    if (own || (k == 0 && sameSet)) rule.starClass = static_cast<int>(tested);
  }
  return true;
}

// The class of step `step` at `position` of the rule, where it is not "?", which every ASCII byte passes
// and only the length and the walk test.
bool CompiledPattern::AddStepClass(std::size_t step, std::size_t position) noexcept {
  ByteSet members;
  std::size_t count = 0;
  for (unsigned byte = 0; byte < 128; ++byte)
    if (steps_[step].Has(static_cast<unsigned char>(byte))) {
      members.Add(byte);
      ++count;
    }
  const bool anyChar = steps_[step].kind == StepKind::AnyChar;
  markRule_.anyWalksHigh = markRule_.anyWalksHigh || anyChar;
  if (anyChar && count == 128) return true;
  return AddRuleClass(position, members);
}

bool CompiledPattern::AddRuleClass(std::size_t position, const ByteSet& members) noexcept {
  if (markRule_.tested == MarkRule::kMostClasses) return false;
  ByteRanges& ranges = markRule_.classes[markRule_.tested];
  const std::size_t count = RangesOf(members, ranges);
  if (count == 0 || count > ranges.size()) return false;
  markRule_.testedAt[markRule_.tested++] = position;
  return true;
}

// The step's set holds the ASCII bytes that, case-converted, are members.
CompiledPattern::Step CompiledPattern::StepOf(StepKind kind,
                                              bool (*member)(unsigned char byte, std::string_view text),
                                              std::string_view text) const noexcept {
  Step step;
  step.kind = kind;
  int members = 0;
  for (unsigned byte = 0; byte < 128; ++byte) {
    if (!member(converted_[byte], text)) continue;
    (byte < 64 ? step.low : step.high) |= std::uint64_t{1} << (byte & 63);
    step.only = members++ == 0 ? static_cast<int>(byte) : -1;
  }
  return step;
}

void CompiledPattern::CompileSteps() noexcept {
  std::string_view text = text_.view();
  stepCount_ = 0;
  std::size_t characterSteps = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    Step step;
    switch (text[p]) {
      case '[': {
        std::size_t close = text.find(']', p + 1);
        if (close == std::string_view::npos) {
          step.kind = StepKind::Unclosed;
          break;
        }
        step = StepOf(StepKind::AnyChar, IsInClass, text.substr(p, close - p + 1));
        p = close;
        ++characterSteps;
        break;
      }
      case '*':
        if (p + 1 == text.size()) {
          step.kind = StepKind::StarEnd;
          break;
        }
        step = StepOf(StepKind::Star, text[p + 1] == '#' ? IsDigitByte : IsTextsByte, text.substr(p + 1));
        break;
      case '?':
        step = StepOf(StepKind::AnyChar, IsAnyByte, {});
        ++characterSteps;
        break;
      case '#':
        step = StepOf(StepKind::Char, IsDigitByte, {});
        ++characterSteps;
        break;
      default:
        step = StepOf(StepKind::Char, IsTextsByte, text.substr(p));
        ++characterSteps;
        break;
    }
    steps_[stepCount_++] = step;
    if (step.kind == StepKind::Unclosed || step.kind == StepKind::StarEnd) break;
  }
  // Each character step takes a character of its own; a final "*" is reached only with one left.
  endsInStar_ = steps_[stepCount_ - 1].kind == StepKind::StarEnd;
  leastLength_ = characterSteps + (endsInStar_ && stepCount_ > 1 ? 1 : 0);
  fixedCount_ = stepCount_ - (endsInStar_ ? 1 : 0);
  anyCharSteps_ = false;
  bool fixed = fixedCount_ > 0;
  for (std::size_t i = 0; i < fixedCount_; ++i) {
    fixed = fixed && (steps_[i].kind == StepKind::Char || steps_[i].kind == StepKind::AnyChar);
    anyCharSteps_ = anyCharSteps_ || steps_[i].kind == StepKind::AnyChar;
  }
  if (fixed) shape_ = Shape::Fixed;
  // A walk that ends on a literal character or "#" has matched the token's last byte with it.
  const Step& last = steps_[stepCount_ - 1];
  if (last.kind == StepKind::Char) {
    lastBytes_ = ByteSet();
    for (unsigned byte = 0; byte < 128; ++byte)
      if (last.Has(static_cast<unsigned char>(byte))) lastBytes_.Add(byte);
  }
  const Step& first = steps_[0];
  if (first.kind != StepKind::Char && first.kind != StepKind::AnyChar) return;
  firstBytes_ = ByteSet();
  for (unsigned byte = 0; byte < 256; ++byte)
    if (byte >= 0x80 ? first.kind == StepKind::AnyChar : first.Has(static_cast<unsigned char>(byte)))
      firstBytes_.Add(byte);
}

bool CompiledPattern::MatchesLiteral(std::string_view token) const noexcept {
  std::string_view text = text_.view();
  if (token.size() != text.size()) return false;
  if (conversion_ == ccNone) return std::memcmp(token.data(), text.data(), text.size()) == 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (converted_[static_cast<unsigned char>(token[i])] != static_cast<unsigned char>(text[i])) return false;
  return true;
}

// The one-pass walk of the general matcher on the compiled steps, for a non-empty token.
CompiledPattern::Answer CompiledPattern::WalkSteps(std::string_view token) const noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(token.data());
  const std::size_t size = token.size();
  std::size_t p = 0;
  std::size_t t = 0;
  for (;;) {
    const Step& step = steps_[p];
    switch (step.kind) {
      case StepKind::Char:
        if (!step.Has(bytes[t])) return Answer::No;
        break;
      case StepKind::AnyChar:
        if (bytes[t] >= 0x80) return Answer::Walk;
        if (!step.Has(bytes[t])) return Answer::No;
        break;
      case StepKind::Star: {
        if (step.only >= 0) {
          const void* found = std::memchr(bytes + t, step.only, size - t);
          if (found == nullptr) return Answer::No;
          t = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
        } else {
          while (t < size && !step.Has(bytes[t]))
            ++t;
          if (t == size) return Answer::No;
        }
        ++p;  // the next step takes the byte found; neither pattern nor token is done
        continue;
      }
      case StepKind::StarEnd:
        return Answer::Yes;
      case StepKind::Unclosed:
        return Answer::No;
    }
    ++p;
    ++t;
    bool patternDone = p == stepCount_;
    bool tokenDone = t == size;
    if (patternDone || tokenDone) return patternDone && tokenDone ? Answer::Yes : Answer::No;
  }
}

// Fixed steps, on a token no shorter than they are: each byte in its step's set, then the length rule.
// The token's bytes past the steps are more characters whether it is read as UTF-8 or not.
inline CompiledPattern::Answer CompiledPattern::WalkFixed(std::string_view token) const noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(token.data());
  bool lengthFits = endsInStar_ || token.size() == fixedCount_;
  if (!lengthFits && !anyCharSteps_) return Answer::No;
  for (std::size_t i = 0; i < fixedCount_; ++i) {
    if (steps_[i].Has(bytes[i])) continue;
    return bytes[i] >= 0x80 && steps_[i].kind == StepKind::AnyChar ? Answer::Walk : Answer::No;
  }
  return lengthFits ? Answer::Yes : Answer::No;
}

// `run.template operator()<shape>()` for the pattern's shape: the one switch on it, outside the loops
// that each shape's copy runs.
template <typename Run>
decltype(auto) CompiledPattern::ForShape(Run&& run) const {
  switch (shape_) {
    case Shape::Literal:
      return run.template operator()<Shape::Literal>();
    case Shape::Fixed:
      return run.template operator()<Shape::Fixed>();
    case Shape::Steps:
      return run.template operator()<Shape::Steps>();
    case Shape::General:
      break;
  }
  return run.template operator()<Shape::General>();
}

// A non-empty token of at most 255 characters that passed the first-byte and length test, by the walk
// of the shape.
template <CompiledPattern::Shape shape>
[[gnu::always_inline]] inline bool CompiledPattern::MatchesPassedAs(std::string_view token) const noexcept {
  if constexpr (shape == Shape::Literal) return MatchesLiteral(token);
  Answer answer = Answer::Walk;
  if constexpr (shape == Shape::Fixed) answer = WalkFixed(token);
  if constexpr (shape == Shape::Steps) answer = WalkSteps(token);
  return answer == Answer::Walk ? Walk(token) : answer == Answer::Yes;
}

// Inlined into its callers, each made for one shape, so that NextMatch runs through a line's tokens
// without calls or a switch per token.
template <CompiledPattern::Shape shape>
[[gnu::always_inline]] inline bool CompiledPattern::MatchesNonEmpty(std::string_view token) const noexcept {
  return MayMatch(token) && MatchesPassedAs<shape>(token);
}

// A non-empty token that passed the first-byte and length test.
bool CompiledPattern::MatchesPassed(std::string_view token) const noexcept {
  if (token.size() > ShortString::MaxLength)
    return WalkMatches(text_.view(), characters_, conversion_, token);
  return ForShape([&]<Shape shape>() { return MatchesPassedAs<shape>(token); });
}

template <CompiledPattern::Shape shape>
std::size_t CompiledPattern::NextMatchOf(const TStringList& tokens, std::size_t index,
                                         std::size_t count) const noexcept {
  const TStringList::Span* spans = tokens.SpanData();
  const char* chars = tokens.TextData();
  for (; index < count; ++index) {
    std::string_view token(chars + spans[index].offset, spans[index].length);  // never over 255
    if (token.empty() ? emptyMatches_ : MatchesNonEmpty<shape>(token)) break;
  }
  return index;
}

std::size_t CompiledPattern::NextMatch(const TStringList& tokens, std::size_t index,
                                       std::size_t count) const noexcept {
  return ForShape([&]<Shape shape>() { return NextMatchOf<shape>(tokens, index, count); });
}

// The starts of block `block` whose first byte passes: most fail, and none is tested with a branch.
[[gnu::always_inline]] inline std::uint64_t CompiledPattern::FirstByteCandidates(
    const char* line, std::size_t block, std::uint64_t starts) const noexcept {
  const char* chars = line + block * TokenMarks::kBlock;
  switch (firstByteTest_) {
    case FirstByteTest::Any:
      return starts;
    case FirstByteTest::Ranges:
      return starts & InRanges<Isa::Baseline>(chars, firstRanges_);
    case FirstByteTest::Table:
      break;
  }
  std::uint64_t kept = 0;
  for (; starts != 0; starts &= starts - 1) {
    const auto bit = static_cast<unsigned>(std::countr_zero(starts));
    kept |= std::uint64_t{firstBytes_.Has(static_cast<unsigned char>(chars[bit]))} << bit;
  }
  return kept;
}

// The cursor's candidates are taken again when the pattern was compiled since they were found.
template <CompiledPattern::Shape shape>
[[gnu::always_inline]] inline bool CompiledPattern::NextMarkedMatchOf(const char* line,
                                                                      const TokenMarks& marks,
                                                                      MarkCursor& cursor) const noexcept {
  std::size_t block = cursor.block;
  std::uint64_t candidates = cursor.candidates;
  if (cursor.filteredFor != generation_) {
    std::uint64_t unvisited = cursor.nextBit < TokenMarks::kBlock ? ~std::uint64_t{0} << cursor.nextBit : 0;
    candidates = FirstByteCandidates(line, block, marks.starts[block] & unvisited);
  }
  for (;;) {
    while (candidates == 0) {
      if (block + 1 >= marks.blocks) return false;
      ++block;
      candidates = FirstByteCandidates(line, block, marks.starts[block]);
    }
    const auto bit = static_cast<std::size_t>(std::countr_zero(candidates));
    candidates &= candidates - 1;
    const std::size_t begin = block * TokenMarks::kBlock + bit;
    const std::size_t end = marks.TokenEnd(block, bit);
    if (MatchesNonEmpty<shape>({line + begin, std::min(end - begin, ShortString::MaxLength)})) {
      cursor = {block, bit + 1, candidates, generation_};
      return true;
    }
  }
}

bool CompiledPattern::NextMarkedMatch(const char* line, const TokenMarks& marks,
                                      MarkCursor& cursor) const noexcept {
  return ForShape([&]<Shape shape>() { return NextMarkedMatchOf<shape>(line, marks, cursor); });
}

// Each pass of the loop of one shape runs until the pattern is compiled again.
template <CompiledPattern::Shape shape>
CompiledPattern::Visit CompiledPattern::VisitMarkedMatchesOf(const char* line, const TokenMarks& marks,
                                                             MarkCursor& cursor, MatchVisitor visit,
                                                             void* context) const {
  const std::uint64_t generation = generation_;
  while (NextMarkedMatchOf<shape>(line, marks, cursor)) {
    if (!visit(context)) return Visit::Stopped;
    if (generation_ != generation) return Visit::Recompiled;
  }
  return Visit::Done;
}

bool CompiledPattern::VisitMarkedMatches(const char* line, const TokenMarks& marks, MarkCursor& cursor,
                                         MatchVisitor visit, void* context) const {
  for (;;) {
    Visit visited = ForShape(
        [&]<Shape shape>() { return VisitMarkedMatchesOf<shape>(line, marks, cursor, visit, context); });
    if (visited != Visit::Recompiled) return visited == Visit::Done;
  }
}

namespace {

// The last start at or before `at`, or `at` + 1 when there is none: a token holds character `at` only
// if it begins there.
[[gnu::always_inline]] inline std::size_t LastStartAtOrBefore(const TokenMarks& marks,
                                                              std::size_t at) noexcept {
  std::size_t block = at / TokenMarks::kBlock;
  std::uint64_t starts =
      marks.starts[block] & (~std::uint64_t{0} >> (TokenMarks::kBlock - 1 - at % TokenMarks::kBlock));
  while (starts == 0) {
    if (block == 0) return at + 1;
    starts = marks.starts[--block];
  }
  return block * TokenMarks::kBlock + TokenMarks::kBlock - 1 -
         static_cast<std::size_t>(std::countl_zero(starts));
}

}  // namespace

// How many of the tokens that start at `starts`, bits of block `block`, match, one by one.
template <CompiledPattern::Shape shape>
[[gnu::always_inline]] inline std::size_t CompiledPattern::CountStartsOf(
    const char* line, const TokenMarks& marks, std::size_t block, std::uint64_t starts) const noexcept {
  std::size_t count = 0;
  for (; starts != 0; starts &= starts - 1) {
    const auto bit = static_cast<std::size_t>(std::countr_zero(starts));
    const std::size_t begin = block * TokenMarks::kBlock + bit;
    const std::size_t length = std::min(marks.TokenEnd(block, bit) - begin, ShortString::MaxLength);
    count += MatchesNonEmpty<shape>({line + begin, length}) ? 1U : 0U;
  }
  return count;
}

// The rule's count, and the tests of the starts that it leaves to them.
std::size_t CompiledPattern::CountByRule(RuleCounter counter, const char* line,
                                         const TokenMarks& marks) const noexcept {
  RuleWalks walks;
  std::size_t count = counter(markRule_, line, marks, walks);
  if (!markRule_.anyWalksHigh && !markRule_.star) return count;
  for (std::size_t block = 0; block < marks.blocks; ++block) {
    if (walks[block] == 0) continue;
    count += ForShape([&]<Shape shape>() { return CountStartsOf<shape>(line, marks, block, walks[block]); });
  }
  return count;
}

// Without a literal, the candidates of each word, as NextMarkedMatchOf takes them. With one, the tokens
// that hold its occurrences, in turn: a token is tested once, and only when an occurrence lies within its
// first 255 characters; where a token's first occurrence does not, no later one does.
template <CompiledPattern::Shape shape>
std::size_t CompiledPattern::CountMarkedMatchesOf(const MarkedCounters& counters, const char* line,
                                                  const TokenMarks& marks) const noexcept {
  std::size_t count = 0;
  if (countsSuffix_ && counters.suffix(line, marks, literal_.view(), count)) return count;
  if (literal_.empty()) {
    for (std::size_t block = 0; block < marks.blocks; ++block)
      count +=
          CountStartsOf<shape>(line, marks, block, FirstByteCandidates(line, block, marks.starts[block]));
    return count;
  }
  std::size_t tested = marks.length;  // the start of the token tested last
  auto test = [&](std::size_t found) {
    const std::size_t begin = LastStartAtOrBefore(marks, found);
    if (begin > found || begin == tested) return;
    tested = begin;
    const std::size_t block = begin / TokenMarks::kBlock;
    const std::size_t end = marks.TokenEnd(block, begin % TokenMarks::kBlock);
    const std::size_t length = std::min(end - begin, ShortString::MaxLength);
    if (found + literal_.size() > begin + length) return;
    count += MatchesNonEmpty<shape>({line + begin, length}) ? 1U : 0U;
  };
  LiteralMarks places;
  counters.literal(line, marks.blocks, marks.length, literal_.view(), places);
  // The blocks that hold places, a bit each, so that the many without are passed over with no branch.
  constexpr std::size_t kWordBits = 64;
  std::array<std::uint64_t, (TokenMarks::kMaxBlocks + kWordBits - 1) / kWordBits> held{};
  for (std::size_t block = 0; block < marks.blocks; ++block)
    held[block / kWordBits] |= std::uint64_t{places[block] != 0} << (block % kWordBits);
  for (std::size_t word = 0; word < held.size(); ++word) {
    for (std::uint64_t blocks = held[word]; blocks != 0; blocks &= blocks - 1) {
      const std::size_t block = word * kWordBits + static_cast<std::size_t>(std::countr_zero(blocks));
      for (std::uint64_t left = places[block]; left != 0; left &= left - 1)
        test(block * TokenMarks::kBlock + static_cast<std::size_t>(std::countr_zero(left)));
    }
  }
  return count;
}

std::size_t CompiledPattern::CountMarkedMatches(const char* line, const TokenMarks& marks) const noexcept {
  static const MarkedCounters counters = MarkedCountersFor(ChosenIsa());
  return CountMarkedMatchesWith(counters, line, marks);
}

std::size_t CompiledPattern::CountMarkedMatchesOn(Isa isa, const char* line,
                                                  const TokenMarks& marks) const noexcept {
  return CountMarkedMatchesWith(MarkedCountersFor(isa), line, marks);
}

CompiledPattern::MarkedCounters CompiledPattern::MarkedCountersFor(Isa isa) noexcept {
  return {SelectRuleCounter(isa), SelectLiteralMarker(isa), SelectSuffixCounter(isa)};
}

std::size_t CompiledPattern::CountMarkedMatchesWith(const MarkedCounters& counters, const char* line,
                                                    const TokenMarks& marks) const noexcept {
  // "*" and a short literal has a counter of its own, which compares the literal at once.
  if (markRule_.usable && !countsSuffix_) return CountByRule(counters.rule, line, marks);
  return ForShape([&]<Shape shape>() { return CountMarkedMatchesOf<shape>(counters, line, marks); });
}

}  // namespace quirn::detail
