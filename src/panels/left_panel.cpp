#include <QFrame>
#include <QSplitter>

#include "app/vardelle.h"

namespace vardelle {

// The settings column, the left pane; it takes one share of width the window gains or loses.
void Vardelle::create_left_panel() {
  auto* pane = new QFrame(paned_window);
  pane->setObjectName("left_panel");
  paned_window->addWidget(pane);
  paned_window->setStretchFactor(paned_window->indexOf(pane), 1);
}

}  // namespace vardelle
