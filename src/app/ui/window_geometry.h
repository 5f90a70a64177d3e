#pragma once

#include <QPoint>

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

}  // namespace vardelle
