#include <QMainWindow>

#include "app/ui/about_dialog.h"
#include "app/ui/effects.h"
#include "app/ui/vardelle.h"

namespace vardelle {

void Vardelle::show_about_dialog() {
  // Nothing keeps the pointer: show() returns at once, and the dialog deletes itself when closed.
  auto* dialog = new AboutDialog(&root, [this] { effects.open_url(QString::fromUtf8(kWebsite)); });
  dialog->show();
}

}  // namespace vardelle
