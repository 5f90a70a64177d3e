#pragma once

// The settings record every part of the program reads: the window, the run, the preview and the
// command-line tool.

#include <cmath>
#include <string>

namespace vardelle {

// The live stamp settings. Sizes and offsets are PDF points, rotation degrees counter-clockwise,
// opacity percent (100 = opaque). Values outside the sliders' ranges are kept as given.
struct StampSettings {
  int stamp_size = 150;
  int stamp_rotation = 0;
  int stamp_opacity = 100;
  std::string stamp_mode = "first_page";
  std::string cross_position = "right";
  std::string custom_pages = "1";
  std::string output_dir;  // UTF-8; see default_output_dir()
  int stamp_x_offset = 0;
  int stamp_y_offset = 0;
  // The seam mode's contract options: the pages that also get the whole seal (a WholeSeal
  // choice; for custom_pages, those of seam_whole_pages) and the pages the seam crosses (a
  // SeamPages choice; for custom_pages, those of seam_pages). Page lists read as custom_pages
  // does.
  std::string seam_whole_seal = "none";
  std::string seam_whole_pages;
  std::string seam_page_choice = "all";
  std::string seam_pages;
  // The seal drawn as ink (the Multiply blend mode): what lies under it shows through darkened.
  bool ink_blend = false;
  // How finely the seal is prepared for print: a PrintQuality text.
  std::string print_quality = "standard";
  // Where the whole seal goes (a Placing choice): at the corner, or with "keyword" centred on
  // the last occurrence of anchor_text on each page, then moved by the offsets. A page without
  // it gets what anchor_missing says (an AnchorMissing choice). No keyword: the corner.
  std::string placement = "corner";
  std::string anchor_text;
  std::string anchor_missing = "corner";

  bool operator==(const StampSettings&) const = default;
};

// A slider position or a stored fraction read as a whole number: the fractional part dropped
// (toward zero).
inline int whole_number(double value) {
  return static_cast<int>(std::trunc(value));
}

}  // namespace vardelle
