// SPDX-License-Identifier: MIT
// Renders the visualiser window in chosen states of a real run to PNG files, on the offscreen platform:
//   quirn_visuals_pictures OUTPUT_DIRECTORY
// The offscreen platform draws no window frame, so each picture gets a plain title bar and border.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>

#include "component/quirn.h"
#include "framed_picture.h"
#include "visualiser/qt_visuals.h"
#include "visuals_user.h"

namespace {

using quirn::test::Click;
using quirn::test::Framed;
using quirn::test::ShownVisuals;
using quirn::test::Text;
using quirn::test::TUser;

// File scope, because Save is called from callbacks that pass nothing but a picture name; main
// fills it in before the first of them can run.
QString outputDirectory;
int failures = 0;

// Failures are counted instead of ending the program, so one picture that cannot be made does not
// stop the others; main turns the count into exit code 1.
void Save(const char* name) {
  QWidget* form = ShownVisuals();
  if (form == nullptr) {
    std::fprintf(stderr, "no window to render for %s\n", name);
    ++failures;
    return;
  }
  QString path = QDir(outputDirectory).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  if (!Framed(*form).save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    ++failures;
  }
}

// Writes six orders four times over, 24 lines, so the ninth line scanned below still lies well
// inside the file. The file goes away with dir, so the returned path is good only while dir lives.
std::string WriteSample(const QTemporaryDir& dir) {
  std::string path = dir.filePath(QStringLiteral("orders.csv")).toStdString();
  // Binary mode keeps the explicit "\r\n" endings exactly as written.
  std::ofstream out(path, std::ios::binary);
  const char* lines[] = {
      "1001,\"Ada Lovelace\",London,engines,3",      "1002,\"Alan Turing\",Wilmslow,machines,7",
      "1003,\"Grace Hopper\",Arlington,compilers,2", "1004,\"Edsger Dijkstra\",Austin,paths,5",
      "1005,\"Barbara Liskov\",Boston,types,4",      "1006,\"Donald Knuth\",Stanford,books,9"};
  for (int round = 0; round < 4; ++round)
    for (const char* line : lines)
      out << line << "\r\n";
  return path;
}

void SetUp(quirn::TQuirn& quirn, const std::string& file, const QTemporaryDir& dir) {
  quirn.Filename = file;
  quirn.OutputFile = dir.filePath(QStringLiteral("orders.out")).toStdString();
  quirn.OutputOverwrite = true;
  quirn.OutputSeparator = ";";
  quirn.OutputEmbraceChars = "[]";
  quirn.FS = ",";
  quirn.Pattern = "*o*";
  quirn.MatchQuotes = true;
  quirn.FilterQuotes = true;
  quirn.Action = 3;
  quirn.Visualcaption = "Quirn: orders.csv";
  quirn.Visualleft = 40;
  quirn.Visualtop = 40;
  quirn.SetVisuals(true);
  quirn.SetKeepVisuals(true);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Checked after QApplication is built, since its constructor takes the options Qt knows out of
  // argc and argv.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  outputDirectory = QString::fromLocal8Bit(argv[1]);
  quirn::InstallQtVisuals();
  QTemporaryDir dir;
  std::string file = WriteSample(dir);
  {
    quirn::TQuirn quirn;
    SetUp(quirn, file, dir);
    quirn.SetStepMode(true);
    int scanned = 0;
    // Pauses on the ninth line, well after the third, where the script leaves step mode; the
    // "PAUSED" step below waits for this click.
    quirn.OnScan = [&] {
      if (++scanned == 9) Click("btnpause");
    };
    TUser user;
    // The panel reads the same at every stop, so the line count tells one stop from the next. The
    // line is captured by value because the closures run long after the loop is over.
    for (int line = 1; line < 3; ++line)
      user.When(
          "a step", [&, line] { return scanned == line && Text("mainpanel") == QLatin1String("STEP MODE"); },
          [] { Click("btnstep"); });
    user.When(
        "step 3", [&] { return scanned == 3 && Text("mainpanel") == QLatin1String("STEP MODE"); },
        [] {
          // The picture comes before the click, which moves the run out of the state being shown.
          Save("visualiser-stepping");
          Click("btnResume");
        });
    user.WhenPanel("PAUSED", [] {
      Save("visualiser-paused");
      Click("btnResume");
    });
    user.When(
        "the end", [] { return Text("mainpanel") == QLatin1String("Done"); },
        [] {
          Save("visualiser-done");
          quirn::test::Control<QTabWidget>("TabbedNotebook1")->setCurrentIndex(1);
          Save("visualiser-output-page");
          Click("btnclose");
        });
    // Started before Execute, which returns only after the run; the user's timer ticks on the
    // events pumped meanwhile.
    user.Start();
    quirn.Execute();
    if (!user.Finished()) ++failures;
  }
  {
    quirn::TQuirn quirn;
    SetUp(quirn, file, dir);
    // Undoes what SetUp asked for. No scripted user exists in this run, so the picture is taken
    // from inside OnScan.
    quirn.SetKeepVisuals(false);
    int scanned = 0;
    quirn.OnScan = [&] {
      if (++scanned != 5) return;
      // The window shows a run's state at display rate; wait for this line's to be on screen.
      QTest::qWait(50);
      Save("visualiser-no-toolbar");
    };
    quirn.Execute();
  }
  return failures == 0 ? 0 : 1;
}
