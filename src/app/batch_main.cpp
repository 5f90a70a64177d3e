// vardelle-batch: stamps PDF files and folders from the command line with the engine the
// window uses.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QStringList>
#include <QtGlobal>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/batch_job.h"

namespace {

// Qt's own notices (a missing runtime folder and the like) are no concern of this tool's user.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    fmt::print(stderr, "{}\n", message.toStdString());
  }
}

// The arguments in UTF-8. Windows hands main its arguments in the ANSI code page, which cannot
// spell most Chinese file names; Qt reads them from the wide command line instead.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  for (const QString& arg : QCoreApplication::arguments()) {
    args.push_back(arg.toStdString());
  }
  return args;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
  try {
    // The tool shows nothing: the offscreen platform gives fonts and image decoding without a
    // display, and Qt does not see the tool's arguments. Qt starts only when the seal needs it,
    // except on Windows, where it reads the arguments.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_qt_messages);
#ifdef _WIN32
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
#endif
    const auto job = vardelle::batch::parse_batch_args(utf8_arguments(argc, argv));
    if (!job) {
      return 0;
    }
    return vardelle::batch::run_batch_job(*job);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    fmt::print(stderr, "vardelle-batch: {}\n", e.what());
    return 2;
  }
}
