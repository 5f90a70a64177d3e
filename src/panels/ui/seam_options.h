#pragma once

#include <QWidget>

#include <functional>

#include "panels/ui/settings_access.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace vardelle {

// The seam mode's contract rows: "同时盖整章:" (不盖, 首页, 尾页, 首页和尾页 or 自定义 with a page
// list) and "骑缝页:" (全部 or 自定义 with a page list). Each list's entry is enabled for 自定义
// only, keeping its text, with a line under it then saying what the list selects. A change writes
// its field, then calls `on_changed`.
class SeamOptions final : public QWidget {
 public:
  SeamOptions(QWidget* parent, SettingsAccess settings, std::function<void()> on_changed);

  // Shows the settings: each choice (the first when the field holds none of its values), each
  // entry's text and whether it is enabled.
  void show_settings(const StampSettings& settings);

  QComboBox* whole_seal_choice;
  QLineEdit* whole_pages_entry;
  QLabel* whole_pages_hint;
  QComboBox* seam_page_choice;
  QLineEdit* seam_pages_entry;
  QLabel* seam_pages_hint;

 private:
  SettingsAccess settings_;
  std::function<void()> on_changed_;
};

}  // namespace vardelle
