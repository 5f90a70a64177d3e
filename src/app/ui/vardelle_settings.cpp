/*
 * Builds the left column's sections and keeps them, and the preview, in step with the shared
 * settings. Each section reads and writes through settings_access. Changes made here go through
 * change_settings, which writes to inputs and then pushes one snapshot to all four sections. The
 * setting, function and placement sections call back to redraw the preview, and the stamp section
 * first refreshes its shown values.
 */
#include <QLineEdit>
#include <QPushButton>

#include <system_error>

#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "panels/ui/action_buttons.h"
#include "panels/ui/function_section.h"
#include "panels/ui/output_section.h"
#include "panels/ui/placement_options.h"
#include "panels/ui/settings_column.h"
#include "panels/ui/stamp_settings_section.h"
#include "rules/paths.h"

namespace vardelle {

namespace fs = std::filesystem;

// Both functions go to inputs on every call, so a section reads the current settings rather than a
// copy made when it was built.
SettingsAccess Vardelle::settings_access() {
  return {[this] { return inputs->settings(); },
          [this](const std::function<void(StampSettings&)>& change) {
            inputs->update_settings(change);
          }};
}

void Vardelle::create_stamp_settings() {
  stamp_section = new StampSettingsSection(left_container->left_frame, settings_access(),
                                           [this] { on_setting_changed(); });
  left_container->add_section(stamp_section);
  QObject::connect(stamp_section->stamp_btn, &QPushButton::clicked, [this] { select_stamp(); });
  QObject::connect(stamp_section->clean_btn, &QPushButton::clicked, [this] { clean_stamp(); });
}

void Vardelle::create_function_selection() {
  // A mode change only adjusts which controls are enabled and shown; other changes redraw.
  function_section = new FunctionSection(
      left_container->left_frame, settings_access(), [this] { on_mode_changed(); },
      [this] { redraw_preview(); });
  left_container->add_section(function_section);
}

void Vardelle::create_placement_options() {
  placement_options = new PlacementOptions(left_container->left_frame, settings_access(),
                                           [this] { redraw_preview(); });
  left_container->add_section(placement_options);
}

void Vardelle::create_output_settings() {
  output_section = new OutputSection(left_container->left_frame, settings_access());
  left_container->add_section(output_section);
  QObject::connect(output_section->sign_btn, &QPushButton::clicked,
                   [this] { select_certificate(); });
  QObject::connect(output_section->clear_sign_btn, &QPushButton::clicked,
                   [this] { clear_certificate(); });
  QObject::connect(output_section->browse_btn, &QPushButton::clicked,
                   [this] { select_output_dir(); });
}

void Vardelle::create_action_buttons() {
  action_buttons = new ActionButtons(left_container->left_frame);
  left_container->add_section(action_buttons);
  QObject::connect(action_buttons->start_btn, &QPushButton::clicked, [this] { start_stamping(); });
  QObject::connect(action_buttons->save_btn, &QPushButton::clicked, [this] { save_config(); });
  QObject::connect(action_buttons->open_btn, &QPushButton::clicked, [this] { open_output_dir(); });
}

void Vardelle::on_setting_changed() {
  stamp_section->show_values(inputs->settings());
  redraw_preview();
}

void Vardelle::redraw_preview() {
  // Needs both a PDF path and a seal; render_page also refuses when no document is open, as after
  // a failed load.
  if (current_preview_pdf && inputs->seal()) {
    render_page(current_page_index);
  }
}

void Vardelle::on_mode_changed() {
  function_section->enable_custom_pages(inputs->settings());
  function_section->show_seam_options(inputs->settings());
}

void Vardelle::select_output_dir() {
  const QString folder = effects.choose_folder(QStringLiteral("选择保存目录"), QString());
  if (folder.isEmpty()) {
    return;
  }
  // The change runs inside change_settings, while folder is still in scope.
  change_settings([&folder](StampSettings& s) { s.output_dir = folder.toStdString(); });
}

// Only a folder is handed to the desktop shell: a path naming a file (or anything else) is never
// run or opened, and reads as a folder that does not exist yet. An empty text names the working
// folder, as it does for a run.
void Vardelle::open_output_dir() {
  // The error_code overloads report failure instead of throwing; any error, or a path that is not
  // a folder, ends in the notice below.
  std::error_code error;
  const std::string text = inputs->settings().output_dir;
  const fs::path folder =
      text.empty() ? fs::current_path(error) : fs::absolute(text_path(text), error);
  if (!error && fs::is_directory(folder, error)) {
    effects.open_path(QString::fromStdString(path_text(folder)));
    return;
  }
  effects.show_info(QStringLiteral("提示"), QStringLiteral("输出目录不存在，将在盖章时自动创建"));
}

// Every section is refreshed from one snapshot read after the change, so they all show the same
// values.
void Vardelle::change_settings(const std::function<void(StampSettings&)>& change) {
  inputs->update_settings(change);
  const StampSettings now = inputs->settings();
  stamp_section->show_settings(now);
  function_section->show_settings(now);
  placement_options->show_settings(now);
  output_section->show_settings(now);
}

}  // namespace vardelle
