#include <QSplitter>

#include "app/ui/vardelle.h"
#include "panels/ui/settings_column.h"

namespace vardelle {

// The settings column, the left pane; it takes one share of width the window gains or loses.
void Vardelle::create_left_panel() {
  left_container = new SettingsColumn(paned_window);
  create_file_management();
  create_stamp_settings();
  create_function_selection();
  create_placement_options();
  create_output_settings();
  create_action_buttons();
  paned_window->addWidget(left_container);
  paned_window->setStretchFactor(paned_window->indexOf(left_container), 1);
}

}  // namespace vardelle
