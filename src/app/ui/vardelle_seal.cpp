#include <QPushButton>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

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

QString seal_name(const std::filesystem::path& file) {
  const std::u32string name = QString::fromStdString(shown_path(file.filename())).toStdU32String();
  return QString::fromStdU32String(name.substr(0, kSealNameCharacters));
}

}  // namespace

// Every start begins with the sample seal the program draws; from here on the seal is always
// set.
void Vardelle::load_default_stamp() {
  inputs->set_seal(std::make_shared<const Raster>(draw_sample_seal()));
  stamp_section->show_seal(QStringLiteral("示例印章"), QStringLiteral("gray"));
}

// The file is decoded on the seal thread, so a large image leaves the window answering.
void Vardelle::select_stamp() {
  const QString chosen = effects.choose_file(
      QStringLiteral("选择印章图片"),
      QStringLiteral(
          "图片文件 (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff);;PNG文件 (*.png);;所有文件 "
          "(*.*)"));
  if (chosen.isEmpty()) {
    return;
  }
  stamp_path = text_path(chosen.toStdString());
  make_seal(
      [file = *stamp_path] {
        MadeSeal made;
        try {
          made.seal = std::make_shared<const Raster>(load_seal_image(file));
          made.preview = std::make_shared<const Raster>(removal_preview(*made.seal));
        } catch (const Error& e) {
          made.failure = e.what();
        }
        return made;
      },
      [this, file = *stamp_path](const MadeSeal& made) { show_chosen_seal(file, made); });
}

// The full image is cleaned once, with the options chosen on its small copy, on the seal thread.
void Vardelle::clean_stamp() {
  if (!chosen_image_ || !stamp_path) {
    return;
  }
  const std::optional<CleanChoice> choice =
      effects.ask_background_removal(*chosen_preview_, clean_options_);
  if (!choice) {
    return;
  }
  std::optional<std::filesystem::path> save_to;
  if (choice->save_as_png) {
    std::filesystem::path suggested = *stamp_path;
    suggested.replace_filename(stamp_path->stem().u8string() + u8"_去背景.png");
    const QString file =
        effects.choose_save_file(QStringLiteral("另存为PNG"), QStringLiteral("PNG文件 (*.png)"),
                                 QString::fromStdString(shown_path(suggested)));
    if (file.isEmpty()) {
      return;
    }
    save_to = text_path(file.toStdString());
  }
  clean_options_ = choice->options;
  make_seal(
      [image = chosen_image_, options = choice->options, save_to] {
        MadeSeal made;
        try {
          made.seal = std::make_shared<const Raster>(remove_background(*image, options));
        } catch (const Error&) {
          made.failure = "图片中没有找到印章（只有纸色或完全透明）";
          return made;
        }
        if (save_to) {
          try {
            save_seal_png(*save_to, *made.seal);
            made.saved_to = save_to;
          } catch (const Error& e) {
            made.failure = std::string("无法保存PNG: ") + e.what();
          }
        }
        return made;
      },
      [this, file = *stamp_path](const MadeSeal& made) { show_cleaned_seal(file, made); });
}

void Vardelle::make_seal(std::function<MadeSeal()> make,
                         std::function<void(const MadeSeal&)> shown) {
  const std::uint64_t request = ++seal_requests_;
  // Runs on the UI thread, and only while the window is there.
  auto show = [this, request, shown = std::move(shown)](const MadeSeal& made) {
    if (request == seal_requests_) {
      shown(made);
    }
  };
  // A seal asked for while another is made waits for that one.
  seal_loader_ = std::jthread([mailbox = mailbox_, make = std::move(make), show] {
    mailbox->post([show, made = make()] { show(made); });
  });
}

void Vardelle::show_chosen_seal(const std::filesystem::path& file, const MadeSeal& made) {
  if (!made.seal) {
    effects.show_error(QStringLiteral("错误"),
                       QStringLiteral("无法加载印章图片: %1").arg(QString::fromUtf8(made.failure)));
    return;
  }
  chosen_image_ = made.seal;
  chosen_preview_ = made.preview;
  inputs->set_seal(made.seal);
  stamp_section->show_seal(seal_name(file), QStringLiteral("blue"));
  stamp_section->clean_btn->setEnabled(true);
  // A photo or scan of the seal on paper would cover the text under it with the paper's colour.
  stamp_section->show_notice(
      partly_transparent(*made.seal)
          ? QString()
          : QStringLiteral("图片没有透明背景，纸色会盖住文字，可点“去除背景…”"));
  preview_stamp();
}

// A cleaning that fails leaves the seal in use as it was; a cleaned seal that could not be saved
// is used all the same.
void Vardelle::show_cleaned_seal(const std::filesystem::path& file, const MadeSeal& made) {
  if (!made.seal) {
    effects.show_error(QStringLiteral("错误"),
                       QStringLiteral("无法去除背景: %1").arg(QString::fromUtf8(made.failure)));
    return;
  }
  inputs->set_seal(made.seal);
  stamp_section->show_seal(seal_name(file) + QStringLiteral("（已去除背景）"),
                           QStringLiteral("blue"));
  stamp_section->show_notice(
      made.saved_to ? QStringLiteral("已另存为 %1")
                          .arg(QString::fromStdString(shown_path(made.saved_to->filename())))
                    : QString());
  redraw_preview();
  if (!made.failure.empty()) {
    effects.show_error(QStringLiteral("错误"), QString::fromUtf8(made.failure));
  }
}

}  // namespace vardelle
