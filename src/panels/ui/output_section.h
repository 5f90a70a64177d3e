#pragma once

#include <QGroupBox>

#include "panels/ui/settings_access.h"

class QLineEdit;
class QPushButton;

namespace vardelle {

// "💾 输出设置": the output folder entry, written to `output_dir` at every edit, and the button
// that chooses a folder.
class OutputSection final : public QGroupBox {
 public:
  OutputSection(QWidget* parent, SettingsAccess settings);

  void show_settings(const StampSettings& settings);

  QLineEdit* output_entry;
  QPushButton* browse_btn;

 private:
  SettingsAccess settings_;
};

}  // namespace vardelle
