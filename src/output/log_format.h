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

}  // namespace vardelle
