/*
 * Starts the desktop program: a Qt application with the program style, a main window run by
 * Vardelle with QtEffects, then the event loop.
 */
#include <QApplication>
#include <QMainWindow>

#include "app/effects.h"
#include "app/style.h"
#include "app/vardelle.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  vardelle::apply_program_style(app);
  QMainWindow root;
  vardelle::QtEffects effects(&root);
  vardelle::Vardelle window(root, effects);
  root.show();
  return app.exec();
}
