#pragma once

#include <QFrame>

namespace vardelle {

// The settings column on the left of the window (object name "left_panel"). Its sections come
// with the file list, the seal and the settings controls.
class SettingsColumn final : public QFrame {
 public:
  explicit SettingsColumn(QWidget* parent);
};

}  // namespace vardelle
