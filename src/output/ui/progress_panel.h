#pragma once

#include <QFrame>

namespace vardelle {

// The run's progress panel at the bottom of the window (object name "bottom_panel"). It shows
// what the run reports; it never stamps.
class ProgressPanel final : public QFrame {
 public:
  explicit ProgressPanel(QWidget* parent);
};

}  // namespace vardelle
