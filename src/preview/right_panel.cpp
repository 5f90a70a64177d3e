#include <QFrame>
#include <QSplitter>

#include "app/vardelle.h"

namespace vardelle {

// The preview pane, the right pane; it takes two shares of width the window gains or loses.
void Vardelle::create_right_panel() {
  auto* pane = new QFrame(paned_window);
  pane->setObjectName("right_panel");
  paned_window->addWidget(pane);
  paned_window->setStretchFactor(paned_window->indexOf(pane), 2);
}

}  // namespace vardelle
