#include <QFrame>
#include <QVBoxLayout>

#include "app/vardelle.h"

namespace vardelle {

// The progress panel, below the panes across the window's width at its natural height.
void Vardelle::create_bottom_panel() {
  auto* panel = new QFrame(main_frame);
  panel->setObjectName("bottom_panel");
  main_frame->layout()->addWidget(panel);
}

}  // namespace vardelle
