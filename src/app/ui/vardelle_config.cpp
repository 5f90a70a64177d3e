#include "app/config.h"
#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "rules/error.h"

namespace vardelle {

void Vardelle::load_config() {
  // read_config fills the live settings in place, on top of the defaults the constructor set just
  // before.
  inputs->update_settings([this](StampSettings& s) { read_config(config_file, s); });
}

void Vardelle::save_config() {
  try {
    write_config(config_file, inputs->settings());
  } catch (const Error& e) {
    effects.show_error(QStringLiteral("错误"),
                       QStringLiteral("保存配置失败: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  effects.show_info(QStringLiteral("成功"), QStringLiteral("配置已保存"));
}

}  // namespace vardelle
