#pragma once

#include <stdexcept>
#include <string>

namespace vardelle {

// The engine's one error type: what() is the message the user reads (in a box, a log line or
// the run's summary), never a code to be decoded.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vardelle
