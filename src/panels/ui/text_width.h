#pragma once

#include <QWidget>

namespace vardelle {

// The width of `characters` digits in the widget's font: what a width given in characters
// means for labels, entries and buttons.
inline int text_width(const QWidget& widget, int characters) {
  return widget.fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0')));
}

}  // namespace vardelle
