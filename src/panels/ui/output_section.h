#pragma once

#include <QGroupBox>

#include "panels/ui/settings_access.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vardelle {

// "💾 输出设置": the output folder entry, written to `output_dir` at every edit, and the button
// that chooses a folder; "数字签名:" with the certificate signing the outputs (the window sets
// what the label shows and wires the buttons).
class OutputSection final : public QGroupBox {
 public:
  OutputSection(QWidget* parent, SettingsAccess settings);

  void show_settings(const StampSettings& settings);
  // The certificate label's text and colour (a named colour); clear_sign_btn is enabled unless
  // `signing` is false.
  void show_certificate(const QString& text, const QString& colour, bool signing);

  QLineEdit* output_entry;
  QPushButton* browse_btn;
  QLabel* sign_label;
  QPushButton* sign_btn;
  QPushButton* clear_sign_btn;

 private:
  SettingsAccess settings_;
};

}  // namespace vardelle
