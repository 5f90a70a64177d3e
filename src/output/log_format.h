#pragma once

#include <mupdf/fitz.h>

#include <string>

namespace vardelle {

// Numbers in log lines, the same in every locale.

// The shortest decimal that reads back as the same value, with at least one decimal place:
// 1.0, 0.85, 595.276.
std::string decimal(double value);
std::string decimal(float value);

// A rectangle's four coordinates: "Rect(0.0, 0.0, 595.0, 842.0)".
std::string rect_text(const fz_rect& rect);

// `value` with `decimals` digits after the point (0 to 17), rounded as fmt's "{:.2f}" and
// printf's "%.2f" round: fixed(842.5, 0) is "842", fixed(0.25, 1) is "0.2".
std::string fixed(double value, int decimals);

}  // namespace vardelle
