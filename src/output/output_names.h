#pragma once

#include <filesystem>
#include <map>
#include <set>

#include "pdf/temporary_file.h"
#include "rules/paths.h"

namespace vardelle {

// The output paths of one run. No two files of the run get one output, and no output is an input
// of the run or a file it wrote: a wanted path that is taken gives way to "{stem} (2){extension}"
// (or the next free number). Taken means claimed or reserved before by its path's text, naming
// such a file by what the file is (whatever link or spelling leads to it), or, in a folder whose
// file system takes names in either letter case as one, claimed or reserved with other letter
// case (ASCII letters; other letters count by what the file is). A file left by an earlier run
// is not taken: its output replaces it. While this lives, no save replaces an input it reserved
// nor an output it was told of (TemporaryFile::rename_to refuses).
class OutputNames {
 public:
  // Keeps `input` from becoming an output.
  void reserve_input(const std::filesystem::path& input);
  // The output path for a file that wants `wanted`, an absolute path.
  std::filesystem::path claim(const std::filesystem::path& wanted);
  // The run wrote `output`: no later file of the run replaces it, under any name.
  void wrote(const std::filesystem::path& output);

 private:
  bool taken(const std::filesystem::path& candidate);
  void remember(const std::filesystem::path& path);
  bool folds_letter_case_in(const std::filesystem::path& folder);

  std::set<PathKey> claimed_;
  std::set<PathKey> claimed_folded_;  // the same, ASCII letters in upper case
  std::map<PathKey, bool> folding_folders_;
  ProtectedFiles protected_;
};

}  // namespace vardelle
