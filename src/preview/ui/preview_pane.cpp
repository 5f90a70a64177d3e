#include "preview/ui/preview_pane.h"

namespace vardelle {

PreviewPane::PreviewPane(QWidget* parent) : QFrame(parent) {
  setObjectName("right_panel");
}

}  // namespace vardelle
