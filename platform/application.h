// SPDX-License-Identifier: MIT
// Application: the process's message pump, installed by a GUI; without one, pumping does nothing.
#pragma once

#include <string>

namespace quirn {

// What a GUI toolkit provides so that a run can keep its windows alive.
class TMessagePump {
 public:
  virtual ~TMessagePump() = default;
  // Dispatches every pending message and returns as soon as none is left; never blocks.
  virtual void ProcessMessages() = 0;
  // Blocks until at least one message arrives, then dispatches what is pending.
  virtual void WaitAndProcessMessages() = 0;
};

class TApplication {
 public:
  // Cheap without a pump: runs stay fast when no GUI is present.
  void ProcessMessages() {
    if (pump_ != nullptr) pump_->ProcessMessages();
  }
  void WaitAndProcessMessages() {
    if (pump_ != nullptr) pump_->WaitAndProcessMessages();
  }
  // The pump stays owned by the caller; pass nullptr to remove it.
  void InstallPump(TMessagePump* pump) noexcept { pump_ = pump; }
  [[nodiscard]] TMessagePump* Pump() const noexcept { return pump_; }
  // Full file name of the running program.
  [[nodiscard]] std::string ExeName() const;

 private:
  TMessagePump* pump_ = nullptr;
};

extern TApplication Application;

}  // namespace quirn
