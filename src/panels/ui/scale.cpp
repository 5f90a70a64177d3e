/*
 * A horizontal slider whose integer value counts tenths: position 3.7 is value 37, and range ends,
 * steps and positions all convert through kStepsPerUnit. The first construction installs an
 * accessibility factory once. Assistive technology then reads each Scale's value as a whole
 * number, and may set it through set_position. show_position moves silently; set_position emits
 * the change. The wheel works only with focus.
 */
#include "panels/ui/scale.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <cmath>

namespace vardelle {

namespace {

constexpr int kStepsPerUnit = 10;

int steps(double position) {
  // lround rounds to the nearest tenth, halves away from zero: 1.26 gives 12.6 and so 13.
  return int(std::lround(position * kStepsPerUnit));
}

// What assistive technology reads of a Scale: the whole number its value label shows, not the
// tenths the slider counts.
class AccessibleScale final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleScale(Scale* scale) : QAccessibleWidget(scale, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? currentValue().toString() : QAccessibleWidget::text(t);
  }
  // The int cast truncates toward zero: 3.7 is read as 3.
  QVariant currentValue() const override { return int(scale().position()); }
  // This goes through set_position, so a change made by assistive technology is reported like a
  // user's move.
  void setCurrentValue(const QVariant& value) override { scale().set_position(value.toDouble()); }
  // Integer division undoes the constructor's scaling: Scale(0, 100) has maximum 1000, read as
  // 100.
  QVariant maximumValue() const override { return scale().maximum() / kStepsPerUnit; }
  QVariant minimumValue() const override { return scale().minimum() / kStepsPerUnit; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  Scale& scale() const { return *static_cast<Scale*>(widget()); }
};

QAccessibleInterface* accessible_scale(const QString&, QObject* object) {
  if (auto* scale = dynamic_cast<Scale*>(object)) {
    return new AccessibleScale(scale);
  }
  // nullptr for every other object lets Qt use its other factories or its default.
  return nullptr;
}

}  // namespace

Scale::Scale(int from, int to, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // A function-local static is initialised once, so however many Scales are made, the factory is
  // installed once.
  [[maybe_unused]] static const bool accessible = [] {
    QAccessible::installFactory(accessible_scale);
    return true;
  }();
  // Scale(0, 100) gets the range 0–1000.
  setRange(from * kStepsPerUnit, to * kStepsPerUnit);
  // Arrow keys move one whole unit and Page Up/Down ten units.
  setSingleStep(kStepsPerUnit);
  setPageStep(10 * kStepsPerUnit);
  // Tab and click give focus, which wheelEvent requires before the wheel moves the slider.
  setFocusPolicy(Qt::StrongFocus);
}

double Scale::position() const {
  return double(value()) / kStepsPerUnit;
}

void Scale::show_position(double position) {
  // QSignalBlocker suppresses valueChanged for this setValue only; setValue still clamps to the
  // range.
  const QSignalBlocker quiet(this);
  setValue(steps(position));
}

void Scale::set_position(double position) {
  setValue(steps(position));
}

void Scale::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    // An ignored wheel event passes to the parent, so the column around it scrolls.
    event->ignore();
    return;
  }
  QSlider::wheelEvent(event);
}

}  // namespace vardelle
