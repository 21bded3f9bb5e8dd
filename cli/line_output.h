// The command's plain output lines, built straight from the token list into the output buffer: the same
// text as the component's BuildOutputLine and OutputLine, ended by LF.
#pragma once

#include <cstddef>
#include <string>

#include "platform/slack.h"

namespace quirn {
class TQuirn;
}

namespace quirn::cli {

class TOutputBuffer;

// What every line's elements are framed with, taken from the component once per scan.
struct TLineFrame {
  bool embrace = false;  // the first two OutputEmbraceChars around each token
  char opening = 0;
  char closing = 0;
  std::string separator;
  // The separator's first characters for fixed-size moves, kept here so that no line copies it by length.
  char separatorWord[slack::kSeparatorWord] = {};
};
[[nodiscard]] TLineFrame LineFrameOf(const TQuirn& quirn);

// Appends the current tokens joined as BuildOutputLine joins them, and LF; nothing when there are none.
void AppendTokenLine(TOutputBuffer& out, const TQuirn& quirn, const TLineFrame& frame);

}  // namespace quirn::cli
