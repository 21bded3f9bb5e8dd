// TQtMessagePump: the component's message pump on Qt's event loop.
#pragma once

#include "platform/application.h"

namespace quirn {

class TQtMessagePump final : public TMessagePump {
 public:
  // Dispatches every pending event, user input included, and returns; never blocks.
  void ProcessMessages() override;
  // Brings the visualiser's controls up to date, then sleeps until an event arrives and dispatches what
  // is pending. A waiting run costs no CPU.
  void WaitAndProcessMessages() override;
};

}  // namespace quirn
