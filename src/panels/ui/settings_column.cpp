#include "panels/ui/settings_column.h"

namespace vardelle {

SettingsColumn::SettingsColumn(QWidget* parent) : QFrame(parent) {
  setObjectName("left_panel");
}

}  // namespace vardelle
