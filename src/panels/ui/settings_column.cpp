#include "panels/ui/settings_column.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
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
  for (QComboBox* choice : section->findChildren<QComboBox*>()) {
    choice->setFocusPolicy(Qt::StrongFocus);  // not focused by the wheel itself
    choice->installEventFilter(this);
  }
  auto* layout = static_cast<QBoxLayout*>(left_frame->layout());
  // Sections go above the closing stretch, which keeps them at the top of a
  // tall column.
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

// A wheel event ignored here travels on to the widgets around the choice, up to
// the column.
bool SettingsColumn::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
    event->ignore();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace vardelle
