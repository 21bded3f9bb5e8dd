// SPDX-License-Identifier: MIT
// Slack: every place where a hot loop reads or writes past the data it works on, with the reason and
// the room that makes it safe. The buffers that give the room check it against these rules.
#pragma once

#include <cstddef>

namespace quirn::slack {

// A line buffer keeps this many characters of a line and one more for its NUL (LineText, the reader's
// line buffer, the pending line).
inline constexpr std::size_t kLineChars = 8192;
inline constexpr std::size_t kLineBufferSize = kLineChars + 1;

// Short-line move: a line shorter than this is moved in one copy of exactly this size, with no length-
// dependent call. The copy reads past the line in its source and writes past it in its destination, so
// every line buffer and the line reader's blocks have this many characters from any line's start: a line
// buffer by its size, a block by this many zeroed characters after its text.
inline constexpr std::size_t kShortLineMove = 128;
static_assert(kShortLineMove <= kLineBufferSize);

// Stop look-ahead: the line reader looks for the next line end in the two words of stop bits after the
// current one without checking where the block's words end, so its stop words end in this many zero words.
inline constexpr std::size_t kStopWordsAfter = 2;

// Tokenizer blocks: the tokenizer classifies a line in blocks of this many characters, one bit of a 64-bit
// mask each. It reads whole blocks up to the end of the line's buffer (never past it), and copies the line
// into the token list in whole blocks, which takes room for one block past the line.
inline constexpr std::size_t kTokenizerBlock = 64;
inline constexpr std::size_t kLineCopyPast = kTokenizerBlock;

// Entry read: at least this many characters from the start of every token-list entry may be read, whatever
// its length (those past its end are unspecified), so that a short token is moved in one fixed-size copy.
inline constexpr std::size_t kEntryRead = 32;

// Element write: an output element of a token of at most kEntryRead characters is written with fixed-size
// moves: the opening character, kEntryRead characters of token, the closing one, and the separator as a
// word of kSeparatorWord characters. That reaches past the element's end but stays within the 255
// characters that the output line keeps for each element.
inline constexpr std::size_t kSeparatorWord = 16;
inline constexpr std::size_t kElementRoom = 255;
static_assert(1 + kEntryRead + 1 + kSeparatorWord <= kElementRoom);

}  // namespace quirn::slack
