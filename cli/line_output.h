// The command's plain output lines: the component's OutputLine of each line, ended by LF.
#pragma once

namespace quirn {
class TQuirn;
}

namespace quirn::cli {

class TOutputBuffer;

// Appends the current tokens joined by BuildOutputLine, and LF; nothing when there are none.
void AppendTokenLine(TOutputBuffer& out, TQuirn& quirn);

}  // namespace quirn::cli
