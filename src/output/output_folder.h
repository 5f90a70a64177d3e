#pragma once

#include <filesystem>
#include <string>

#include "output/log_sink.h"
#include "rules/error.h"

namespace vardelle {

// The folder an output-folder text stands for: the current working folder for an empty text,
// a relative text taken against the current working folder, an absolute one as written.
std::filesystem::path resolve_output_dir(const std::string& output_dir);

// Why an output folder cannot take a run: its kind, the folder and the system's reason, for the
// window and the tool to word. what() is the system's reason.
class OutputDirError : public Error {
 public:
  enum class Kind {
    kNotWritable,   // the probe file could not be made or removed (a file, a read-only folder)
    kCannotCreate,  // the folder could not be made (an invalid name, a missing drive, denied)
  };

  OutputDirError(Kind kind, std::filesystem::path folder, std::string reason);

  Kind kind() const { return kind_; }
  const std::filesystem::path& folder() const { return folder_; }
  // The system's own reason, naming the file or folder it concerns.
  const std::string& reason() const { return reason_; }

 private:
  Kind kind_;
  std::filesystem::path folder_;
  std::string reason_;
};

// Makes the output folder ready before a run: resolves `output_dir`, creates it with every
// missing parent, and proves it can be written by creating and deleting the probe file
// ".write_test" (one already there is used and deleted). Writes the "[Output Dir]" lines to
// `log`. Returns the resolved folder; throws OutputDirError. A folder created before a failed
// probe stays.
std::filesystem::path prepare_output_dir(const std::string& output_dir, LogSink& log);

}  // namespace vardelle
