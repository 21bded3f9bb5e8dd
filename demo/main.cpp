// quirn-demo: creates the application and the main window Form1, and runs the event loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "demo/unit1.h"
#include "visualiser/qt_visuals.h"

namespace {

// Qt aborts with a terse message when no display can be reached; say how to run the demo instead.
bool DisplayReachable() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!DisplayReachable()) {
    std::fputs(
        "quirn-demo: no display found. Run it in a desktop session, under a virtual X server\n"
        "(xvfb-run quirn-demo), or without a screen (QT_QPA_PLATFORM=offscreen quirn-demo).\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quirn-demo"));
  QApplication::setDesktopFileName(QStringLiteral("quirn-demo"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quirn-demo.svg")));
  quirn::InstallQtVisuals();
  // The program lives until its main window closes, not until the last window does: a visualiser left
  // shown, or one merely hidden, must not keep it alive. It is destroyed with Form1, which owns it.
  QApplication::setQuitOnLastWindowClosed(false);
  quirn::TForm1 Form1;
  QObject::connect(&Form1, &quirn::TForm1::closed, &application, &QCoreApplication::quit);
  Form1.show();
  return QApplication::exec();
}
