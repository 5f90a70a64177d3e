/*
 * Keeps the file list, settings and seal behind one mutex, and every method holds it for its whole
 * body, so edits from the window and reads from a run never interleave. A run calls begin_run and
 * then take_next until it returns nothing. next_ is the run's cursor: remove_files moves it back,
 * and clear_files resets it and sets cleared_ so the run stops. Every getter returns a copy, so
 * nothing it hands out depends on the lock afterwards.
 */
#include "output/run_inputs.h"

#include <cstddef>
#include <utility>

namespace vardelle {

namespace fs = std::filesystem;

RunInputs::RunInputs(std::vector<fs::path> files, StampSettings settings, SealImage seal)
    : files_(std::move(files)), settings_(std::move(settings)), seal_(std::move(seal)) {}

std::size_t RunInputs::file_count() const {
  std::lock_guard lock(mutex_);
  return files_.size();
}

std::optional<fs::path> RunInputs::file_at(std::size_t position) const {
  std::lock_guard lock(mutex_);
  if (position >= files_.size()) {
    return std::nullopt;
  }
  return files_[position];
}

// Resetting cleared_ here lets a list that was cleared and then refilled be run again from its
// start.
void RunInputs::begin_run() {
  std::lock_guard lock(mutex_);
  next_ = 0;
  cleared_ = false;
}

std::optional<std::pair<std::size_t, fs::path>> RunInputs::take_next() {
  std::lock_guard lock(mutex_);
  // Once cleared_ is set, files appended later are not taken by this run.
  if (cleared_ || next_ >= files_.size()) {
    return std::nullopt;
  }
  const std::size_t position = next_++;
  return std::pair{position, files_[position]};
}

StampInputs RunInputs::stamp_inputs() const {
  std::lock_guard lock(mutex_);
  return {settings_, seal_};
}

std::vector<fs::path> RunInputs::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

void RunInputs::append_file(fs::path file) {
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(file));
}

void RunInputs::append_files(const std::vector<fs::path>& files) {
  std::lock_guard lock(mutex_);
  files_.insert(files_.end(), files.begin(), files.end());
}

void RunInputs::remove_files(const std::vector<std::size_t>& positions) {
  std::lock_guard lock(mutex_);
  // From the highest down, so the positions still to go stay valid.
  for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
    files_.erase(files_.begin() + std::ptrdiff_t(*position));
    // Entries before the cursor shift it back by one each. With [a, b, c] and next_ at 2 (c is
    // next), removing position 0 leaves next_ at 1, still on c; removing c itself leaves next_ at
    // 2, past the end.
    if (*position < next_) {
      --next_;
    }
  }
}

void RunInputs::clear_files() {
  std::lock_guard lock(mutex_);
  files_.clear();
  next_ = 0;
  cleared_ = true;
}

StampSettings RunInputs::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void RunInputs::update_settings(const std::function<void(StampSettings&)>& change) {
  std::lock_guard lock(mutex_);
  change(settings_);
}

SealImage RunInputs::seal() const {
  std::lock_guard lock(mutex_);
  return seal_;
}

void RunInputs::set_seal(SealImage seal) {
  std::lock_guard lock(mutex_);
  seal_ = std::move(seal);
}

}  // namespace vardelle
