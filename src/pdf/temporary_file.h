#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

#include "pdf/file_identity.h"

namespace vardelle {

// A file a save writes before it takes its final name. Every such file of the program is on one
// list, so that a program ending in the middle of saves (its window closed, Ctrl-C) removes them
// all and leaves none in an output folder; an output only takes its name once whole, so nothing
// else of a run can be left half-written.
class TemporaryFile {
 public:
  // Creates a new file in `folder` under a short hidden name of its own, never longer than
  // kMaxNameLength, never opening a file that is already there nor following a link of that
  // name. Throws Error with the system's reason, or when the program is ending.
  explicit TemporaryFile(const std::filesystem::path& folder);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Removes the file unless it took its final name.
  ~TemporaryFile();

  const std::filesystem::path& path() const { return path_; }

  // The file, open for writing; the caller closes it.
  std::FILE* take_stream();

  // Renames the file over `output`. Throws Error with the system's reason, when `output` names a
  // protected file (see ProtectedFiles), or when the program is ending (the file is gone then).
  void rename_to(const std::filesystem::path& output);

  // The longest name a temporary file gets: no output name is shorter, so a save never fails for
  // a name its output could have.
  static constexpr std::size_t kMaxNameLength = 9;

  // Whether `name` is one a temporary file gets.
  static bool is_temporary_name(const std::filesystem::path& name);

 private:
  std::filesystem::path path_;
  std::FILE* stream_ = nullptr;
};

// Files no save of the program may replace while this lives (a run's inputs, the outputs it has
// written), known by what they are rather than by their paths' text, so that no other spelling
// (a link, a folder named through a link, other letter case) leads a save over one of them.
class ProtectedFiles {
 public:
  ProtectedFiles() = default;
  ProtectedFiles(const ProtectedFiles&) = delete;
  ProtectedFiles& operator=(const ProtectedFiles&) = delete;
  ~ProtectedFiles();

  // Protects the file `path` names now, its links followed; a path naming no file protects none.
  void protect(const std::filesystem::path& path);

 private:
  std::vector<FileIdentity> identities_;
};

// Whether `path` names a file some ProtectedFiles protects.
bool is_protected(const std::filesystem::path& path);

// Creates a new empty file at `path`, failing with "File exists" when anything has that name: it
// never opens a file that is already there nor follows a link. Gives the failure's reason.
std::error_code create_new_file(const std::filesystem::path& path);

// Removes the temporary files in `folder` (not its sub-folders) left by a program killed in the
// middle of a save: files of a temporary file's name that nothing has written for an hour, longer
// than any save goes without writing. Failures are ignored.
void remove_stale_temporary_files(const std::filesystem::path& folder);

// Removes every temporary file still listed and refuses new ones from now on: for a program about
// to end while saves may still be under way on other threads.
void remove_temporary_files();

}  // namespace vardelle
