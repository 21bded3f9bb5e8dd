// SPDX-License-Identifier: MIT
// TQtMessagePump: the component's message pump on Qt's event loop.
#pragma once

#include <cstdint>

#include "platform/application.h"

namespace quirn {

class TQtMessagePump final : public TMessagePump {
 public:
  // Dispatches every pending event, user input included, and returns; never blocks. While no visualiser
  // window is shown, a call that comes within a few milliseconds of the last pass returns at once: a run
  // with Visuals clear pumps before every line, and one pass costs a system call, which would be most of
  // the time of such a run. A few milliseconds is far below what a person notices.
  void ProcessMessages() override;
  // Brings the visualiser's controls up to date, then sleeps until an event arrives and dispatches what
  // is pending. A waiting run costs no CPU.
  void WaitAndProcessMessages() override;

 private:
  void PassDone() noexcept;

  std::int64_t lastPass_ = 0;  // coarse monotonic clock, nanoseconds
};

}  // namespace quirn
