/*
 * Builds the "去除背景" dialog: two fixed 260-pixel picture boxes, a tolerance slider, two check boxes
 * and three buttons. The constructor copies the preview into preview_, which never changes, so the
 * "before" picture is painted once. Each change of the slider or a check box runs show_cleaned.
 * show_cleaned reads the controls back through options(), cleans preview_ with remove_background
 * and repaints the "after" picture. A cleaning error leaves an empty result, shows the red message
 * and disables 应用 and 另存为PNG…. The dialog ends with accept, reject or done(kSaveAsPng), and the
 * caller then reads options().
 */
#include "panels/ui/background_removal_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "rules/error.h"

namespace vardelle {
namespace {

// Each picture's box, in layout pixels.
constexpr int kPictureSide = 260;
// 260 is not a multiple of 8, so the loops below start a last column and row of squares at 256;
// their outer 4 pixels fall outside the pixmap and are clipped.
constexpr int kCheckerSquare = 8;

// `image` fitted into the picture box over a grey-and-white checkerboard, which shows what is
// transparent.
QPixmap on_checkerboard(const Raster& image) {
  // The pixmap's contents start undefined, so the loops paint every pixel of it before the image
  // goes on top.
  QPixmap picture(kPictureSide, kPictureSide);
  QPainter painter(&picture);
  for (int y = 0; y < kPictureSide; y += kCheckerSquare) {
    for (int x = 0; x < kPictureSide; x += kCheckerSquare) {
      // The colour alternates with the parity of square column plus square row: the square at (8,
      // 0) gives 1 + 0, odd, so grey; the one at (8, 8) gives 2, so white.
      const bool dark = (x / kCheckerSquare + y / kCheckerSquare) % 2 != 0;
      painter.fillRect(x, y, kCheckerSquare, kCheckerSquare,
                       dark ? QColor(204, 204, 204) : QColor(255, 255, 255));
    }
  }
  // An empty raster, as after a failed cleaning, leaves the bare checkerboard.
  if (!image.empty()) {
    // The QImage wraps the raster's bytes without copying them, at four bytes a pixel per row.
    // That is valid only while `image` lives, which covers the drawing below.
    const QImage shown(image.rgba.data(), image.width, image.height, image.width * 4,
                       QImage::Format_RGBA8888);
    // The largest size that fits the box keeps the ratio, and small images grow too. A 1000×500
    // image becomes 260×130 and is drawn at (0, 65), so it is centred.
    const QSize fitted = shown.size().scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRect(QPoint((kPictureSide - fitted.width()) / 2, (kPictureSide - fitted.height()) / 2),
              fitted),
        shown);
  }
  return picture;
}

// A framed label of the picture box's exact size, named so it can be found by its object name.
QLabel* picture_label(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFixedSize(kPictureSide, kPictureSide);
  label->setFrameShape(QFrame::StyledPanel);
  return label;
}

}  // namespace

// preview_ is a member copy, so the cleaning at each slider step never touches the caller's
// raster.
BackgroundRemovalDialog::BackgroundRemovalDialog(const Raster& preview,
                                                 const BackgroundRemoval& options, QWidget* parent)
    : QDialog(parent), preview_(preview) {
  setWindowTitle(QStringLiteral("去除背景"));
  auto* layout = new QVBoxLayout(this);

  auto* pictures = new QGridLayout;
  pictures->addWidget(new QLabel(QStringLiteral("原图"), this), 0, 0, Qt::AlignHCenter);
  pictures->addWidget(new QLabel(QStringLiteral("去除背景后"), this), 0, 1, Qt::AlignHCenter);
  before_label = picture_label("before_label", this);
  after_label = picture_label("after_label", this);
  pictures->addWidget(before_label, 1, 0);
  pictures->addWidget(after_label, 1, 1);
  layout->addLayout(pictures);

  auto* tolerance_row = new QHBoxLayout;
  auto* tolerance_label = new QLabel(QStringLiteral("容差:"), this);
  tolerance_slider = new QSlider(Qt::Horizontal, this);
  tolerance_slider->setObjectName("tolerance_slider");
  // Out-of-range tolerances from `options` are clamped into 1–255 by the slider when set below.
  tolerance_slider->setRange(1, 255);
  tolerance_slider->setToolTip(QStringLiteral("越大，去掉的纸色越多；印章变淡时调小"));
  tolerance_label->setBuddy(tolerance_slider);
  tolerance_value_label = new QLabel(this);
  tolerance_value_label->setObjectName("tolerance_value_label");
  // Four digits' width keeps the label from changing size, and the slider from shifting, as the
  // value goes from 1 to 255.
  tolerance_value_label->setMinimumWidth(
      tolerance_value_label->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
  tolerance_row->addWidget(tolerance_label);
  tolerance_row->addWidget(tolerance_slider, 1);
  tolerance_row->addWidget(tolerance_value_label);
  layout->addLayout(tolerance_row);

  auto* checks = new QHBoxLayout;
  recolour_check = new QCheckBox(QStringLiteral("转为印章红"), this);
  recolour_check->setObjectName("recolour_check");
  recolour_check->setToolTip(QStringLiteral("把印迹统一为印章红，保留深浅"));
  crop_check = new QCheckBox(QStringLiteral("自动裁切"), this);
  crop_check->setObjectName("crop_check");
  crop_check->setToolTip(QStringLiteral("裁去印章四周多余的空白"));
  checks->addWidget(recolour_check);
  checks->addWidget(crop_check);
  checks->addStretch(1);
  layout->addLayout(checks);

  clean_message_label = new QLabel(this);
  clean_message_label->setObjectName("clean_message_label");
  clean_message_label->setStyleSheet(QStringLiteral("color: #c00000;"));
  clean_message_label->setWordWrap(true);
  layout->addWidget(clean_message_label);

  auto* buttons = new QHBoxLayout;
  save_png_btn = new QPushButton(QStringLiteral("另存为PNG…"), this);
  save_png_btn->setObjectName("save_png_btn");
  save_png_btn->setToolTip(QStringLiteral("使用去除背景后的印章，并保存为PNG，下次可直接选择"));
  apply_btn = new QPushButton(QStringLiteral("应用"), this);
  apply_btn->setObjectName("apply_btn");
  // The default button, so Enter in the dialog applies.
  apply_btn->setDefault(true);
  cancel_btn = new QPushButton(QStringLiteral("取消"), this);
  cancel_btn->setObjectName("cancel_btn");
  buttons->addWidget(save_png_btn);
  buttons->addStretch(1);
  buttons->addWidget(apply_btn);
  buttons->addWidget(cancel_btn);
  layout->addLayout(buttons);

  // The controls take their values before the connections below exist, so these setters do not
  // each trigger a cleaning; show_cleaned runs once, explicitly, after the "before" picture.
  tolerance_slider->setValue(options.tolerance);
  recolour_check->setChecked(options.recolour);
  crop_check->setChecked(options.crop);
  before_label->setPixmap(on_checkerboard(preview_));
  show_cleaned();

  connect(tolerance_slider, &QSlider::valueChanged, this, [this] { show_cleaned(); });
  connect(recolour_check, &QCheckBox::toggled, this, [this] { show_cleaned(); });
  connect(crop_check, &QCheckBox::toggled, this, [this] { show_cleaned(); });
  // exec() then returns 2, distinct from QDialog's Accepted (1) and Rejected (0).
  connect(save_png_btn, &QPushButton::clicked, this, [this] { done(kSaveAsPng); });
  connect(apply_btn, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
}

// The braced order must match BackgroundRemoval's fields: tolerance, then recolour, then crop.
BackgroundRemoval BackgroundRemovalDialog::options() const {
  return {tolerance_slider->value(), recolour_check->isChecked(), crop_check->isChecked()};
}

void BackgroundRemovalDialog::show_cleaned() {
  // The number is updated before cleaning, so it follows the slider even when cleaning fails.
  tolerance_value_label->setText(QString::number(tolerance_slider->value()));
  // This stays empty when remove_background throws, and that emptiness drives the repaint and the
  // disabling below.
  Raster cleaned;
  try {
    cleaned = remove_background(preview_, options());
    clean_message_label->clear();
  } catch (const Error&) {
    clean_message_label->setText(
        QStringLiteral("没有找到印章：图片中只有纸色或完全透明。请调小容差，或换一张图片。"));
  }
  after_label->setPixmap(on_checkerboard(cleaned));
  // A result that is empty disables both buttons whether or not an error was raised; the message
  // shows only for an Error.
  apply_btn->setEnabled(!cleaned.empty());
  save_png_btn->setEnabled(!cleaned.empty());
}

}  // namespace vardelle
