#include "panels/ui/settings_column.h"

#include <QBoxLayout>
#include <QVBoxLayout>

#include "panels/ui/scrollable_frame.h"

namespace vardelle {

SettingsColumn::SettingsColumn(QWidget* parent)
    : QFrame(parent), scrollable_left(new ScrollableFrame(this)) {
  setObjectName("left_container");
  left_frame = scrollable_left->scrollable_frame;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollable_left);
}

QSize SettingsColumn::sizeHint() const {
  return {420, QFrame::sizeHint().height()};
}

void SettingsColumn::add_section(QWidget* section) {
  auto* layout = static_cast<QBoxLayout*>(left_frame->layout());
  // Sections go above the closing stretch, which keeps them at the top of a tall column.
  const int at = layout->count() - 1;
  if (sections_++ > 0) {
    auto* separator = new QFrame(left_frame);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* spaced = new QVBoxLayout;
    spaced->setContentsMargins(5, 10, 5, 10);
    spaced->addWidget(separator);
    layout->insertLayout(at, spaced);
    layout->insertWidget(at + 1, section);
    return;
  }
  layout->insertWidget(at, section);
}

}  // namespace vardelle
