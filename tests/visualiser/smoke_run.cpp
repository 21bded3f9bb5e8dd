// SPDX-License-Identifier: MIT
// A small program for the X smoke test: shows a stepping run of FILE in the visualiser and reports each
// scanned line and the end of the run on standard output, so that a script can steer it with real input.
//   quirn_visuals_smoke FILE
#include <QApplication>
#include <cstdio>

#include "component/quirn.h"
#include "visualiser/qt_visuals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  quirn::InstallQtVisuals();
  quirn::TQuirn quirn;
  quirn.Filename = argv[1];
  quirn.Action = 1;
  quirn.Visualcaption = "Quirn smoke test";
  quirn.Visualleft = 0;
  quirn.Visualtop = 0;
  quirn.SetVisuals(true);
  quirn.SetKeepVisuals(true);
  quirn.SetStepMode(true);
  int scanned = 0;
  quirn.OnScan = [&] {
    std::printf("scanned %d\n", ++scanned);
    std::fflush(stdout);
  };
  quirn.Execute();
  std::printf("run ended after %d lines\n", scanned);
  std::fflush(stdout);
  return 0;
}
