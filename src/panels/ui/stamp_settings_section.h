#pragma once

#include <QGroupBox>

#include <array>
#include <functional>

#include "panels/ui/settings_access.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vardelle {

class Scale;

// "🎨 印章设置": the seal button and label, "去除背景…" (enabled by the window for a chosen
// image) and a notice line under them, and the five sliders with their value labels (size,
// rotation, opacity, X and Y offset). A slider writes its field at every step, cut toward zero
// to a whole number, then calls `on_changed`; so do "油墨效果" (the seal drawn as ink) and
// "打印质量:" (标准 or 高清).
class StampSettingsSection final : public QGroupBox {
 public:
  StampSettingsSection(QWidget* parent, SettingsAccess settings, std::function<void()> on_changed);

  // Moves the sliders to the settings and renews the value labels, reporting nothing.
  void show_settings(const StampSettings& settings);
  // Renews the five value labels.
  void show_values(const StampSettings& settings);
  // The seal label's text and colour (a named colour such as "gray" or "blue").
  void show_seal(const QString& text, const QString& colour);
  // The notice under the seal; hidden when empty.
  void show_notice(const QString& text);

  QPushButton* stamp_btn;
  QLabel* stamp_label;
  QPushButton* clean_btn;
  QLabel* seal_notice_label;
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
  QComboBox* quality_combo;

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
