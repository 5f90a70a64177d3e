#include <QApplication>
#include <QMainWindow>

#include "app/ui/effects.h"
#include "app/ui/style.h"
#include "app/ui/vardelle.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  vardelle::apply_program_style(app);
  QMainWindow root;
  vardelle::QtEffects effects(&root);
  vardelle::Vardelle window(root, effects);
  root.show();
  return app.exec();
}
