#include "output/ui/progress_panel.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vardelle {

namespace {

// The bar counts hundredths of a percent, so a share such as 1/3 shows as the real number it is.
constexpr int kSteps = 10000;

}  // namespace

ProgressPanel::ProgressPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("bottom_panel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 5, 0, 5);
  layout->setSpacing(0);
  progress_label = new QLabel(QStringLiteral("就绪"), this);
  progress_label->setObjectName("progress_label");
  progress_label->setStyleSheet(QStringLiteral("font-size: 9pt;"));
  layout->addWidget(progress_label, 0, Qt::AlignLeft);
  progress_bar = new QProgressBar(this);
  progress_bar->setObjectName("progress_bar");
  progress_bar->setRange(0, kSteps);
  progress_bar->setValue(0);
  progress_bar->setTextVisible(false);
  progress_bar->setMinimumWidth(400);
  layout->addSpacing(5);
  layout->addWidget(progress_bar);
  layout->addSpacing(5);
  progress_detail = new QLabel(this);
  progress_detail->setObjectName("progress_detail");
  progress_detail->setStyleSheet(QStringLiteral("color: gray; font-size: 9pt;"));
  // The line keeps the height of a text with Chinese in it (drawn in a fallback font taller than
  // the label's own) while it is empty, so that its first text does not grow the panel.
  progress_detail->setText(QStringLiteral("进度: 0 / 0"));
  progress_detail->setMinimumHeight(progress_detail->sizeHint().height());
  progress_detail->clear();
  layout->addWidget(progress_detail, 0, Qt::AlignLeft);
}

void ProgressPanel::show_percent(double percent) {
  progress_bar->setValue(int(std::lround(std::clamp(percent, 0.0, 100.0) * kSteps / 100)));
}

double ProgressPanel::percent() const {
  return progress_bar->value() * 100.0 / kSteps;
}

}  // namespace vardelle
