#include <QApplication>
#include <QMainWindow>

#include "app/ui/effects.h"
#include "app/ui/style.h"
#include "app/ui/translation.h"
#include "app/ui/vardelle.h"
#include "output/program_end.h"

int main(int argc, char* argv[]) {
#ifdef _WIN32
  // Text is drawn with DirectWrite, Qt's default from 6.8 on: the older GDI font engine of 6.4
  // crashes reading the character map of some fonts (seen under Wine at the first label).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
  }
#endif
  QApplication app(argc, argv);
  vardelle::apply_program_style(app);
  vardelle::install_chinese_translation(app);
  QMainWindow root;
  vardelle::QtEffects effects(&root);
  vardelle::Vardelle window(root, effects);
  root.show();
  const int status = app.exec();
  if (window.is_processing) {
    // Closing the window ends a run with the program, without waiting for the file under way.
    vardelle::end_program_now(status);
  }
  return status;
}
