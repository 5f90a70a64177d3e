#include "output/output_folder.h"

#include <system_error>
#include <utility>

#include "pdf/temporary_file.h"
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
  log.line("[Output Dir] " + shown_path(folder));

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
  // The probe is always a file of its own, created new: one already there, or a link planted in
  // its place, is removed first (a link, not what it points to) and never opened.
  std::error_code cause = create_new_file(probe);
  if (cause == std::errc::file_exists && fs::remove(probe, ec)) {
    cause = create_new_file(probe);
  }
  if (cause) {
    throw OutputDirError(Kind::kNotWritable, folder, system_reason(cause, probe));
  }
  if (!fs::remove(probe, ec) || ec) {
    throw OutputDirError(Kind::kNotWritable, folder,
                         system_reason(ec ? ec : std::make_error_code(std::errc::io_error), probe));
  }
  log.line("[Output Dir] Write permission OK");
  remove_stale_temporary_files(folder);
  return folder;
}

}  // namespace vardelle
