// quirn-demo [DIRECTORY]: reads the options, creates the application and the main window Form1, and runs
// the event loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#include "demo/unit1.h"
#include "visualiser/qt_visuals.h"

namespace {

constexpr int kUsageError = 64;  // as the quirn command's

// Qt aborts with a terse message when no display can be reached; say how to run the demo instead.
bool DisplayReachable(const QCommandLineParser& parser) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return parser.isSet(QStringLiteral("platform")) || set("QT_QPA_PLATFORM") || set("DISPLAY") ||
         set("WAYLAND_DISPLAY");
}

QStringList ArgumentsOf(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

void AddOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Picks a text file and parses it with TQuirn, which tells how many tokens the file holds; with\n"
      "Show Parser ticked the visualiser shows the run, and with Keep Display it steers it."));
  // Qt's own help option offers --help-all, which needs an application object to list Qt's options.
  parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")});
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("directory"),
                               QStringLiteral("The directory whose files the demo lists first (by default "
                                              "the current one)."),
                               QStringLiteral("[directory]"));
  // Qt's own options (-platform, -display, ...) are single-dash words, not bundles of letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

// The options QApplication takes out of the arguments, known here too, so that the arguments can be
// judged before any application object exists: a usage error is one whether a display is there or not.
void AddToolkitOptions(QCommandLineParser& parser) {
  const auto add = [&parser](const char* name, bool takesValue) {
    QCommandLineOption option(QString::fromLatin1(name));
    if (takesValue) option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  };
  for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                           "qwindowicon", "qwindowtitle", "session", "display", "geometry", "name", "title",
                           "icon", "style", "stylesheet", "qmljsdebugger", "dialogs", "fontengine"})
    add(name, true);
  for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
    add(name, false);
}

int UsageError(const QString& message) {
  std::fprintf(stderr, "quirn-demo: %s\nTry 'quirn-demo --help' for more information.\n",
               qPrintable(message));
  return kUsageError;
}

// The directory given, made the current one so that the file controls start there; 0 or an exit status.
int EnterStartDirectory(const QCommandLineParser& parser) {
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return UsageError(QStringLiteral("give at most one directory"));
  if (positional.isEmpty()) return 0;
  const QString& directory = positional.front();
  if (!QFileInfo(directory).isDir() || !QDir::setCurrent(directory))
    return UsageError(QStringLiteral("%1 is not a directory that can be opened").arg(directory));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("quirn-demo"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUIRN_VERSION));
  QCommandLineParser parser;
  AddOptions(parser);
  AddToolkitOptions(parser);
  // Read before any application object exists, so that --help, --version and usage errors need no
  // display.
  const bool understood = parser.parse(ArgumentsOf(argc, argv));
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"), "quirn-demo")),
               stdout);
    return 0;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("quirn-demo %s\n", QUIRN_VERSION);
    return 0;
  }
  if (!understood) return UsageError(parser.errorText());
  if (int status = EnterStartDirectory(parser); status != 0) return status;
  if (!DisplayReachable(parser)) {
    std::fputs(
        "quirn-demo: no display found. Run it in a desktop session, under a virtual X server\n"
        "(xvfb-run -a quirn-demo), or without a screen (QT_QPA_PLATFORM=offscreen quirn-demo).\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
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
