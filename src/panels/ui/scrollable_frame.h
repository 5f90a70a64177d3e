#pragma once

#include <QScrollArea>

namespace vardelle {

// A column that scrolls vertically, by its bar and by the wheel, and never horizontally: its
// inner frame `scrollable_frame` is always as wide as the visible area. One notch of the wheel
// (a delta of 120) moves the view by one step of the bar.
class ScrollableFrame final : public QScrollArea {
 public:
  explicit ScrollableFrame(QWidget* parent);

  // Steps of the bar that a wheel delta scrolls: -(delta / 120) cut toward zero, so a delta of
  // 120 (a notch away from the user) goes up one step and deltas below a notch go nowhere.
  static int wheel_steps(int delta);

  QWidget* scrollable_frame;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace vardelle
