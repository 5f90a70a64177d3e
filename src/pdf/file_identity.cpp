#include "pdf/file_identity.h"

#include <cctype>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "pdf/temporary_file.h"
#include "rules/error.h"

namespace vardelle {

namespace fs = std::filesystem;

std::optional<FileIdentity> file_identity(const fs::path& path) {
#ifdef _WIN32
  // Opened for no access at all: an identity is there to be asked even of a file in use.
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
#else
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
#endif
}

bool folds_letter_case(const fs::path& folder) {
  try {
    // A temporary file's name has lower-case letters and is the program's own: no other file has
    // it in upper case.
    const TemporaryFile probe(folder);
    std::string upper = probe.path().filename().string();
    for (char& c : upper) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::error_code error;
    return fs::exists(folder / upper, error);
  } catch (const Error&) {
    return false;
  }
}

}  // namespace vardelle
