#include <QSplitter>

#include "app/ui/vardelle.h"
#include "panels/ui/settings_column.h"

namespace vardelle {

// The settings column, the left pane; it takes one share of width the window gains or loses.
void Vardelle::create_left_panel() {
  left_panel = new SettingsColumn(paned_window);
  paned_window->addWidget(left_panel);
  paned_window->setStretchFactor(paned_window->indexOf(left_panel), 1);
}

}  // namespace vardelle
