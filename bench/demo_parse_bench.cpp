// SPDX-License-Identifier: MIT
// The demo's Parse click on a sample file without the visualiser, side by side with a headless scan of
// the same file by a TQuirn set up as the click sets Quirn1 up (the box at the end is answered at once);
// and the file list reading a directory of 10,000 files.
// Usage: quirn_demo_parse_bench SAMPLE [benchmark options]; bench/make_sample.py writes samples.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/text_rate.h"
#include "component/quirn.h"
#include "demo/unit1.h"
#include "visualiser/qt_visuals.h"
#include "widgets/file_list.h"

namespace {

QString SamplePath;

// Accepts every message box as soon as it shows, so a run's box costs one pass of its event loop.
class TBoxAcceptor : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched))
        QMetaObject::invokeMethod(box, &QMessageBox::accept, Qt::QueuedConnection);
    return false;
  }
};

// The offscreen platform warns at every box that it cannot pass size hints on; that says nothing here.
QtMessageHandler StandardMessageHandler = nullptr;
void DropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!message.contains(QStringLiteral("propagateSizeHints"))) StandardMessageHandler(type, context, message);
}

std::size_t SampleBytes() {
  return static_cast<std::size_t>(QFileInfo(SamplePath).size());
}

void HeadlessScan(benchmark::State& state) {
  quirn::TQuirn quirn;
  quirn.QuoteChars = "\"";
  quirn.MatchQuotes = true;
  quirn.Filename = QFile::encodeName(SamplePath).toStdString();
  quirn.FS = " ,";
  quirn.Action = 1;
  std::int32_t total = 0;
  quirn.OnBegin = [&] { total = 0; };
  quirn.OnScan = [&] { total += quirn.TokenCount(); };
  for (auto _ : state)
    quirn.Execute();
  quirn::bench::ReportTextRate(state, SampleBytes());
  state.counters["tokens"] = total;
}

// Opens the sample's directory and selects the sample in the form's file list, as a user would; false
// (the benchmark skipped) when it does not show there.
bool SelectSample(quirn::TForm1& form, benchmark::State& state) {
  const QFileInfo sample(SamplePath);
  auto* files = form.findChild<quirn::TFileListBox*>(QStringLiteral("FileListBox1"));
  files->SetMask(QStringLiteral("*.*"));
  for (int row = 0; row < files->count(); ++row)
    if (files->item(row)->text() == sample.fileName()) files->setCurrentRow(row);
  if (files->SelectedName() == sample.fileName()) return true;
  state.SkipWithError("the sample does not show in the file list");
  return false;
}

void DemoParse(benchmark::State& state) {
  QDir::setCurrent(QFileInfo(SamplePath).absolutePath());
  quirn::TForm1 form;
  form.show();
  if (!SelectSample(form, state)) return;
  auto* parse = form.findChild<QToolButton*>(QStringLiteral("BitBtn1"));
  for (auto _ : state)
    parse->click();
  quirn::bench::ReportTextRate(state, SampleBytes());
  state.counters["tokens"] = quirn::TokenTotal;
}

// Reading a directory of 10,000 files into the file list, as choosing that directory does.
void FileListOfTenThousandFiles(benchmark::State& state) {
  QTemporaryDir directory;
  for (int i = 0; i < 10000; ++i) {
    QFile file(directory.path() + QStringLiteral("/file%1.txt").arg(i, 5, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the files");
      return;
    }
  }
  quirn::TFileListBox files;
  files.resize(145, 97);
  files.show();
  for (auto _ : state) {
    files.SetDirectory(directory.path());
    QApplication::processEvents();  // the repaint that shows the new list
  }
  state.counters["files"] = files.count();
}

// A free run with the visualiser shown (Show Parser ticked, Keep Display not): how late a 1 ms timer of
// the main window fires, that is how long input waits at most before the window handles it.
void VisualisedRunInputDelay(benchmark::State& state) {
  QDir::setCurrent(QFileInfo(SamplePath).absolutePath());
  quirn::TForm1 form;
  form.show();
  if (!SelectSample(form, state)) return;
  form.findChild<QCheckBox*>(QStringLiteral("parser"))->setChecked(true);
  auto* parse = form.findChild<QToolButton*>(QStringLiteral("BitBtn1"));
  std::vector<double> delays;
  QElapsedTimer clock;
  QTimer probe;
  probe.setInterval(1);
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    delays.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    clock.restart();
  });
  for (auto _ : state) {
    clock.start();
    probe.start();
    parse->click();
    probe.stop();
  }
  std::sort(delays.begin(), delays.end());
  if (delays.empty()) return;
  state.counters["ticks"] = static_cast<double>(delays.size());
  state.counters["median_gap_ms"] = delays[delays.size() / 2];
  state.counters["p99_gap_ms"] = delays[delays.size() * 99 / 100];
  state.counters["max_gap_ms"] = delays.back();
  quirn::bench::ReportTextRate(state, SampleBytes());
}

}  // namespace

BENCHMARK(VisualisedRunInputDelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FileListOfTenThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeadlessScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemoParse)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  StandardMessageHandler = qInstallMessageHandler(DropSizeHintWarnings);
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fputs("usage: quirn_demo_parse_bench SAMPLE [benchmark options]\n", stderr);
    return 64;
  }
  SamplePath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  quirn::InstallQtVisuals();
  TBoxAcceptor acceptor;
  application.installEventFilter(&acceptor);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
