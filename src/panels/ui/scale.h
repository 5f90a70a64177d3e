#pragma once

#include <QSlider>

namespace vardelle {

// A horizontal slider that moves continuously between two whole ends: its position has tenths
// between whole values, as a dragged slider does. It changes on the wheel only while it has
// the keyboard focus, so the wheel over it scrolls the column around it.
class Scale final : public QSlider {
 public:
  Scale(int from, int to, QWidget* parent);

  double position() const;
  // Moves to `position` (clamped to the ends) without reporting a change.
  void show_position(double position);
  // Moves to `position` as the user would, reporting the change.
  void set_position(double position);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace vardelle
