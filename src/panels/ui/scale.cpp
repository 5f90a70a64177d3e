#include "panels/ui/scale.h"

#include <QSignalBlocker>
#include <QWheelEvent>

#include <cmath>

namespace vardelle {

namespace {

constexpr int kStepsPerUnit = 10;

int steps(double position) {
  return int(std::lround(position * kStepsPerUnit));
}

}  // namespace

Scale::Scale(int from, int to, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(from * kStepsPerUnit, to * kStepsPerUnit);
  setSingleStep(kStepsPerUnit);
  setPageStep(10 * kStepsPerUnit);
  setFocusPolicy(Qt::StrongFocus);
}

double Scale::position() const {
  return double(value()) / kStepsPerUnit;
}

void Scale::show_position(double position) {
  const QSignalBlocker quiet(this);
  setValue(steps(position));
}

void Scale::set_position(double position) {
  setValue(steps(position));
}

void Scale::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QSlider::wheelEvent(event);
}

}  // namespace vardelle
