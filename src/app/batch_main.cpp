// vardelle-batch: stamps PDF files and folders from the command line with the engine the
// window uses.

#include <cstdio>
#include <exception>

#include <QGuiApplication>
#include <QtGlobal>

#include <fmt/format.h>

#include "app/batch_job.h"

namespace {

// Qt's own notices (a missing runtime folder and the like) are no concern of this tool's user.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    fmt::print(stderr, "{}\n", message.toStdString());
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const auto job = vardelle::batch::parse_batch_args(argc, argv);
    if (!job) {
      return 0;
    }
    // The tool shows nothing: the offscreen platform gives fonts and image decoding without a
    // display, and Qt does not see the tool's arguments.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_qt_messages);
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    return vardelle::batch::run_batch_job(*job);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    fmt::print(stderr, "vardelle-batch: {}\n", e.what());
    return 2;
  }
}
