// Joining a line's tokens into its output line straight from the line's text, for lines whose tokens
// are runs between separators, quoted or not, that never touch: nothing embraced, a separator of at most
// one character, and no token long enough to be cut.
#pragma once

#include <cstddef>

#include "component/tokenizer/tokenizer.h"
#include "platform/processor.h"
#include "platform/short_string.h"

namespace quirn::detail {

// The longest line a joiner takes: no token of it can pass the 255 characters of an output element.
inline constexpr std::size_t kLongestJoinedLine = ShortString::MaxLength;
// A joiner writes whole blocks: `out` needs room for this many characters past the line's length.
inline constexpr std::size_t kJoinPast = 64;

// A Joiner (tokenizer.h) writes the tokens of line[0, length), 1 to kLongestJoinedLine characters,
// joined by `separator` (none when `separated` is false) at `out`, and returns the end (`out` itself
// when the line has no tokens); or returns null, having written anything, when the line's quote characters
// make tokens that only the splitter knows: a quote character that is also a separator, a quoted run
// that touches a token before or after it, or a run still open at the line's end. The line must start
// outside a quoted run. `readable` is as for Tokenize.

// The joiner for the classes, which must have been built, on a processor with `isa`.
Joiner SelectJoiner(const CharClasses& classes, Isa isa) noexcept;

// The last output line a window joiner wrote: `length` characters from `start`, both counted from its
// `out`; `length` 0 when no line of the window has tokens.
struct JoinedWindow {
  std::size_t start = 0;
  std::size_t length = 0;
};

// The farthest apart that a window joiner takes the first characters of two line ends (the window's start
// counts as one just before it): so no line passes kLongestJoinedLine, and a line of that length is taken
// after a line end of one character only.
inline constexpr std::size_t kLineEndsApart = kLongestJoinedLine + 1;

// A WindowJoiner (tokenizer.h) writes the output lines of the whole lines in [begin, end) of a window of a
// line reader's block at `out`, each as a joiner writes it and ended by CR LF (`crLf`) or LF, and returns
// the end; `chunks` starts a 64-character word of the block, whose stop bits `ends` are, begin lies in the
// first word, and the window holds no NUL and starts outside a quoted run. It returns null, having written
// anything, where a joiner would refuse a line, where two line ends lie more than kLineEndsApart apart, where
// a line ends inside a quoted run, and, for CR LF, where a line ends in a lone CR or LF. `out` needs room for
// end - begin + kJoinPast characters.
WindowJoiner SelectWindowJoiner(const CharClasses& classes, Isa isa) noexcept;

}  // namespace quirn::detail
