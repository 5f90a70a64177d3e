#include "output/output_folder.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "rules/paths.h"

namespace vardelle {

namespace fs = std::filesystem;

fs::path resolve_output_dir(const std::string& output_dir) {
  if (output_dir.empty()) {
    return fs::current_path();
  }
  const fs::path folder = text_path(output_dir);
  return folder.is_absolute() ? folder : fs::current_path() / folder;
}

OutputDirError::OutputDirError(Kind kind, fs::path folder, std::string reason)
    : Error(reason), kind_(kind), folder_(std::move(folder)), reason_(std::move(reason)) {}

fs::path prepare_output_dir(const std::string& output_dir, LogSink& log) {
  using Kind = OutputDirError::Kind;
  fs::path folder;
  try {
    folder = resolve_output_dir(output_dir);
  } catch (const fs::filesystem_error& e) {
    throw OutputDirError(Kind::kCannotCreate, text_path(output_dir),
                         system_reason(e.code(), e.path1()));
  }
  log.line("[Output Dir] " + path_text(folder));

  std::error_code ec;
  // Anything at the path counts, a file or a dangling link included: the probe then rejects it.
  if (fs::exists(fs::symlink_status(folder, ec))) {
    log.line("[Output Dir] Directory exists");
  } else {
    fs::create_directories(folder, ec);
    if (ec) {
      throw OutputDirError(Kind::kCannotCreate, folder, system_reason(ec, folder));
    }
    log.line("[Output Dir] Directory created");
  }

  const fs::path probe = folder / ".write_test";
  errno = 0;
  // Appending keeps a probe file that is already there usable without truncating anything.
  if (!std::ofstream(probe, std::ios::binary | std::ios::app).is_open()) {
    const std::error_code cause = errno != 0 ? std::error_code(errno, std::generic_category())
                                             : std::make_error_code(std::errc::permission_denied);
    throw OutputDirError(Kind::kNotWritable, folder, system_reason(cause, probe));
  }
  if (!fs::remove(probe, ec) || ec) {
    throw OutputDirError(Kind::kNotWritable, folder,
                         system_reason(ec ? ec : std::make_error_code(std::errc::io_error), probe));
  }
  log.line("[Output Dir] Write permission OK");
  return folder;
}

}  // namespace vardelle
