#include "output/ui/progress_panel.h"

namespace vardelle {

ProgressPanel::ProgressPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("bottom_panel");
}

}  // namespace vardelle
