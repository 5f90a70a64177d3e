#pragma once

#include <QFrame>

namespace vardelle {

// The preview pane on the right of the window (object name "right_panel"). It shows pages
// that the preview's engine renders; it renders nothing itself.
class PreviewPane final : public QFrame {
 public:
  explicit PreviewPane(QWidget* parent);
};

}  // namespace vardelle
