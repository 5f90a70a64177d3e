#include "output/log_format.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <charconv>
#include <string_view>

namespace vardelle {
namespace {

// Appends in place, with the format compiled: the seam mode logs two rectangles per page.
template <typename T>
void append_shortest(std::string& out, T value) {
  char text[32];  // the longest shortest form of a double, "-2.2250738585072014e-308", fits
  const std::string_view number(text, fmt::format_to(text, FMT_COMPILE("{}"), value) - text);
  out += number;
  if (number.find_first_of(".eni") == std::string_view::npos) {
    out += ".0";
  }
}

}  // namespace

std::string decimal(double value) {
  std::string text;
  append_shortest(text, value);
  return text;
}

std::string decimal(float value) {
  std::string text;
  append_shortest(text, value);
  return text;
}

std::string rect_text(const fz_rect& rect) {
  std::string text = "Rect(";
  append_shortest(text, rect.x0);
  text += ", ";
  append_shortest(text, rect.y0);
  text += ", ";
  append_shortest(text, rect.x1);
  text += ", ";
  append_shortest(text, rect.y1);
  text += ')';
  return text;
}

std::string fixed(double value, int decimals) {
  // std::to_chars rounds exactly as fmt does (checked on millions of values), several times
  // faster: the seam mode writes four such numbers for every page.
  char text[330];  // the largest double has 309 digits before the point
  return std::string(
      text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr);
}

}  // namespace vardelle
