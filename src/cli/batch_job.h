#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "rules/error.h"

namespace vardelle::batch {

// A usage or set-up problem (an unknown option, a missing seal file, an output folder that
// cannot be written): the tool prints what() and exits with status 2 before stamping anything.
class SetupError : public Error {
 public:
  using Error::Error;
};

// What one invocation of vardelle-batch asks for.
struct BatchJob {
  std::vector<std::filesystem::path> files;        // absolute, folders expanded, no duplicates
  StampSettings settings;                          // defaults < configuration file < options
  std::optional<std::filesystem::path> seal_file;  // none: the sample seal
  std::optional<int> seal_clean;                   // the paper taken away, at this tolerance
  int jobs = 1;
  bool quiet = false;
  std::optional<std::filesystem::path> sign_file;           // --sign: sign every output
  std::optional<std::filesystem::path> sign_password_file;  // where its password is
  bool verify = false;  // --verify: check the signatures of `files` instead of stamping
};

// The job the command line asks for, or nothing when --help or --version printed its text.
// `args` are UTF-8, the program's name first. Throws SetupError.
std::optional<BatchJob> parse_batch_args(const std::vector<std::string>& args);

// Prepares the output folder, loads the seal and the signing certificate (its password asked
// for, held only for the run) and runs the batch, printing the run's lines, a progress bar on a
// terminal and the summary. Returns 0 when every file was stamped, 1 when any failed; throws
// SetupError, before any file is touched. With `verify`, checks the files' signatures instead
// (verify_files).
int run_batch_job(const BatchJob& job);

}  // namespace vardelle::batch
