#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

namespace vardelle {

// The run's progress panel at the bottom of the window (object name "bottom_panel"): the status
// line, the bar and the detail line. It shows what the run reports; it never stamps.
class ProgressPanel final : public QFrame {
 public:
  explicit ProgressPanel(QWidget* parent);

  // The bar at `percent` (a real number; above 100 shows a full bar).
  void show_percent(double percent);
  // The bar's value in percent, as shown.
  double percent() const;

  QLabel* progress_label;
  QProgressBar* progress_bar;
  QLabel* progress_detail;
};

}  // namespace vardelle
