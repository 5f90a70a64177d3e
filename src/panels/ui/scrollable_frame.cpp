/*
 * A scroll area that scrolls only vertically, around an inner frame whose zero-margin vertical
 * layout ends in a stretch, so widgets inserted before that stretch stay at the top; wheel input
 * is turned into whole steps of the bar.
 */
#include "panels/ui/scrollable_frame.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vardelle {

ScrollableFrame::ScrollableFrame(QWidget* parent)
    : QScrollArea(parent), scrollable_frame(new QWidget) {
  setObjectName("scrollable_left");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar is always shown, so the visible width stays the same when the content grows past the
  // view.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scrollable_frame->setObjectName("left_frame");
  auto* layout = new QVBoxLayout(scrollable_frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  // The inner frame follows the visible width; its height follows its content.
  setWidgetResizable(true);
  setWidget(scrollable_frame);
}

int ScrollableFrame::wheel_steps(int delta) {
  // Integer division truncates toward zero: a delta of -240 gives 2 steps down, and a delta of 60
  // gives 0.
  return -(delta / 120);
}

void ScrollableFrame::wheelEvent(QWheelEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  // setValue keeps the result within the bar's range, so scrolling past either end stops there.
  bar->setValue(bar->value() + wheel_steps(event->angleDelta().y()) * bar->singleStep());
  event->accept();
}

}  // namespace vardelle
