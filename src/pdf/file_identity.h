#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vardelle {

// What a file is, apart from the names it goes by: the device and the file's number there (on
// Windows, the volume's serial number and the file index). Two paths whose identities are equal
// name one file, whatever links, letter case or spelling lead to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;

  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names, its links followed; nothing when no file is there or it
// cannot be asked.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Whether the file system of `folder` takes names that differ only in letter case for one name
// (a FAT or exFAT stick, an SMB share, a case-folding ext4 folder; Windows' own folders): asked by
// making a file there and looking it up by its name in other case. False for a folder that is not
// there or takes no file.
bool folds_letter_case(const std::filesystem::path& folder);

}  // namespace vardelle
