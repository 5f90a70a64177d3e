#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

namespace vardelle {

// Division rounded toward negative infinity, so a window larger than the screen gets the
// negative offset it needs (-60 for 1400 on 1280) rather than one rounded toward zero.
constexpr int floor_div(int a, int b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The main window's top-left corner, centred by halving the difference once.
constexpr QPoint centered_position(int screen_w, int screen_h, int w, int h) {
  return {floor_div(screen_w - w, 2), floor_div(screen_h - h, 2)};
}

// The About dialog's top-left corner: each size halved on its own, which can differ by one
// pixel from centered_position.
constexpr QPoint dialog_position(int screen_w, int screen_h, int w, int h) {
  return {floor_div(screen_w, 2) - floor_div(w, 2), floor_div(screen_h, 2) - floor_div(h, 2)};
}

// The frame a desktop draws around a window, for placing it before it is shown and its real frame
// is known: the larger of Windows 10 and 11 (a 31-pixel title bar, 8-pixel invisible borders) and
// common Linux window managers (openbox draws a 40-pixel title bar).
inline const QMargins kTypicalWindowFrame(8, 40, 8, 8);

// The main window's size, least size and top-left corner (of its frame) on a screen.
struct WindowPlacement {
  QSize size;
  QSize minimum;
  QPoint position;
  bool operator==(const WindowPlacement&) const = default;
};

// Where the main window of size `wanted` and least size `minimum` goes on a screen of geometry
// `screen` whose area free of task bars is `available`, with a frame of `frame` around it: where
// centered_position puts it when its whole frame then lies in the available area; otherwise
// centred in that area, shrunk (least size too) where the area is smaller, so that title bar and
// bottom edge stay on screen.
inline WindowPlacement place_main_window(const QRect& screen, const QRect& available, QSize wanted,
                                         QSize minimum, const QMargins& frame) {
  const QPoint centred =
      centered_position(screen.width(), screen.height(), wanted.width(), wanted.height()) +
      screen.topLeft();
  const QRect framed(centred, wanted.grownBy(frame));
  if (available.contains(framed)) {
    return {wanted, minimum, centred};
  }
  const QSize room = available.size().shrunkBy(frame);
  const QSize size = wanted.boundedTo(room);
  const QSize whole = size.grownBy(frame);
  return {
      size, minimum.boundedTo(room),
      available.topLeft() + QPoint(std::max(0, floor_div(available.width() - whole.width(), 2)),
                                   std::max(0, floor_div(available.height() - whole.height(), 2)))};
}

}  // namespace vardelle
