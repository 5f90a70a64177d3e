/*
 * Builds the "💾 输出设置" group: the output folder entry with 浏览, and the digital signing row. Edits
 * to the entry write output_dir at once, and show_settings pushes a stored value back into it. The
 * signing row starts as 不签名 in grey with its clear button disabled. The window wires the buttons
 * and later changes the row through show_certificate.
 */
#include "panels/ui/output_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "panels/ui/text_width.h"

namespace vardelle {

OutputSection::OutputSection(QWidget* parent, SettingsAccess settings)
    : QGroupBox(QStringLiteral("💾 输出设置"), parent), settings_(std::move(settings)) {
  setObjectName("output_settings");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(new QLabel(QStringLiteral("保存目录:"), this), 0, Qt::AlignLeft);

  auto* row = new QHBoxLayout;
  output_entry = new QLineEdit(this);
  output_entry->setObjectName("output_entry");
  // textEdited fires for user edits only, so setText in show_settings does not write back.
  connect(output_entry, &QLineEdit::textEdited, this, [this](const QString& text) {
    settings_.write([&text](StampSettings& s) { s.output_dir = text.toStdString(); });
  });
  browse_btn = new QPushButton(QStringLiteral("浏览"), this);
  browse_btn->setObjectName("browse_btn");
  browse_btn->setMinimumWidth(text_width(*browse_btn, 6));
  row->addWidget(output_entry, 1);
  row->addSpacing(5);
  row->addWidget(browse_btn);
  layout->addSpacing(2);
  layout->addLayout(row);

  // Off unless a certificate is chosen: the outputs then carry a digital signature too.
  auto* sign_row = new QHBoxLayout;
  sign_row->addWidget(new QLabel(QStringLiteral("数字签名:"), this));
  sign_label = new QLabel(this);
  sign_label->setObjectName("sign_label");
  sign_label->setWordWrap(true);
  sign_btn = new QPushButton(QStringLiteral("证书…"), this);
  sign_btn->setObjectName("sign_btn");
  sign_btn->setToolTip(
      QStringLiteral("选择 PKCS#12 证书（.pfx/.p12），为每个输出文件加上数字签名"));
  clear_sign_btn = new QPushButton(QStringLiteral("不签名"), this);
  clear_sign_btn->setObjectName("clear_sign_btn");
  sign_row->addWidget(sign_label, 1);
  sign_row->addWidget(sign_btn);
  sign_row->addWidget(clear_sign_btn);
  layout->addSpacing(4);
  layout->addLayout(sign_row);
  // The starting state: no certificate, so nothing to clear.
  show_certificate(QStringLiteral("不签名"), QStringLiteral("gray"), false);

  show_settings(settings_.read());
}

void OutputSection::show_certificate(const QString& text, const QString& colour, bool signing) {
  sign_label->setText(text);
  // The colour is put into a style sheet, so "gray" gives "color: gray;".
  sign_label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
  clear_sign_btn->setEnabled(signing);
}

void OutputSection::show_settings(const StampSettings& settings) {
  // setText only on a real difference, since setText resets the cursor of an entry being typed in.
  if (output_entry->text().toStdString() != settings.output_dir) {
    output_entry->setText(QString::fromStdString(settings.output_dir));
  }
}

}  // namespace vardelle
