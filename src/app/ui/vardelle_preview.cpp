#include <QSplitter>

#include "app/ui/vardelle.h"
#include "preview/ui/preview_pane.h"

namespace vardelle {

// The preview pane, the right pane; it takes two shares of width the window gains or loses.
void Vardelle::create_right_panel() {
  right_panel = new PreviewPane(paned_window);
  paned_window->addWidget(right_panel);
  paned_window->setStretchFactor(paned_window->indexOf(right_panel), 2);
}

}  // namespace vardelle
