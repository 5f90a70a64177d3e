/*
 * Loads and saves the user's stamp settings as a JSON object. Both read_config (silent on failure)
 * and read_named_config (which throws Error) use file_text, then load_members. load_members copies
 * each known member into a StampSettings and keeps a field as it was when its member is absent or
 * of the wrong type. config_text writes the members back in a fixed order, and write_config saves
 * that text through a temporary file that is then renamed over the target.
 */
#include "app/config.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "rules/error.h"
#include "rules/keyword_match.h"
#include "rules/page_selection.h"
#include "rules/paths.h"
#include "rules/placement.h"

namespace vardelle {

namespace {

using Json = nlohmann::json;

#ifdef _WIN32
// The platform's line break, which config_text puts between lines.
constexpr const char* kLineBreak = "\r\n";
#else
constexpr const char* kLineBreak = "\n";
#endif

// A JSON number as a whole number, cut toward zero and held within the int range (1e300 gives
// the largest int); nothing for other types.
std::optional<int> whole_value(const Json& value) {
  // Doubles can hold every int exactly, so clamping in double and then casting cannot overflow.
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  double number = 0;
  // The unsigned case is tested first, so values above the int64 range read without wrapping. For
  // example, 5e9 clamps to 2147483647 and -3.9 truncates to -3.
  if (value.is_number_unsigned()) {
    number = static_cast<double>(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    number = static_cast<double>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    number = std::trunc(value.get<double>());
  } else {
    return std::nullopt;
  }
  return static_cast<int>(std::clamp(number, lo, hi));
}

void load_number(const Json& object, const char* key, int& field) {
  if (auto it = object.find(key); it != object.end()) {
    // A key that is absent or holds no number leaves the field as it was.
    if (auto value = whole_value(*it)) {
      field = *value;
    }
  }
}

void load_text(const Json& object, const char* key, std::string& field) {
  // A member that is not a string, such as 12, leaves the field as it was.
  if (auto it = object.find(key); it != object.end() && it->is_string()) {
    field = it->get<std::string>();
  }
}

// A member that takes one of `choices` (the first is its default): another text gives the
// default.
void load_choice(const Json& object, const char* key, std::string& field,
                 std::initializer_list<std::string_view> choices) {
  // The starting text is the field's current value, so an absent member keeps that value when it
  // is a valid choice. A member such as "seam_page_choice": "sometimes" loads SeamPages::ALL
  // instead.
  std::string text = field;
  load_text(object, key, text);
  field =
      std::find(choices.begin(), choices.end(), text) != choices.end() ? text : *choices.begin();
}

// What Windows Notepad writes at the start of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The whole file. Throws Error with the system's reason.
std::string file_text(const std::filesystem::path& path) {
  require_regular_file(path);
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a stream error fails here. Reaching the end of the file is the normal finish of the
    // read.
    if (!in.bad()) {
      return text;
    }
  }
  // errno carries the system's reason for a failed open or read into the message.
  throw Error(system_reason(std::error_code(errno, std::generic_category()), path));
}

void load_members(const Json& object, StampSettings& settings) {
  load_number(object, "stamp_size", settings.stamp_size);
  load_number(object, "stamp_rotation", settings.stamp_rotation);
  load_number(object, "stamp_opacity", settings.stamp_opacity);
  load_text(object, "stamp_mode", settings.stamp_mode);
  load_text(object, "cross_position", settings.cross_position);
  load_text(object, "output_dir", settings.output_dir);
  load_number(object, "stamp_x_offset", settings.stamp_x_offset);
  load_number(object, "stamp_y_offset", settings.stamp_y_offset);
  load_choice(object, "seam_whole_seal", settings.seam_whole_seal,
              {WholeSeal::NONE, WholeSeal::FIRST_PAGE, WholeSeal::LAST_PAGE,
               WholeSeal::FIRST_AND_LAST, WholeSeal::CUSTOM_PAGES});
  load_text(object, "seam_whole_pages", settings.seam_whole_pages);
  load_choice(object, "seam_page_choice", settings.seam_page_choice,
              {SeamPages::ALL, SeamPages::CUSTOM_PAGES});
  load_text(object, "seam_pages", settings.seam_pages);
  // Only a JSON true or false counts; 1 or "true" leaves ink_blend as it was.
  if (auto it = object.find("ink_blend"); it != object.end() && it->is_boolean()) {
    settings.ink_blend = it->get<bool>();
  }
  load_choice(object, "print_quality", settings.print_quality,
              {PrintQuality::STANDARD, PrintQuality::HIGH});
  load_choice(object, "placement", settings.placement, {Placing::CORNER, Placing::KEYWORD});
  load_text(object, "anchor_text", settings.anchor_text);
  load_choice(object, "anchor_missing", settings.anchor_missing,
              {AnchorMissing::CORNER, AnchorMissing::SKIP});
}

// errno can be zero after a failed stream operation. In that case the caller's fallback code names
// the failure.
std::error_code last_error(int fallback) {
  return std::error_code(errno ? errno : fallback, std::generic_category());
}

}  // namespace

void read_config(const std::filesystem::path& path, StampSettings& settings) {
  // Only Error is caught. load_config_text itself never throws on bad JSON, because it parses
  // without exceptions.
  try {
    load_config_text(file_text(path), settings);
  } catch (const Error&) {
    // A file that cannot be read leaves the settings as they are.
  }
}

bool load_config_text(std::string_view text, StampSettings& settings) {
  if (text.starts_with(kByteOrderMark)) {
    return false;
  }
  // Invalid JSON gives a discarded value rather than throwing, and that value fails the object
  // test below.
  const Json object = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) {
    return false;
  }
  load_members(object, settings);
  return true;
}

void read_named_config(const std::filesystem::path& path, StampSettings& settings) {
  std::string text = file_text(path);
  // A file the user named is accepted with Notepad's mark, unlike the silent load.
  if (text.starts_with(kByteOrderMark)) {
    text.erase(0, kByteOrderMark.size());
  }
  Json object;
  try {
    object = Json::parse(text);
  } catch (const Json::exception& e) {
    // The parser's message is kept after the path so the user can see where the JSON breaks.
    throw Error(shown_path(path) + ": not a settings file: " + e.what());
  }
  if (!object.is_object()) {
    throw Error(shown_path(path) + ": not a settings file: its top level is not an object");
  }
  load_members(object, settings);
}

std::string config_text(const StampSettings& settings) {
  // ordered_json keeps members in insertion order, which gives the fixed order of the file.
  nlohmann::ordered_json object;
  object["stamp_size"] = settings.stamp_size;
  object["stamp_rotation"] = settings.stamp_rotation;
  object["stamp_opacity"] = settings.stamp_opacity;
  object["stamp_mode"] = settings.stamp_mode;
  object["cross_position"] = settings.cross_position;
  object["output_dir"] = settings.output_dir;
  object["stamp_x_offset"] = settings.stamp_x_offset;
  object["stamp_y_offset"] = settings.stamp_y_offset;
  // Settings beyond these eight are written only when they differ from their defaults, so the
  // file stays the one older versions write and read.
  const StampSettings defaults;
  // Handles each string field through a pointer to member. ink_blend is a bool and is compared on
  // its own below.
  const auto unless_default = [&](const char* key, const std::string StampSettings::*field) {
    if (settings.*field != defaults.*field) {
      object[key] = settings.*field;
    }
  };
  unless_default("seam_whole_seal", &StampSettings::seam_whole_seal);
  unless_default("seam_whole_pages", &StampSettings::seam_whole_pages);
  unless_default("seam_page_choice", &StampSettings::seam_page_choice);
  unless_default("seam_pages", &StampSettings::seam_pages);
  if (settings.ink_blend != defaults.ink_blend) {
    object["ink_blend"] = settings.ink_blend;
  }
  unless_default("print_quality", &StampSettings::print_quality);
  unless_default("placement", &StampSettings::placement);
  unless_default("anchor_text", &StampSettings::anchor_text);
  unless_default("anchor_missing", &StampSettings::anchor_missing);
  // Raw line breaks only occur between members (inside strings they are escaped), so the
  // platform's break can replace them wholesale.
  const std::string text = object.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += kLineBreak;
    } else {
      out += c;
    }
  }
  return out;
}

void write_config(const std::filesystem::path& path, const StampSettings& settings) {
  const std::string text = config_text(settings);
  // For example, ".vardelle_config.json" is first written as ".vardelle_config.json.saving" beside
  // it.
  std::filesystem::path temp = path;
  temp += ".saving";
  {
    // Clearing errno lets last_error tell whether the open set a reason, and otherwise fall back
    // to EACCES.
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw Error(system_reason(last_error(EACCES), path));
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the check catches a failure to flush the buffered text, not only a failed
    // write.
    out.close();
    if (!out) {
      const std::error_code error = last_error(EIO);
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw Error(system_reason(error, path));
    }
  }
  std::error_code renamed;
  // The rename replaces the old file in one step. On failure the temporary file is removed and the
  // old file stays.
  std::filesystem::rename(temp, path, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw Error(system_reason(renamed, path));
  }
}

}  // namespace vardelle
