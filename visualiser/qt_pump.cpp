// SPDX-License-Identifier: MIT
// TQtMessagePump: processEvents, blocking or not, and paced while no window is shown.
#include "visualiser/qt_pump.h"

#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "component/run_control.h"
#include "component/visuals_window.h"

namespace quirn {
namespace {

// The coarse clock is read without a system call and far faster than the fine one; its steps of one
// scheduler tick (1 to 4 ms) are what the pacing needs.
std::int64_t CoarseNow() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr std::int64_t kPaceWithoutWindow = 2'000'000;  // 2 ms

}  // namespace

void TQtMessagePump::PassDone() noexcept {
  lastPass_ = CoarseNow();
}

void TQtMessagePump::ProcessMessages() {
  bool windowShown = VisualsForm != nullptr && VisualsForm->IsShown();
  if (!windowShown && CoarseNow() - lastPass_ < kPaceWithoutWindow) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  PassDone();
}

void TQtMessagePump::WaitAndProcessMessages() {
  // What the user now looks at while the run waits must be the run's latest state.
  if (VisualsForm != nullptr) VisualsForm->ShowPending();
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  PassDone();
}

}  // namespace quirn
