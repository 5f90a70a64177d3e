#pragma once

#include <QGroupBox>

#include <array>
#include <functional>

#include "panels/ui/settings_access.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vardelle {

class Scale;

// "🎨 印章设置": the seal button and label, and the five sliders with their value labels
// (size, rotation, opacity, X and Y offset). A slider writes its field at every step, cut toward
// zero to a whole number, then calls `on_changed`; so does "油墨效果" (the seal drawn as ink).
class StampSettingsSection final : public QGroupBox {
 public:
  StampSettingsSection(QWidget* parent, SettingsAccess settings, std::function<void()> on_changed);

  // Moves the sliders to the settings and renews the value labels, reporting nothing.
  void show_settings(const StampSettings& settings);
  // Renews the five value labels.
  void show_values(const StampSettings& settings);
  // The seal label's text and colour (a named colour such as "gray" or "blue").
  void show_seal(const QString& text, const QString& colour);

  QPushButton* stamp_btn;
  QLabel* stamp_label;
  Scale* size_scale;
  Scale* rotation_scale;
  Scale* opacity_scale;
  Scale* x_offset_scale;
  Scale* y_offset_scale;
  QLabel* size_value_label;
  QLabel* rotation_value_label;
  QLabel* opacity_value_label;
  QLabel* x_offset_value_label;
  QLabel* y_offset_value_label;
  QCheckBox* ink_check;

 private:
  struct Row {
    Scale* scale;
    QLabel* value_label;
    int StampSettings::*field;
    const char* unit;
  };

  Row add_row(const QString& caption, const char* name, int from, int to, int StampSettings::*field,
              const char* unit);

  SettingsAccess settings_;
  std::function<void()> on_changed_;
  std::array<Row, 5> rows_{};
};

}  // namespace vardelle
