#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "output/ui/run_events.h"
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

// The file is decoded on a thread of its own, so a large image leaves the window answering;
// the seal and its name follow when it is decoded, unless another file was chosen meanwhile.
void Vardelle::select_stamp() {
  const QString chosen = effects.choose_file(
      QStringLiteral("选择印章图片"),
      QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif);;PNG文件 (*.png);;所有文件 (*.*)"));
  if (chosen.isEmpty()) {
    return;
  }
  stamp_path = text_path(chosen.toStdString());
  const std::uint64_t request = ++seal_requests_;
  // Runs on the UI thread, and only while the window is there.
  auto show = [this, file = *stamp_path, request](std::shared_ptr<const Raster> seal,
                                                  std::string failure) {
    if (request == seal_requests_) {
      show_chosen_seal(file, seal, failure);
    }
  };
  // A file chosen while another is decoded waits for that one.
  seal_loader_ = std::jthread([mailbox = mailbox_, file = *stamp_path, show] {
    std::shared_ptr<const Raster> seal;
    std::string failure;
    try {
      seal = std::make_shared<const Raster>(load_seal_image(file));
    } catch (const Error& e) {
      failure = e.what();
    }
    mailbox->post([show, seal, failure] { show(seal, failure); });
  });
}

void Vardelle::show_chosen_seal(const std::filesystem::path& file,
                                const std::shared_ptr<const Raster>& seal,
                                const std::string& failure) {
  if (!seal) {
    effects.show_error(QStringLiteral("错误"),
                       QStringLiteral("无法加载印章图片: %1").arg(QString::fromUtf8(failure)));
    return;
  }
  inputs->set_seal(seal);
  const std::u32string name = QString::fromStdString(shown_path(file.filename())).toStdU32String();
  stamp_section->show_seal(QString::fromStdU32String(name.substr(0, kSealNameCharacters)),
                           QStringLiteral("blue"));
  preview_stamp();
}

}  // namespace vardelle
