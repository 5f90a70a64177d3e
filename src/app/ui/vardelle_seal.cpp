#include <cstddef>
#include <memory>
#include <string>

#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "panels/sample_seal.h"
#include "panels/seal_file.h"
#include "panels/ui/stamp_settings_section.h"
#include "rules/error.h"
#include "rules/paths.h"

namespace vardelle {

namespace {

// The seal label shows this many characters (code points) of a seal file's name, no more.
constexpr std::size_t kSealNameCharacters = 20;

}  // namespace

// Every start begins with the sample seal the program draws; from here on the seal is always
// set.
void Vardelle::load_default_stamp() {
  inputs->set_seal(std::make_shared<const Raster>(draw_sample_seal()));
  stamp_section->show_seal(QStringLiteral("示例印章"), QStringLiteral("gray"));
}

void Vardelle::select_stamp() {
  const QString chosen = effects.choose_file(
      QStringLiteral("选择印章图片"),
      QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif);;PNG文件 (*.png);;所有文件 (*.*)"));
  if (chosen.isEmpty()) {
    return;
  }
  stamp_path = text_path(chosen.toStdString());
  try {
    inputs->set_seal(std::make_shared<const Raster>(load_seal_image(*stamp_path)));
    const std::u32string name =
        QString::fromStdString(path_text(stamp_path->filename())).toStdU32String();
    stamp_section->show_seal(QString::fromStdU32String(name.substr(0, kSealNameCharacters)),
                             QStringLiteral("blue"));
    preview_stamp();
  } catch (const Error& e) {
    effects.show_error(QStringLiteral("错误"),
                       QStringLiteral("无法加载印章图片: %1").arg(QString::fromUtf8(e.what())));
  }
}

}  // namespace vardelle
