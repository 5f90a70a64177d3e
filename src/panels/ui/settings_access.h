#pragma once

#include <functional>

#include "rules/stamp_settings.h"

namespace vardelle {

// How a section of the column reads and writes the live settings: the window hands each
// section these two calls over the one record a run also reads.
struct SettingsAccess {
  std::function<StampSettings()> read;
  // Runs a change on the record; the change must not call back into the record.
  std::function<void(const std::function<void(StampSettings&)>& change)> write;
};

}  // namespace vardelle
