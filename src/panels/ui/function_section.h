#pragma once

#include <QGroupBox>

#include <array>
#include <functional>

#include "panels/ui/settings_access.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vardelle {

class SeamOptions;

// "⚙️ 盖章功能": the five stamping modes, the custom page list (enabled only in the custom
// mode, keeping its text when disabled) with a line under it in that mode saying what the list
// selects, the three seam positions, and in the seam mode the contract rows under them. A mode
// click writes `stamp_mode`, then calls `on_mode_changed`; the entry and the positions write their
// fields; a change of the contract rows calls `on_seam_options_changed` once written.
class FunctionSection final : public QGroupBox {
 public:
  FunctionSection(QWidget* parent, SettingsAccess settings, std::function<void()> on_mode_changed,
                  std::function<void()> on_seam_options_changed);

  // Shows the settings: the radio buttons whose values they hold (none of a group when the
  // field holds none of its values), the entry's text and whether it is enabled.
  void show_settings(const StampSettings& settings);
  // Enables the custom page entry, and shows the line under it, in the custom mode only.
  void enable_custom_pages(const StampSettings& settings);
  // Shows the contract rows in the seam mode only.
  void show_seam_options(const StampSettings& settings);

  std::array<QRadioButton*, 5> mode_buttons{};
  QLineEdit* custom_pages_entry;
  QLabel* custom_pages_hint;
  std::array<QRadioButton*, 3> position_buttons{};
  SeamOptions* seam_options;

 private:
  // Words what the entry's text selects under it.
  void show_page_list_hint();

  SettingsAccess settings_;
  std::function<void()> on_mode_changed_;
};

}  // namespace vardelle
