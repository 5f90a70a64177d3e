#pragma once

#include <QDialog>

#include "rules/background_removal.h"
#include "rules/raster.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vardelle {

// "去除背景": the seal image before and after on a checkerboard, the tolerance, "转为印章红" and
// "自动裁切", and the buttons 另存为PNG…, 应用 and 取消. Works on `preview`, a copy of the image
// small enough to clean at every step of the slider; the caller cleans the full image once with
// options(). While the image shows no seal at the tolerance chosen, a line says so and neither
// 应用 nor 另存为PNG… can be pressed.
class BackgroundRemovalDialog final : public QDialog {
 public:
  // exec()'s result for 另存为PNG…: the seal applied and saved as a PNG file too.
  static constexpr int kSaveAsPng = 2;

  BackgroundRemovalDialog(const Raster& preview, const BackgroundRemoval& options, QWidget* parent);

  BackgroundRemoval options() const;

  QLabel* before_label;
  QLabel* after_label;
  QSlider* tolerance_slider;
  QLabel* tolerance_value_label;
  QCheckBox* recolour_check;
  QCheckBox* crop_check;
  QLabel* clean_message_label;
  QPushButton* save_png_btn;
  QPushButton* apply_btn;
  QPushButton* cancel_btn;

 private:
  // Cleans the preview copy with the options shown and shows the result.
  void show_cleaned();

  Raster preview_;
};

}  // namespace vardelle
