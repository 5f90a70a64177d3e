#include "app/config.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "rules/error.h"
#include "rules/paths.h"

namespace vardelle {

namespace {

using Json = nlohmann::json;

#ifdef _WIN32
constexpr const char* kLineBreak = "\r\n";
#else
constexpr const char* kLineBreak = "\n";
#endif

// A JSON number as a whole number, cut toward zero; nothing for other types and for numbers
// that do not fit an int (1e300, 1e10).
std::optional<int> whole_value(const Json& value) {
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  double number = 0;
  if (value.is_number_unsigned()) {
    number = static_cast<double>(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    number = static_cast<double>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    number = std::trunc(value.get<double>());
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(number) || number < lo || number > hi) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}

void load_number(const Json& object, const char* key, int& field) {
  if (auto it = object.find(key); it != object.end()) {
    if (auto value = whole_value(*it)) {
      field = *value;
    }
  }
}

void load_text(const Json& object, const char* key, std::string& field) {
  if (auto it = object.find(key); it != object.end() && it->is_string()) {
    field = it->get<std::string>();
  }
}

std::error_code last_error(int fallback) {
  return std::error_code(errno ? errno : fallback, std::generic_category());
}

}  // namespace

void read_config(const std::filesystem::path& path, StampSettings& settings) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || text.starts_with("\xEF\xBB\xBF")) {
    return;
  }
  const Json object = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) {
    return;
  }
  load_number(object, "stamp_size", settings.stamp_size);
  load_number(object, "stamp_rotation", settings.stamp_rotation);
  load_number(object, "stamp_opacity", settings.stamp_opacity);
  load_text(object, "stamp_mode", settings.stamp_mode);
  load_text(object, "cross_position", settings.cross_position);
  load_text(object, "output_dir", settings.output_dir);
  load_number(object, "stamp_x_offset", settings.stamp_x_offset);
  load_number(object, "stamp_y_offset", settings.stamp_y_offset);
}

std::string config_text(const StampSettings& settings) {
  nlohmann::ordered_json object;
  object["stamp_size"] = settings.stamp_size;
  object["stamp_rotation"] = settings.stamp_rotation;
  object["stamp_opacity"] = settings.stamp_opacity;
  object["stamp_mode"] = settings.stamp_mode;
  object["cross_position"] = settings.cross_position;
  object["output_dir"] = settings.output_dir;
  object["stamp_x_offset"] = settings.stamp_x_offset;
  object["stamp_y_offset"] = settings.stamp_y_offset;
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
  std::filesystem::path temp = path;
  temp += ".saving";
  {
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw Error(system_reason(last_error(EACCES), path));
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      const std::error_code error = last_error(EIO);
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw Error(system_reason(error, path));
    }
  }
  std::error_code renamed;
  std::filesystem::rename(temp, path, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw Error(system_reason(renamed, path));
  }
}

}  // namespace vardelle
