// SPDX-License-Identifier: MIT
// Speed of runs in a Qt program: a free run with the visualiser shown (offscreen), the same run with
// Visuals clear with and without the Qt pump installed, and the CPU time of a step wait and of the
// end-of-run wait. One measurement per call, printed as one line; visuals_bench.sh alternates the modes.
//   quirn_visuals_bench shown|pumped|idle-pump|headless FILE
//   quirn_visuals_bench waits FILE
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "component/quirn.h"
#include "component/run_control.h"
#include "platform/application.h"
#include "visualiser/brell_visuals.h"
#include "visualiser/qt_visuals.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts the paints of one control: how often the screen shows a new state.
class TPaintCounter final : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

QWidget* ShownForm() {
  auto* window = dynamic_cast<quirn::TBrellVisuals*>(quirn::VisualsForm);
  return window != nullptr ? window->Form() : nullptr;
}

void SetUpScan(quirn::TQuirn& quirn, const char* file) {
  quirn.Filename = file;
  quirn.Action = 1;
  quirn.FS = " ,";
  quirn.MatchQuotes = true;
}

// A pump that dispatches nothing: what the component's pump points cost by themselves.
class TIdlePump final : public quirn::TMessagePump {
 public:
  void ProcessMessages() override {}
  void WaitAndProcessMessages() override {}
};

// A free run; with the window shown it also reports paints per second and the longest gap between the
// ticks of a 10 ms timer, which is how long a click could have waited.
int FreeRun(const char* mode, const char* file) {
  bool shown = std::strcmp(mode, "shown") == 0;
  TIdlePump idle;
  if (std::strcmp(mode, "idle-pump") == 0)
    quirn::Application.InstallPump(&idle);
  else if (std::strcmp(mode, "headless") != 0)
    quirn::InstallQtVisuals();
  quirn::TQuirn quirn;
  SetUpScan(quirn, file);
  quirn.SetVisuals(shown);
  long lines = 0;
  TPaintCounter counter;
  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longestGap = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    qint64 now = clock.elapsed();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });
  quirn.OnBegin = [&] {
    if (QWidget* form = ShownForm())
      form->findChild<QWidget*>(QStringLiteral("linepanel"))->installEventFilter(&counter);
    lastTick = clock.elapsed();
    ticker.start();
  };
  quirn.OnScan = [&] { ++lines; };
  clock.start();
  quirn.Execute();
  double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("%s lines=%ld seconds=%.3f lines/s=%.0f", mode, lines, seconds,
              static_cast<double>(lines) / seconds);
  if (shown)
    std::printf(" paints/s=%.1f longest-gap-ms=%lld", counter.paints / seconds,
                static_cast<long long>(longestGap));
  std::printf("\n");
  return 0;
}

// Five seconds in a step wait, then five in the end-of-run wait, each measured in CPU time.
int Waits(const char* file) {
  quirn::InstallQtVisuals();
  quirn::TQuirn quirn;
  SetUpScan(quirn, file);
  quirn.EndLine = 1;
  quirn.SetVisuals(true);
  quirn.SetKeepVisuals(true);
  quirn.SetStepMode(true);
  double stepCpu = 0;
  double endCpu = 0;
  auto measure = [](double& result, const char* button) {
    double start = CpuSeconds();
    QTimer::singleShot(5000, [&result, start, button] {
      result = CpuSeconds() - start;
      ShownForm()->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
    });
  };
  quirn.OnScan = [&] { measure(stepCpu, "btnResume"); };
  quirn.OnEnd = [&] { measure(endCpu, "btnclose"); };
  quirn.Execute();
  std::printf("waits step-wait-cpu-ms=%.1f end-wait-cpu-ms=%.1f (over 5 s each)\n", stepCpu * 1000,
              endCpu * 1000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s shown|pumped|idle-pump|headless|waits FILE\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "waits") == 0) return Waits(argv[2]);
  return FreeRun(argv[1], argv[2]);
}
