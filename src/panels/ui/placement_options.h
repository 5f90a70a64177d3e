#pragma once

#include <QGroupBox>

#include <functional>

#include "panels/ui/settings_access.h"

class QComboBox;
class QLineEdit;

namespace vardelle {

// "📍 盖章位置", where the seal goes: "定位方式:" (右下角, or 关键字 centring it on the keyword's
// last occurrence on each page), "关键字:" (the keyword) and "找不到时:" (盖在右下角 or 不盖, for a
// page without it). The keyword entry and the fallback are enabled for 关键字 only, keeping
// their values. A change writes its field, then calls `on_changed`.
class PlacementOptions final : public QGroupBox {
 public:
  PlacementOptions(QWidget* parent, SettingsAccess settings, std::function<void()> on_changed);

  // Shows the settings: each choice (the first when the field holds none of its values), the
  // keyword and what is enabled.
  void show_settings(const StampSettings& settings);

  QComboBox* placement_choice;
  QLineEdit* keyword_entry;
  QComboBox* missing_choice;

 private:
  SettingsAccess settings_;
  std::function<void()> on_changed_;
};

}  // namespace vardelle
