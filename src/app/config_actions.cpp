/*
 * Connects the window's load and save actions to the settings file config_file: loading updates
 * the shared settings in place, and saving reports the result to the user.
 */
#include "app/config.h"

#include "app/effects.h"
#include "app/vardelle.h"
#include "rules/error.h"

namespace vardelle {

void Vardelle::load_config() {
  settings.update([this](StampSettings& s) { vardelle::load_config(config_file, s); });
}

void Vardelle::save_config() {
  try {
    // A failed save shows the Error's reason in an error dialog and skips the success notice.
    vardelle::save_config(config_file, settings.snapshot());
  } catch (const Error& e) {
    effects.show_error(QStringLiteral("错误"),
                       QStringLiteral("保存配置失败: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  effects.show_info(QStringLiteral("成功"), QStringLiteral("配置已保存"));
}

}  // namespace vardelle
