/*
 * Builds the seal settings group: a seal row with its chooser, status label and background button,
 * a hidden notice line, five slider rows made by add_row, and a row for ink and quality. Each
 * control writes its single StampSettings field through SettingsAccess and then calls on_changed_,
 * without reading the record back. rows_ keeps each slider with its value label, integer field
 * pointer and unit, so show_settings and show_values loop over the same five entries. add_row
 * appends to this widget's layout, so that layout must exist before rows_ is built.
 */
#include "panels/ui/stamp_settings_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <utility>

#include "panels/ui/scale.h"
#include "panels/ui/text_width.h"
#include "rules/placement.h"

namespace vardelle {

StampSettingsSection::StampSettingsSection(QWidget* parent, SettingsAccess settings,
                                           std::function<void()> on_changed)
    : QGroupBox(QStringLiteral("🎨 印章设置"), parent),
      settings_(std::move(settings)),
      on_changed_(std::move(on_changed)) {
  setObjectName("stamp_settings");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(3);

  auto* seal_row = new QHBoxLayout;
  stamp_btn = new QPushButton(QStringLiteral("📷 选择印章图片"), this);
  stamp_btn->setObjectName("stamp_btn");
  // At least sixteen digit widths wide, so the button keeps room for its text when the column is
  // narrow.
  stamp_btn->setMinimumWidth(text_width(*stamp_btn, 16));
  // Like the file list's buttons, the seal's chooser has a key: Ctrl+I, for the seal's image.
  stamp_btn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  // The tooltip shows the shortcut in the platform's own notation, for example Ctrl+I.
  stamp_btn->setToolTip(stamp_btn->shortcut().toString(QKeySequence::NativeText));
  stamp_label = new QLabel(this);
  stamp_label->setObjectName("stamp_label");
  // Starts in the no-seal state until show_seal is called again with other text and colour.
  show_seal(QStringLiteral("未选择印章"), QStringLiteral("gray"));
  clean_btn = new QPushButton(QStringLiteral("去除背景…"), this);
  clean_btn->setObjectName("clean_btn");
  clean_btn->setToolTip(QStringLiteral("去掉照片或扫描件中印章周围的纸色"));
  clean_btn->setEnabled(false);
  seal_row->addWidget(stamp_btn);
  seal_row->addSpacing(5);
  seal_row->addWidget(stamp_label, 1);
  seal_row->addWidget(clean_btn);
  layout->addLayout(seal_row);
  // Says once, under the seal, that a chosen image has no transparent part; never a box.
  seal_notice_label = new QLabel(this);
  seal_notice_label->setObjectName("seal_notice_label");
  seal_notice_label->setWordWrap(true);
  seal_notice_label->setStyleSheet(QStringLiteral("color: #b35900;"));
  // Stays hidden until show_notice is given non-empty text.
  seal_notice_label->hide();
  layout->addWidget(seal_notice_label);
  layout->addSpacing(2);

  // The order fixes the indices used below: 0 size, 1 rotation, 2 opacity, 3 X offset, 4 Y offset.
  // The numbers are the slider limits, for example opacity runs from 10 to 100.
  rows_ = {
      add_row(QStringLiteral("印章尺寸:"), "size", 50, 500, &StampSettings::stamp_size, "px"),
      add_row(QStringLiteral("旋转角度:"), "rotation", -180, 180, &StampSettings::stamp_rotation,
              "°"),
      add_row(QStringLiteral("不透明度:"), "opacity", 10, 100, &StampSettings::stamp_opacity, "%"),
      add_row(QStringLiteral("X偏移:"), "x_offset", -500, 500, &StampSettings::stamp_x_offset,
              "px"),
      add_row(QStringLiteral("Y偏移:"), "y_offset", -500, 500, &StampSettings::stamp_y_offset,
              "px"),
  };
  size_scale = rows_[0].scale;
  rotation_scale = rows_[1].scale;
  opacity_scale = rows_[2].scale;
  x_offset_scale = rows_[3].scale;
  y_offset_scale = rows_[4].scale;
  size_value_label = rows_[0].value_label;
  rotation_value_label = rows_[1].value_label;
  opacity_value_label = rows_[2].value_label;
  x_offset_value_label = rows_[3].value_label;
  y_offset_value_label = rows_[4].value_label;
  // Ink lets black text under the seal show through, as a seal pressed on paper does.
  auto* look_row = new QHBoxLayout;
  ink_check = new QCheckBox(QStringLiteral("油墨效果"), this);
  ink_check->setObjectName("ink_check");
  ink_check->setToolTip(QStringLiteral("印章像油墨一样叠在文字上，文字仍清晰可见"));
  // clicked fires only on user action, so setChecked in show_settings writes nothing.
  connect(ink_check, &QCheckBox::clicked, this, [this](bool checked) {
    settings_.write([checked](StampSettings& s) { s.ink_blend = checked; });
    on_changed_();
  });
  auto* quality_label = new QLabel(QStringLiteral("打印质量:"), this);
  quality_combo = new QComboBox(this);
  quality_combo->setObjectName("quality_combo");
  // Item data holds the PrintQuality string that is written to the settings; 高清 sits at index 1,
  // which show_settings relies on.
  quality_combo->addItem(QStringLiteral("标准"), QString::fromLatin1(PrintQuality::STANDARD));
  quality_combo->addItem(QStringLiteral("高清"), QString::fromLatin1(PrintQuality::HIGH));
  quality_combo->setToolTip(
      QStringLiteral("高清：印章按 %1 像素/英寸嵌入，旋转后边缘平滑，打印更清晰；文件稍大")
          .arg(kHighQualityPpi));
  quality_label->setBuddy(quality_combo);
  // activated fires only for user choices, so setCurrentIndex in show_settings writes nothing.
  connect(quality_combo, &QComboBox::activated, this, [this] {
    const std::string quality = quality_combo->currentData().toString().toStdString();
    settings_.write([&quality](StampSettings& s) { s.print_quality = quality; });
    on_changed_();
  });
  look_row->addWidget(ink_check);
  look_row->addStretch(1);
  look_row->addWidget(quality_label);
  look_row->addWidget(quality_combo);
  layout->addLayout(look_row);
  // Fills every control from the stored record once all of them exist.
  show_settings(settings_.read());
}

StampSettingsSection::Row StampSettingsSection::add_row(const QString& caption, const char* name,
                                                        int from, int to, int StampSettings::*field,
                                                        const char* unit) {
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(caption, this);
  // Every caption gets the same width of ten digits, so the five sliders start at the same x
  // position.
  label->setFixedWidth(text_width(*label, 10));
  auto* scale = new Scale(from, to, this);
  scale->setObjectName(QString::fromLatin1(name) + "_scale");
  auto* value = new QLabel(this);
  value->setObjectName(QString::fromLatin1(name) + "_value_label");
  value->setFixedWidth(text_width(*value, 6));
  row->addWidget(label);
  row->addSpacing(5);
  row->addWidget(scale, 1);
  row->addSpacing(5);
  row->addWidget(value);
  // This appends to the QVBoxLayout made in the constructor, so add_row may only run after that
  // layout exists.
  static_cast<QVBoxLayout*>(layout())->addLayout(row);

  connect(scale, &QSlider::valueChanged, this, [this, scale, field] {
    const int whole = whole_number(scale->position());
    settings_.write([field, whole](StampSettings& s) { s.*field = whole; });
    on_changed_();
  });
  // The field pointer and unit are kept so show_values can render, for example, a stamp_size of
  // 120 as "120px".
  return {scale, value, field, unit};
}

void StampSettingsSection::show_settings(const StampSettings& settings) {
  for (const Row& row : rows_) {
    row.scale->show_position(settings.*row.field);
  }
  ink_check->setChecked(settings.ink_blend);
  // Any quality other than HIGH, an empty string included, shows 标准 at index 0.
  quality_combo->setCurrentIndex(settings.print_quality == PrintQuality::HIGH ? 1 : 0);
  show_values(settings);
}

void StampSettingsSection::show_values(const StampSettings& settings) {
  for (const Row& row : rows_) {
    // The field is read through its member pointer: a rotation of -45 with the unit "°" reads
    // "-45°".
    row.value_label->setText(QString::number(settings.*row.field) + QString::fromUtf8(row.unit));
  }
}

void StampSettingsSection::show_seal(const QString& text, const QString& colour) {
  stamp_label->setText(text);
  stamp_label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
}

void StampSettingsSection::show_notice(const QString& text) {
  seal_notice_label->setText(text);
  // Empty text hides the line, so clearing the notice needs no separate call.
  seal_notice_label->setVisible(!text.isEmpty());
}

}  // namespace vardelle
