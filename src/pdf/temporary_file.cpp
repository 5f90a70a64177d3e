/*
 * Keeps one process-wide registry, guarded by a single mutex, of temporary files in use and of
 * protected file identities. The TemporaryFile constructor creates a file under a random name with
 * an exclusive create and lists it. rename_to checks the target against the protected identities,
 * renames, and unlists the file, while the destructor removes a file still listed.
 * remove_temporary_files sets the ending flag and deletes every listed file, so a later
 * constructor throws and a later rename_to finds its path gone from the list.
 */
#include "pdf/temporary_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "rules/error.h"
#include "rules/paths.h"
#include "rules/shown_text.h"

namespace vardelle {

namespace fs = std::filesystem;

namespace {

// The files being written, the files no save may replace, and whether the program is ending.
// Never destroyed: saves on other threads may still reach it while the program ends.
struct Listed {
  std::mutex mutex;
  std::set<fs::path> paths;
  // A multiset, since two ProtectedFiles may protect the same file; each removal takes away one
  // entry only.
  std::multiset<FileIdentity> protected_files;
  bool ending = false;
};

Listed& listed() {
  // A function-local static is initialised once, even when threads reach it together.
  static Listed* const list = new Listed;
  return *list;
}

// ".~vd" and five hexadecimal digits: hidden, short, and not a name people give files.
constexpr std::string_view kPrefix = ".~vd";
constexpr std::size_t kDigits = 5;
// Five hex digits give 16^5 = 1,048,576 names; the assert ties the prefix and digits to the length
// the header promises.
static_assert(kPrefix.size() + kDigits == TemporaryFile::kMaxNameLength);

// A new file at `path` open for writing; fails when anything, a link included, has that name.
std::FILE* create_new(const fs::path& path, std::error_code& error) {
#ifdef _WIN32
  // Shared for deletion, so that a program ending while another thread writes it can remove it.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An existing name is mapped to file_exists so the constructor's retry test behaves as on POSIX.
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                ? std::make_error_code(std::errc::file_exists)
                : std::error_code(int(code), std::system_category());
    return nullptr;
  }
  // On success the descriptor owns the handle; on failure the handle is still this function's and
  // is closed.
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
  }
  std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
  // A file made but not wrapped in a stream is removed again, so a failed create leaves no file
  // behind.
  if (stream == nullptr) {
    error = std::error_code(errno, std::generic_category());
    if (fd >= 0) {
      _close(fd);
    }
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  return stream;
#else
  // With O_CREAT, O_EXCL fails with EEXIST when the name exists, a symbolic link included, even a
  // dangling one; O_CLOEXEC keeps the descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = std::error_code(errno, std::generic_category());
    ::close(fd);
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  return stream;
#endif
}

}  // namespace

TemporaryFile::TemporaryFile(const fs::path& folder) {
  // Each thread seeds its own generator once from the system's random source.
  thread_local std::mt19937 random{std::random_device{}()};
  Listed& list = listed();
  // Held through creation, so remove_temporary_files cannot run between the ending check and the
  // listing of the new path.
  const std::lock_guard lock(list.mutex);
  if (list.ending) {
    throw Error("The program is ending");
  }
  // A name already taken, by a link or by another save, is passed over for the next.
  for (int attempt = 0;; ++attempt) {
    // The mask keeps 20 bits, five hex digits: a draw ending in 0x003a7 gives the name .~vd003a7,
    // nine characters.
    const fs::path candidate = folder / fmt::format("{}{:05x}", kPrefix, random() & 0xFFFFFu);
    std::error_code error;
    stream_ = create_new(candidate, error);
    if (stream_ != nullptr) {
      path_ = candidate;
      list.paths.insert(path_);
      return;
    }
    // Only a name collision is retried, 101 attempts in all (attempt 0 to 100); any other error is
    // thrown at once.
    if (error != std::errc::file_exists || attempt == 100) {
      throw Error("Cannot create a file to write: " + system_reason(error, candidate));
    }
  }
}

TemporaryFile::~TemporaryFile() {
  // The stream is closed here only when take_stream has not handed it out.
  if (stream_ != nullptr) {
    std::fclose(stream_);
  }
  // rename_to clears the path after a successful rename, so a renamed output is never removed
  // here.
  if (path_.empty()) {
    return;
  }
  Listed& list = listed();
  const std::lock_guard lock(list.mutex);
  // A path no longer listed was already deleted by remove_temporary_files, so it is not removed
  // twice.
  if (list.paths.erase(path_) != 0) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
}

std::FILE* TemporaryFile::take_stream() {
  std::FILE* stream = stream_;
  stream_ = nullptr;
  return stream;
}

void TemporaryFile::rename_to(const fs::path& output) {
  Listed& list = listed();
  const std::lock_guard lock(list.mutex);
  // A path missing from the list was deleted when the program began ending.
  if (list.paths.count(path_) == 0) {
    throw Error("The program is ending");
  }
  // The check runs under the same lock as protect, so a file protected before this point is never
  // renamed over; a target that does not exist yet has no identity and passes.
  if (const auto target = file_identity(output); target && list.protected_files.contains(*target)) {
    throw Error(fmt::format("Cannot replace {}: it is an input of this run or one of its outputs",
                            shown_text(utf8_text(output))));
  }
  std::error_code error;
  // fs::rename replaces an existing output in a single step.
  fs::rename(path_, output, error);
  if (error) {
    throw Error(
        fmt::format("Cannot replace {}: {}", shown_text(utf8_text(output)), error.message()));
  }
  // Unlisted only after the rename succeeds, so a failed rename leaves the destructor to remove
  // the temporary file.
  list.paths.erase(path_);
  path_.clear();
}

ProtectedFiles::~ProtectedFiles() {
  Listed& list = listed();
  const std::lock_guard lock(list.mutex);
  for (const FileIdentity& identity : identities_) {
    // find locates one matching entry and erase removes just that copy, leaving entries other
    // protectors added.
    list.protected_files.erase(list.protected_files.find(identity));
  }
}

void ProtectedFiles::protect(const fs::path& path) {
  if (const auto identity = file_identity(path)) {
    Listed& list = listed();
    const std::lock_guard lock(list.mutex);
    list.protected_files.insert(*identity);
    identities_.push_back(*identity);
  }
}

bool is_protected(const fs::path& path) {
  // The identity is read before locking, so the file-system call does not hold the mutex.
  const auto identity = file_identity(path);
  Listed& list = listed();
  const std::lock_guard lock(list.mutex);
  return identity && list.protected_files.contains(*identity);
}

std::error_code create_new_file(const fs::path& path) {
  std::error_code error;
  // The stream is closed at once, leaving an empty file; on failure only the error is returned.
  if (std::FILE* stream = create_new(path, error)) {
    std::fclose(stream);
  }
  return error;
}

bool TemporaryFile::is_temporary_name(const fs::path& name) {
  const std::string text = utf8_text(name);
  // A name matches only at nine characters: the prefix, then lower-case hex digits as the
  // constructor formats them.
  return text.size() == kMaxNameLength && text.starts_with(kPrefix) &&
         text.find_first_not_of("0123456789abcdef", kPrefix.size()) == std::string::npos;
}

void remove_stale_temporary_files(const fs::path& folder) {
  // The cutoff is taken on the file-time clock, so it compares directly with last_write_time.
  const auto stale = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::error_code error;
  // An error opening or advancing the iterator ends the scan without a report.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link bearing such a name is left alone.
    if (TemporaryFile::is_temporary_name(it->path().filename()) &&
        it->symlink_status(ignored).type() == fs::file_type::regular &&
        fs::last_write_time(it->path(), ignored) < stale) {
      fs::remove(it->path(), ignored);
    }
  }
}

void remove_temporary_files() {
  Listed& list = listed();
  const std::lock_guard lock(list.mutex);
  // Set before deleting, under the lock, so no constructor can list a new file afterwards.
  list.ending = true;
  for (const fs::path& path : list.paths) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  // With the list empty, a later rename_to throws and a later destructor skips removal.
  list.paths.clear();
}

}  // namespace vardelle
