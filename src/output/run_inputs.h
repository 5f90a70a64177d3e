#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "rules/raster.h"
#include "rules/stamp_settings.h"

namespace vardelle {

// The settings and the seal a file is stamped with, taken together.
struct StampInputs {
  StampSettings settings;
  SealImage seal;
};

// What a run reads while it goes, at the moment it needs it: the file list is not frozen, and
// each file is stamped with the settings and seal in force when it starts. Calls come from the
// run's threads, one at a time; an implementation guards itself against its other users.
class RunSource {
 public:
  virtual ~RunSource() = default;
  virtual std::size_t file_count() const = 0;
  // The list's entry at `position` now, or nothing when the list has become shorter.
  virtual std::optional<std::filesystem::path> file_at(std::size_t position) const = 0;
  // Starts a run's reading at the list's first entry.
  virtual void begin_run() = 0;
  // The entry after the last one the run took, with its position now; nothing when the list has
  // no more, or was cleared since the run began. Entries removed in front of it never make the
  // run skip one that is still listed, nor take one twice.
  virtual std::optional<std::pair<std::size_t, std::filesystem::path>> take_next() = 0;
  // The settings (`output_dir` included) and the seal in force now, read at one moment.
  virtual StampInputs stamp_inputs() const = 0;
};

// The program's one record of the file list, the live settings and the seal, behind one lock:
// the window or the tool changes them while a run's worker reads them. Hold it by shared_ptr so
// a worker can outlive its owner.
class RunInputs final : public RunSource {
 public:
  RunInputs(std::vector<std::filesystem::path> files, StampSettings settings, SealImage seal);

  std::size_t file_count() const override;
  std::optional<std::filesystem::path> file_at(std::size_t position) const override;
  void begin_run() override;
  std::optional<std::pair<std::size_t, std::filesystem::path>> take_next() override;
  StampInputs stamp_inputs() const override;

  std::vector<std::filesystem::path> files() const;
  void append_file(std::filesystem::path file);
  void append_files(const std::vector<std::filesystem::path>& files);
  // Removes the entries at `positions`, which are in ascending order and within the list.
  void remove_files(const std::vector<std::size_t>& positions);
  void clear_files();

  StampSettings settings() const;
  // Runs `change` on the settings under the lock; it must not call back into this object.
  void update_settings(const std::function<void(StampSettings&)>& change);

  SealImage seal() const;
  // Replaces the seal as a whole; a run keeps the one it read for the file under way.
  void set_seal(SealImage seal);

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
  std::size_t next_ = 0;  // where the run reads next, moved back when entries before it go
  bool cleared_ = false;  // the list was cleared during the run: the run takes no more
  StampSettings settings_;
  SealImage seal_;
};

}  // namespace vardelle
