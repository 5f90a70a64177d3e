#include "output/log_format.h"

#include <fmt/format.h>

namespace vardelle {
namespace {

template <typename T>
std::string shortest(T value) {
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".eni") == std::string::npos) {
    text += ".0";
  }
  return text;
}

}  // namespace

std::string decimal(double value) {
  return shortest(value);
}

std::string decimal(float value) {
  return shortest(value);
}

std::string rect_text(const fz_rect& rect) {
  return fmt::format("Rect({}, {}, {}, {})", decimal(rect.x0), decimal(rect.y0), decimal(rect.x1),
                     decimal(rect.y1));
}

}  // namespace vardelle
